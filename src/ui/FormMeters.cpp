// The meter panel's tick: VU needles and the spectrum.

#include <QFrame>

#include "ui/MainForm.h"

void TForm1::TimerVUTimer()
{
    if (pnlImage->isHidden())
        return;
}
