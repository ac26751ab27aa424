#include "Clock.h"

#include <chrono>
#include <ctime>

TDateTime SystemClock::Now() const
{
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          // A leap second shows as the last second of its minute.
                          local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ms));
}

IClock &DefaultClock()
{
    static SystemClock clock;
    return clock;
}
