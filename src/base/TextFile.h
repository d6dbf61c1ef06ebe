#pragma once
// Reading text files whose encoding is not declared: UTF-8 (a BOM is skipped),
// or Shift-JIS (CP932) when the bytes are not valid UTF-8, as files made on a
// Japanese desktop are.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <vector>

enum class TextFileStatus {
    Read,        // the whole file was read
    Missing,     // no such file
    Unreadable,  // not a regular file, no right to read, or a read error
    TooLarge,    // longer than the cap; nothing is returned
};

// Larger files are refused rather than read in part, so a half line never
// enters a list.
inline constexpr qint64 kMaxTextFileBytes = 64 * 1024 * 1024;

// Reads and decodes a whole file. Anything but a regular file is refused,
// so a FIFO or a device never blocks the caller.
TextFileStatus ReadTextFile(const QString& fileName, QString& text, qint64 maxBytes = kMaxTextFileBytes);
// The same file's bytes, not decoded.
TextFileStatus ReadFileBytes(const QString& fileName, QByteArray& bytes, qint64 maxBytes = kMaxTextFileBytes);

// CP932 as DecodeText reads a file that is not UTF-8; a byte it cannot read
// shows as U+FFFD. Each call stands alone; a reader of many short pieces
// keeps one object rather than opening the converter for each.
class Cp932Decoder {
public:
    Cp932Decoder();
    QString operator()(QByteArrayView bytes);

private:
    QStringDecoder FDecoder;
};

QString DecodeText(const QByteArray& bytes);
// Text a server sent without saying its encoding (song titles, station
// names): UTF-8 when it is valid UTF-8, else CP932 when every byte reads as
// CP932, else Latin-1, which reads any byte. Never a replacement character
// for bytes one of them can read.
QString DecodeSentText(const QByteArray& bytes);

// Splits at CR LF, LF or CR. A line end at the very end adds no empty line.
QStringList SplitLines(const QString& text);
// The same lines as views into text, for large files read line by line.
std::vector<QStringView> SplitLineViews(QStringView text);
