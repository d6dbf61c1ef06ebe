#pragma once
// The playing track's embedded cover as a file the desktop can show: the
// media interface names pictures by URL, and the bytes are inside the
// track. One file at a time, of our own, in the session's runtime folder
// (mode 0600, a name no one else can take first); it goes when the cover
// changes and when the player ends. Without a private runtime folder there
// is no cover to give.

#include <QByteArray>
#include <QString>

class MprisCover {
public:
    // folder: where the files go; empty: the session's runtime folder when
    // it is the user's own.
    explicit MprisCover(const QString& folder = QString());
    ~MprisCover();
    MprisCover(const MprisCover&) = delete;
    MprisCover& operator=(const MprisCover&) = delete;

    // The file:// URL of a file holding image (written when image differs
    // from the last one), or the empty text when image is none (or no image
    // we know) or could not be written. An empty image removes the file.
    QString Url(const QByteArray& image);
    // The file written last; empty for none.
    QString Path() const { return FPath; }

private:
    void remove();

    QString FFolder;
    QByteArray FImage;
    QString FPath;
    QString FUrl;
    int FNumber = 0;
};
