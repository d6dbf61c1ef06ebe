#pragma once
// A log line for the exception a catch (...) block has caught: the guards
// that keep a failure from ending the program say what it was.

#include <QLoggingCategory>
#include <QStringView>

// Inside a catch block only. Writes "<doing> <subject> failed: <what>" at
// Warning; never throws (a line that cannot be written is lost).
void LogCaughtException(const QLoggingCategory& category, const char* doing, QStringView subject = {}) noexcept;
