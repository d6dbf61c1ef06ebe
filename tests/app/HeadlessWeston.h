#pragma once
// A Wayland compositor of the test's own: weston on its headless back end,
// with no input devices and no output shown, its socket in a runtime folder
// only this user may enter, and on request XWayland beside it. It ends
// with the object, and with the test when the test is killed.

#include <QProcess>
#include <QString>

class HeadlessWeston {
public:
    HeadlessWeston(const QString& folder, bool xwayland);
    ~HeadlessWeston();
    HeadlessWeston(const HeadlessWeston&) = delete;
    HeadlessWeston& operator=(const HeadlessWeston&) = delete;

    // The socket's full path, for WAYLAND_DISPLAY; empty when weston did
    // not start, and then whyNotStarted() says why.
    QString socket() const { return FSocket; }
    // ":N" of XWayland, when asked for and it listens.
    QString xDisplay() const { return FXDisplay; }
    QString whyNotStarted() const { return FWhyNot; }

private:
    QProcess FServer;
    QString FSocket;
    QString FXDisplay;
    QString FWhyNot;
};
