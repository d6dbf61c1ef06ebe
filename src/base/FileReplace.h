#pragma once
// Replacing a whole file so that a failure, or a kill midway, never leaves
// a part of it: the new bytes go into a temporary file beside it, flushed
// to disk, and a rename puts them in place.

#include <QByteArray>
#include <QString>

// Writes bytes to path (a symbolic link's target when it is one) by way of
// a temporary in the same folder, keeping the old file's rights; false, and
// the old file as it was, when anything fails or when a link on the way is
// one the kernel would not follow: another user's in a shared sticky folder. Before writing it removes
// the temporaries that killed saves of the same file left.
bool ReplaceFile(const QString& path, const QByteArray& bytes);

// Temporaries of a save of the file at fileName lie beside it, named this
// prefix, the id of the saving process, '-', a random part and ".tmp". A
// later save removes those of ours whose process is gone and that nobody
// holds locked.
QString TemporaryPrefix(const QString& fileName);
