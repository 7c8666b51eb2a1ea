#pragma once
// Where the station says what happens: one line per event on standard error
// ("2026-12-18T03:00:00.123Z file-opened: 2026-12-18T030000Z.flac", as a
// journal reader expects) and the same in the day's log beside the
// recordings. The recorder's writer thread and the main thread both tell it.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

#include "record/recorder_events.h"
#include "record/utc_clock.h"

namespace brimvale {

class DayLog;

class StationLog final : public RecorderEvents {
public:
    // dayLog may be null: standard error only.
    StationLog(std::FILE* out, DayLog* dayLog) noexcept : out_(out), dayLog_(dayLog) {}

    void recorderEvent(std::int64_t utcMicros, std::string_view event,
                       std::string_view detail) override;
    // An event of the station's own, at the system clock's time.
    void say(const UtcClock& clock, std::string_view event, std::string_view detail) {
        recorderEvent(clock.nowMicros(), event, detail);
    }

private:
    std::mutex mutex_;
    std::FILE* out_;
    DayLog* dayLog_;
    bool dayLogFailing_ = false;
};

}  // namespace brimvale
