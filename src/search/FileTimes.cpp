/*
 * Converts between POSIX times, 100 ns file times and packed DOS date-times. File times count in
 * UTC and DOS values in local time, so the DOS conversions go through the C library's time zone. A
 * DOS value keeps two-second steps, so a time taken there and back can lose its odd second and its
 * fraction.
 */
#include "search/FileTimes.h"

namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int64_t kTicksPerSecond = 10000000;

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year by the 400 rule; 2100 is
// not.
int daysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

int32_t pack(const std::tm& local)
{
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107)
        return 0;
    // 1980-01-01 packs to 0x0021: year 0, month 1 shifted by 5, day 1. From 2044 on the top bit is
    // set and the result is negative, so packed values can't be compared as signed numbers.
    const uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(local.tm_mon + 1) << 5 | uint32_t(local.tm_mday);
    const uint32_t time = uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 | uint32_t(local.tm_sec / 2);
    return int32_t(date << 16 | time);
}

}  // namespace

uint64_t FileTimeFromTimespec(const timespec& t)
{
    const int64_t seconds = int64_t(t.tv_sec) + kSecondsFrom1601To1970;
    if (seconds < 0)
        return 0;
    return uint64_t(seconds) * kTicksPerSecond + uint64_t(t.tv_nsec / 100);
}

int32_t DosDateTimeFromFileTime(uint64_t fileTime)
{
    // The division drops the fraction of a second. A file time of 0 lands around 1601, which pack
    // turns into 0.
    const time_t seconds = time_t(int64_t(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return 0;
    return pack(local);
}

std::optional<uint64_t> FileTimeFromDosDateTime(int32_t dosDateTime)
{
    // Unsigned, so that the shift for the year brings in zeros even when the packed value is
    // negative.
    const auto value = uint32_t(dosDateTime);
    const int year = int(value >> 25) + 1980;
    const int month = int(value >> 21 & 0x0F);
    const int day = int(value >> 16 & 0x1F);
    const int hour = int(value >> 11 & 0x1F);
    const int minute = int(value >> 5 & 0x3F);
    const int second = int(value & 0x1F) * 2;
    // The month is tested before daysInMonth uses it. Five bits of seconds reach 31, doubled 62,
    // so 60 and 62 are refused here.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Leaves it to the C library whether summer time holds on that date.
    local.tm_isdst = -1;
    const time_t seconds = mktime(&local);
    if (seconds == time_t(-1))  // cannot be a real answer for 1980 or later
        return std::nullopt;
    return FileTimeFromTimespec(timespec{seconds, 0});
}

int32_t DosDateTimeOfDay(int year, int month, int day)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;
    mktime(&local);  // normalises day 32 and the like
    // Set again after mktime, which may have moved a midnight that a clock change skips, to 01:00
    // say.
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    return pack(local);
}
