#pragma once
// What the exception being handled says, for a log line written in a
// catch (...) block.

#include <QByteArray>

// Its what() for a standard exception, else a word that it was another.
// Only inside a catch block.
QByteArray CurrentExceptionText();
