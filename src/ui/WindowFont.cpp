/*
 * Registers the fallback families in order of preference before the application font is set, so
 * the first text drawn can already use them.
 */
#include "ui/WindowFont.h"

#include <QApplication>
#include <QFont>

void InstallWindowFont()
{
    const QString face = QStringLiteral("ＭＳ Ｐゴシック");
    QFont::insertSubstitutions(face, {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
    QFont font(face);
    font.setPixelSize(12);
    QApplication::setFont(font);
}
