#pragma once
// The window's log category, quavix.ui: silent unless switched on
// (QT_LOGGING_RULES, or the player's --log).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUi)
