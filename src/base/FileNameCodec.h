#pragma once
// File names on disk are bytes; the program holds them as QString. Valid
// UTF-8 decodes as usual. Each byte of a sequence that is not valid UTF-8
// becomes the lone surrogate U+DC80 + (byte - 0x80), which EncodeFileName
// turns back into that byte, so every name read from the disk opens again.
// (QFile::decodeName replaces such bytes by U+FFFD and loses them.)

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

QString DecodeFileName(QByteArrayView bytes);
QByteArray EncodeFileName(QStringView name);
