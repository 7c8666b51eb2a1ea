/*
 * Writes each event to the output stream first and then to the day log, so a failing day log never
 * costs the line on the stream.
 */
#include "station_log.h"

#include "record/day_log.h"
#include "record/utc_time.h"

namespace brimvale {

void StationLog::recorderEvent(std::int64_t utcMicros, std::string_view event,
                               std::string_view detail) {
    // Held to the end: it keeps lines from two threads whole and guards dayLogFailing_.
    std::lock_guard lock(mutex_);
    const std::string time = isoMillis(utcMicros);
    std::fprintf(out_, "%s %.*s: %.*s\n", time.c_str(), int(event.size()), event.data(),
                 int(detail.size()), detail.data());
    std::fflush(out_);
    if (dayLog_ == nullptr) return;
    // A log that cannot be written is said once, and once more when it can again.
    const bool written = dayLog_->write(utcMicros, event, detail);
    // Unchanged state ends here: three failed writes in a row give one log-failed line, the next
    // good one a log-resumed.
    if (written == !dayLogFailing_) return;
    dayLogFailing_ = !written;
    if (written) {
        std::fprintf(out_, "%s log-resumed: the day log is written again\n", time.c_str());
    } else {
        std::fprintf(out_, "%s log-failed: %s\n", time.c_str(), dayLog_->lastError().c_str());
    }
    std::fflush(out_);
}

}  // namespace brimvale
