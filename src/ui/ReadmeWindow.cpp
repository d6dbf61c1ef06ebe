/*
 * Shows a text file in a read-only, fixed-pitch editor without wrapping that fills the dialog.
 * Load puts the file's text into the editor and its name into the title bar; ScrollTo searches
 * that loaded text, so it has to come after a successful Load.
 */
#include "ui/ReadmeWindow.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include "base/TextFile.h"

namespace {

// The readme is a few dozen kilobytes; anything far larger is not it.
constexpr qint64 kMaxReadmeBytes = 4 * 1024 * 1024;

}  // namespace

TReadmeWindow::TReadmeWindow(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinMaxButtonsHint),
      Text(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("ReadmeWindow"));
    Text->setObjectName(QStringLiteral("Text"));
    Text->setReadOnly(true);
    Text->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Text);
    resize(640, 480);
}

bool TReadmeWindow::Load(const QString& fileName)
{
    QString text;
    // Leaves before touching the window, so a failed Load keeps the earlier title and text.
    if (ReadTextFile(fileName, text, kMaxReadmeBytes) != TextFileStatus::Read)
        return false;
    setWindowTitle(QFileInfo(fileName).fileName());
    Text->setPlainText(text);
    return true;
}

void TReadmeWindow::ScrollTo(const QString& heading)
{
    // A failed search gives a null cursor, whose block is invalid; the view then stays where it
    // is.
    const QTextBlock block = Text->document()->find(heading).block();
    if (!block.isValid())
        return;
    // Setting the cursor may scroll by itself, so the bar is set after it.
    Text->setTextCursor(QTextCursor(block));
    // Without wrapping, the scroll bar counts lines: the heading on top.
    Text->verticalScrollBar()->setValue(block.blockNumber());
}
