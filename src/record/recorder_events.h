#pragma once
// Where the recorder says what happens: one call per event, on the writer
// thread, with the UTC time it happened (in the recording's timeline), a short
// kebab-case name and a detail in words. The station prints them and the day
// log keeps them.

#include <cstdint>
#include <string_view>

namespace brimvale {

class RecorderEvents {
public:
    virtual void recorderEvent(std::int64_t utcMicros, std::string_view event,
                               std::string_view detail) = 0;

protected:
    ~RecorderEvents() = default;
};

}  // namespace brimvale
