#pragma once
// Equaliser curves read from other players' files: Winamp's EQ library
// (.eqf, .q1), foobar2000's .feq and the GraphicEQ lines of Equalizer APO
// and AutoEq. Each kind has its parser beside this; ReadEqFile tells the
// kind from the bytes and reads within a hard size cap.

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

#include "presets/EqCurve.h"

// Larger files are refused from their size, before a byte is read: the
// largest real one (a library of a few hundred curves) is far below.
inline constexpr qint64 kMaxEqFileBytes = 1024 * 1024;

// Gains beyond this are no equaliser's; such a file is refused, not clamped.
inline constexpr double kMaxFileGainDb = 60;

enum class EqFileFault {
    None,
    Unreadable,  // missing, not a regular file, no right to read
    Empty,
    Huge,       // beyond kMaxEqFileBytes
    Binary,     // bytes that are no text, where text was due
    WrongKind,  // text, but none of the kinds read here
    BadValue,   // a number that is not one, or absurd: NaN, 1e308, a gain of 200 dB
    Cut,        // a binary library that ends within an entry
};

struct ImportedCurve {
    QString name;  // as the file names it; empty when it names none
    std::vector<CurvePoint> points;
    std::optional<double> preampDb;
};

struct EqFileRead {
    EqFileFault fault = EqFileFault::None;
    std::vector<ImportedCurve> curves;  // at least one when there is no fault
    QString detail;                     // what was wrong, for the user: a value, a line

    static EqFileRead failed(EqFileFault fault, QString detail = QString())
    {
        EqFileRead read;
        read.fault = fault;
        read.detail = std::move(detail);
        return read;
    }
};

// Any thread: reads the file at path and parses it by what its bytes are.
// Never blocks on a FIFO or a device (those are refused).
EqFileRead ReadEqFile(const QString& path);
// The same for bytes already read; the file name's extension decides only
// between the kinds the bytes leave open.
EqFileRead ParseEqFile(QByteArrayView bytes, const QString& fileName);
