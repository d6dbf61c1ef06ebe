/*
 * Converts file name bytes to QString and back so that the original bytes return. Qt's codec
 * handles valid UTF-8 and text without surrogates; the loops handle the rest, turning a bad byte
 * into one lone low surrogate and that surrogate into the byte. The two agree because
 * validSequence refuses encoded surrogates, so a lone one in decoded text always stands for an
 * escaped byte.
 */
#include "base/FileNameCodec.h"

#include <QStringDecoder>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + byte (0x80..0xFF)

// Length of the valid UTF-8 sequence at text[i], 0 when it is not one.
int validSequence(const unsigned char* text, qsizetype size, qsizetype i, char32_t& code)
{
    const unsigned char lead = text[i];
    int length = 0;
    char32_t min = 0;
    // Leads C0 and C1 could only start overlong forms, and F5 upward only codes past U+10FFFF, so
    // they fail here already.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > size)
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char next = text[i + k];
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and codes past U+10FFFF are not valid.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

QString DecodeFileName(QByteArrayView bytes)
{
    // A leading U+FEFF is part of the name: Qt's plain conversions drop it.
    if (bytes.isValidUtf8()) {
        QStringDecoder utf8(QStringConverter::Utf8,
                            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        return utf8.decode(bytes);
    }
    const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    QString out;
    out.reserve(size);
    for (qsizetype i = 0; i < size;) {
        const unsigned char byte = text[i];
        if (byte < 0x80) {
            out += QChar(char16_t(byte));
            ++i;
            continue;
        }
        char32_t code = 0;
        const int length = validSequence(text, size, i, code);
        // Only this one byte is escaped and the scan goes on at the next: E2 82 41 becomes U+DCE2,
        // U+DC82 and "A".
        if (length == 0) {
            out += QChar(char16_t(kEscapeBase + byte));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(code)) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(char16_t(code));
        }
        i += length;
    }
    return out;
}

QByteArray EncodeFileName(QStringView name)
{
    bool escaped = false;
    for (const QChar c : name) {
        // A proper pair counts too; the loop below encodes it as usual.
        if (c.isSurrogate()) {
            escaped = true;
            break;
        }
    }
    if (!escaped)
        return name.toUtf8();
    QByteArray out;
    // No UTF-16 unit needs more than three bytes; a pair needs four for its two.
    out.reserve(name.size() * 3);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode())) {
            out += name.sliced(i, 2).toUtf8();
            // Both halves are used up: U+1F480 ends in U+DC80, which alone would pass for an
            // escaped byte.
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            out += char(unit - kEscapeBase);
        } else if (QChar::isSurrogate(unit)) {
            out += "\xEF\xBF\xBD";  // a lone surrogate of other origin has no byte form
        } else {
            out += name.sliced(i, 1).toUtf8();
        }
    }
    return out;
}
