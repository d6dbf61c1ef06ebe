/*
 * Sorts raw arguments into switches and decoded names, and makes names independent of the working
 * folder before they are handed over.
 */
#include "app/CommandLine.h"

#include <QDir>
#include <QRegularExpression>

#include <climits>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "base/FileNameCodec.h"

TCommandLine ParseCommandLine(int argc, char** argv)
{
    TCommandLine line;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0)
            line.log = true;
        else if (std::strcmp(argv[i], "--from-desktop") == 0)
            line.fromDesktop = true;
        else
            line.names << DecodeFileName(argv[i]);
    }
    return line;
}

QStringList HandedOverNames(const QStringList& names, const QString& folder)
{
    static const QRegularExpression address(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QStringList out;
    for (const QString& name : names) {
        // Trimming only decides the skip; a kept name goes on untrimmed, since a file name may
        // begin or end with blanks.
        if (name.trimmed().isEmpty())
            continue;
        // Tested first, as the last branch would put an address under folder. With folder /home/u,
        // ../a.mp3 becomes /home/a.mp3.
        if (address.match(name).hasMatch())
            out << name;
        else if (name.startsWith(QLatin1Char('/')))
            out << QDir::cleanPath(name);
        else
            out << QDir::cleanPath(folder + QLatin1Char('/') + name);
    }
    return out;
}

QString CurrentFolder()
{
    std::vector<char> buffer(PATH_MAX + 1);
    // A failed getcwd gives a null string.
    return ::getcwd(buffer.data(), buffer.size()) ? DecodeFileName(buffer.data()) : QString();
}
