// A header of the sound library that has taken to Qt.
#pragma once
#include <QString>
