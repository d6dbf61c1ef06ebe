#pragma once
// File times as the find record holds them: 100 ns units since 1601-01-01
// UTC, 0 meaning "none". DOS date-times: a 32-bit local time, the date in the
// high 16 bits (year - 1980 in bits 15..9, month 8..5, day 4..0) and the time
// in the low 16 (hours 15..11, minutes 10..5, seconds / 2 in 4..0). Local
// time comes from the C library, for the date in question.

#include <cstdint>
#include <ctime>
#include <optional>

// A time before 1601 gives 0.
uint64_t FileTimeFromTimespec(const timespec& t);

// 0 when the time lies outside what a DOS date-time can hold (1980..2107).
int32_t DosDateTimeFromFileTime(uint64_t fileTime);

// Empty when a field is out of range (month 0, day 32, hour 24, ...) or the
// local time does not exist.
std::optional<uint64_t> FileTimeFromDosDateTime(int32_t dosDateTime);

// The DOS date-time of a local date at 00:00:00; days past the month's end
// roll into the next month.
int32_t DosDateTimeOfDay(int year, int month, int day);
