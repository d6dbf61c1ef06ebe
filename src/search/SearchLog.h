#pragma once
// The search's log category, quavix.search: silent unless switched on
// (QT_LOGGING_RULES, or the player's --log).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSearch)
