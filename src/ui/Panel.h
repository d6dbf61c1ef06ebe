#pragma once

#include <QFrame>

// A panel of the window: a plain frame that a screen reader reads as a
// group of controls, not as a window of its own.
class TPanel : public QFrame {
    Q_OBJECT

public:
    using QFrame::QFrame;
};
