#pragma once
// The application's log category, quavix.app: silent unless switched on
// (QT_LOGGING_RULES, or --log).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)
