#pragma once
// Where the recorder reads UTC: the system clock in the program, a clock the
// test sets in tests. Read on the block event, so reading never waits.

#include <chrono>
#include <cstdint>

namespace brimvale {

class UtcClock {
public:
    virtual std::int64_t nowMicros() const noexcept = 0;

protected:
    ~UtcClock() = default;
};

class SystemUtcClock final : public UtcClock {
public:
    std::int64_t nowMicros() const noexcept override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace brimvale
