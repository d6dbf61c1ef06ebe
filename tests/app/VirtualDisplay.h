#pragma once
// An X server of the test's own (Xvfb on a display nobody else uses) that
// ends with the object, and xdotool to read its windows and type into
// them. No window manager runs: a window gets the keys once it is given
// the focus.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

class VirtualDisplay {
public:
    struct Window {
        QString id;
        QString name;  // _NET_WM_NAME, else WM_NAME, as the server holds it
    };

    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when the server did not start; then why it did not.
    QString name() const { return FName; }
    QString whyNotStarted() const { return FWhyNot; }

    // The windows of a process that are shown now; one that goes away
    // while they are read is left out.
    std::vector<Window> windows(qint64 pid) const;
    // Gives the window the focus, then presses the keys (xdotool's names:
    // "Home", "r", "Escape") or types the text.
    bool press(const QString& window, const QStringList& keys) const;
    bool type(const QString& window, const QString& text) const;
    bool movePointer(int x, int y) const;

private:
    bool xdotool(const QStringList& arguments, QByteArray* output = nullptr) const;

    QProcess FServer;
    QString FName;
    QString FWhyNot;
};
