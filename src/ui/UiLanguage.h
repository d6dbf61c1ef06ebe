#pragma once
// The window's language. Japanese is the texts as written and loads
// nothing; English loads their translation, which lies beside the program.
// Chosen in the options, read once at start, before any window is made.

#include <memory>

#include <QString>
#include <QTranslator>

#include "base/PlayerOptions.h"

// The compiled translation's path in folder (ending in a slash).
QString UiTranslationFile(const QString& folder);

// What the settings file chose; Japanese where it chose nothing.
UiLanguage ChosenUiLanguage(const QString& settingsFile);

// Installs the translation into the application for as long as the result
// lives. None for Japanese, nor where the file is missing or unreadable:
// the texts then stay Japanese.
std::unique_ptr<QTranslator> InstallUiLanguage(UiLanguage language, const QString& folder);
