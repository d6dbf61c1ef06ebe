/*
 * Reads the chosen language from the settings and, for English, loads and installs its
 * translation. The caller must hold on to the returned translator, since destroying it takes it
 * out of the application.
 */
#include "ui/UiLanguage.h"

#include <cstdio>

#include <QCoreApplication>
#include <QTranslator>

#include "base/ProfileFile.h"

QString UiTranslationFile(const QString& folder)
{
    return folder + QStringLiteral("quavix_en.qm");
}

UiLanguage ChosenUiLanguage(const QString& settingsFile)
{
    return ReadPlayerOptions(ProfileFile(settingsFile)).language;
}

std::unique_ptr<QTranslator> InstallUiLanguage(UiLanguage language, const QString& folder)
{
    if (language != UiLanguage::English)
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    const QString file = UiTranslationFile(folder);
    // On either failure the unique_ptr frees the translator on return.
    if (!translator->load(file) || !QCoreApplication::installTranslator(translator.get())) {
        std::fprintf(stderr, "quavix: %s cannot be read; the texts stay Japanese\n", qUtf8Printable(file));
        return nullptr;
    }
    return translator;
}
