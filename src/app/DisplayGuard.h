#pragma once
// Opening the window system. When no platform plugin starts (a DISPLAY
// that is set but answers nothing, an unknown QT_QPA_PLATFORM), Qt prints a
// screenful and aborts, leaving a core dump. While the application object
// is made, its messages are held back instead: should Qt give up, one line
// on stderr says why and the program ends with status 1; otherwise the
// held messages go out as they would have.

#include <QtGlobal>

class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

private:
    QtMessageHandler FPrevious;
};
