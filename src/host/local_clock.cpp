// local_clock.cpp - the local time of day from the system's clock
#include "host/local_clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace rv {

TimeOfDay local_time_of_day()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::tm local{};
    localtime_r(&seconds, &local);
    return TimeOfDay{uint8_t(local.tm_hour), uint8_t(local.tm_min),
                     uint8_t(std::min(local.tm_sec, 59)), uint8_t(ms % 1000 / 10)};
}

}  // namespace rv
