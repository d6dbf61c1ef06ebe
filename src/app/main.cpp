// Quavix: plays the file or folder named on the command line through the
// engine until the list ends. The window comes in front of this.

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "engine/AudioEngine.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quavix V4.2"));
    TAudioEngine engine;

    QStringList tracks;
    for (const QString& arg : app.arguments().mid(1)) {
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            QStringList found;
            while (it.hasNext()) {
                const QString path = it.next();
                if (engine.IsSupportedFile(path))
                    found << path;
            }
            std::sort(found.begin(), found.end(),
                      [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
            tracks << found;
        } else {
            tracks << arg;
        }
    }
    if (tracks.isEmpty()) {
        std::fprintf(stderr, "usage: quavix FILE-OR-FOLDER...\n");
        return 2;
    }

    int index = -1;
    auto next = [&] {
        if (++index >= tracks.size()) {
            QCoreApplication::quit();
            return;
        }
        std::printf("%s\n", qPrintable(engine.TitleFromPath(tracks[index])));
        std::fflush(stdout);
        engine.Play(tracks[index]);
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (engine.State == TAudioEngine::StateEnded || engine.State == TAudioEngine::StateStopped)
            next();
    });
    watch.start(250);
    next();
    return app.exec();
}
