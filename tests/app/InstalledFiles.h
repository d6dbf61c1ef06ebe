#pragma once
// Reading what an install or a package put down: desktop entries, and the
// tools (validators, package tools) a test runs over them.

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The keys of a desktop file's main group.
QMap<QString, QString> desktopEntry(const QString& path);

// A list value of a desktop entry ("a;b;") as its items.
QStringList listOf(const QString& value);

struct ToolRun {
    bool finished = false;  // false: not found, or still running at the time limit
    int exitCode = -1;
    QString out;
    QString err;
    // For failure messages.
    std::string text() const { return (out + err).toStdString(); }
};

// Runs a tool to its end; its standard output and error are kept apart.
ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs = 60000,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// True when a program of this name is on PATH.
bool haveTool(const QString& program);
