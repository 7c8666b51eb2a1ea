/*
 * Splits a count of microseconds since 1970 into UTC calendar fields, and builds the recorder's
 * file names and log times from those fields. The day split, the file boundaries and the sample
 * position all go through floorDiv, so instants before 1970 land in the right day too. Nothing
 * here keeps state.
 */
#include "utc_time.h"

#include <chrono>
#include <cstdio>

namespace brimvale {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) noexcept {
    // Division in C++ truncates toward zero, so a negative inexact quotient is lowered by one. For
    // -1 and kMicrosPerDay, q is 0 and the result -1: utcFieldsOf then gets 23:59:59.999999 on
    // 1969-12-31.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

UtcFields utcFieldsOf(std::int64_t utcMicros) noexcept {
    const std::int64_t days = floorDiv(utcMicros, kMicrosPerDay);
    const std::int64_t inDay = utcMicros - days * kMicrosPerDay;
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
    const std::int64_t secondOfDay = inDay / kMicrosPerSecond;
    UtcFields fields;
    fields.year = int(date.year());
    fields.month = int(unsigned(date.month()));
    fields.day = int(unsigned(date.day()));
    fields.hour = int(secondOfDay / 3600);
    fields.minute = int(secondOfDay / 60 % 60);
    fields.second = int(secondOfDay % 60);
    fields.micros = int(inDay % kMicrosPerSecond);
    return fields;
}

std::string recordingStem(std::int64_t utcMicros) {
    const UtcFields f = utcFieldsOf(utcMicros);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d%02d%02dZ", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return text;
}

std::string isoMillis(std::int64_t utcMicros) {
    const UtcFields f = utcFieldsOf(utcMicros);
    char text[40];
    // The division truncates, so 999999 micros print as .999 and never carry into the next second.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", f.year, f.month, f.day,
                  f.hour, f.minute, f.second, f.micros / 1000);
    return text;
}

std::string isoMicros(std::int64_t utcMicros) {
    const UtcFields f = utcFieldsOf(utcMicros);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", f.year, f.month, f.day,
                  f.hour, f.minute, f.second, f.micros);
    return text;
}

std::int64_t nextBoundary(std::int64_t utcMicros, int minutes) noexcept {
    const std::int64_t length = std::int64_t(minutes) * 60 * kMicrosPerSecond;
    // The + 1 makes an instant already on a boundary give the one after: with 60 minutes, 03:00:00
    // gives 04:00:00. Zero minutes would divide by zero.
    return (floorDiv(utcMicros, length) + 1) * length;
}

std::int64_t samplesSinceMidnight(std::int64_t utcMicros) noexcept {
    const std::int64_t inDay = utcMicros - floorDiv(utcMicros, kMicrosPerDay) * kMicrosPerDay;
    return inDay * kSampleRate / kMicrosPerSecond;
}

}  // namespace brimvale
