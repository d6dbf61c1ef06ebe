#include "ui/UiLog.h"

// QtCriticalMsg: nothing below a critical line, and none of those is
// written, shows until a rule switches it on.
Q_LOGGING_CATEGORY(lcUi, "quavix.ui", QtCriticalMsg)
