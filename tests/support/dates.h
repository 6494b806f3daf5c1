// Calendar dates and times for the tests that give host files their
// times, in UTC or in the local zone.
#pragma once

#include <ctime>

namespace support {

// The broken-down form of a date (month 1 to 12) and time of day, with
// daylight saving left for the zone to decide.
inline struct tm calendar(int year, int month, int day, int hour, int minute, int second)
{
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return tm;
}

}  // namespace support
