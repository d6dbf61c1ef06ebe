#pragma once
// Path rules on POSIX paths: '/' separates folders, a path beginning with '/'
// is absolute, there are no drives. The engine and the playlist share these
// so a name is taken apart the same way everywhere.

#include <QString>

// Folder part: up to and including the last '/'; empty when there is none.
QString ExtractFilePath(const QString& path);

// Name part: the text behind the last '/'; the whole text when there is none.
QString ExtractFileName(const QString& path);

// From the last '.' of the name part to the end, the dot included; empty when
// the name part holds no '.'.
QString ExtractFileExt(const QString& path);

// The path without the extension of its name part.
QString RemoveFileExt(const QString& path);

// Upper-cases a to z only, so comparisons do not depend on the locale.
QString UpperCaseAscii(const QString& text);

// True when UpperCaseAscii(text) begins with prefix, which is in capitals,
// found without a copy.
bool StartsWithUpperCaseAscii(QStringView text, const char* prefix);

// Removes every character with a code from 0 to 32 from both ends.
QString TrimControl(const QString& text);
QStringView TrimControlView(QStringView text);

// True when the text, trimmed, begins with "file:" in any letter case.
bool IsFileUri(const QString& text);

// The local path a file: URI names (file:///path, file://localhost/path or
// file:/path): its %xx escapes decoded to bytes, and those read as a name
// from the disk is (FileNameCodec), so bytes that are not UTF-8 are kept.
// The empty text when it names no local path: another host, no absolute
// path, or a NUL byte.
QString LocalPathOfFileUri(const QString& uri);

// The file:// URI of a local path, every byte but letters, digits, '/' and
// the few others a URI path may hold percent-encoded.
QString FileUriOfPath(const QString& path);
