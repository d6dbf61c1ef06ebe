/*
 * Parses desktop entries and runs outside programs for the install tests, keeping no state between
 * calls. desktopEntry gives a map of raw strings, and listOf splits those values that hold lists.
 * A test can ask haveTool for a program before runTool starts it.
 */
#include "InstalledFiles.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

QMap<QString, QString> desktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    // Other groups, such as those of desktop actions, may repeat keys like Exec; their lines are
    // passed over.
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

QStringList listOf(const QString& value)
{
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs,
                const QProcessEnvironment& environment)
{
    ToolRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        run.err = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        // The second wait reaps the killed child before process is destroyed; finished stays false
        // and exitCode -1.
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("%1 did not end within %2 ms").arg(program).arg(timeoutMs);
        return run;
    }
    // A crash leaves finished false, so check it along with exitCode.
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool haveTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}
