// The playlist panel: adding tracks, the list box, and editing the list.

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QListView>

#include <algorithm>

#include "base/PathRules.h"
#include "playlist/AudioObject.h"
#include "ui/MainForm.h"
#include "ui/PlaylistModel.h"
#include "ui/SpeedButton.h"
#include "ui/WordDlg.h"

namespace {

// "desc|*.a;*.b|desc|..." as the dialog's filters, each pattern matching
// in any letter case ("*.mp3" -> "*.[mM][pP]3").
QStringList dialogFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QString anyCase;
            for (const QChar c : pattern) {
                if (c.isLetter() && c.toLower() != c.toUpper())
                    anyCase += QStringLiteral("[%1%2]").arg(c.toLower()).arg(c.toUpper());
                else
                    anyCase += c;
            }
            patterns << anyCase;
        }
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return out;
}

// Every entry of a folder tree, a folder's own entries before those of its
// subfolders, each folder's entries in name order without regard to case.
QStringList folderTree(const QString& folder)
{
    QStringList found;
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QString dir = pending.takeFirst();
        QDir d(dir);
        const QFileInfoList entries =
            d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& e : entries) {
            found << e.filePath();
            if (e.isDir() && !e.isSymLink())
                pending << e.filePath();
        }
    }
    return found;
}

}  // namespace

void TForm1::connectPlaylist()
{
    btnOpen->OnMouseUp = [this](Qt::MouseButton button) { btnOpenMouseUp(button); };
    connect(btnClear, &TSpeedButton::clicked, this, [this] { btnClearClick(); });
    connect(btnSave, &TSpeedButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnUp, &TSpeedButton::clicked, this, [this] { btnUpClick(); });
    connect(btnDown, &TSpeedButton::clicked, this, [this] { btnDownClick(); });
    connect(btnDelete, &TSpeedButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnNamhen, &TSpeedButton::clicked, this, [this] { btnNamhenClick(); });
    connect(ListBox, &QListView::doubleClicked, this, [this] { ListBoxDblClick(); });
}

int TForm1::selectedIndex() const
{
    const QModelIndexList selected = ListBox->selectionModel() ? ListBox->selectionModel()->selectedIndexes()
                                                               : QModelIndexList();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TForm1::selectIndex(int index)
{
    if (!ListBox->selectionModel())
        return;
    if (index < 0 || index >= FListModel->rowCount()) {
        ListBox->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex at = FListModel->index(index);
    ListBox->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    ListBox->scrollTo(at);
}

void TForm1::btnOpenMouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        myFileOpen();
    else if (button == Qt::RightButton)
        myFolderOpen();
}

void TForm1::myFileOpen()
{
    QFileDialog dialog(this, QStringLiteral("音楽ファイルを開く"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(dialogFilters(FPlayer->GetFileFilter() + QStringLiteral("|Any file (*.*)|*")));
    if (dialog.exec() != QDialog::Accepted)
        return;
    RestartTimers();
    FPlayer->AddFiles(dialog.selectedFiles());
    RefreshList();
}

void TForm1::myFolderOpen()
{
    QFileDialog dialog(this, QStringLiteral("フォルダ一括オープン(どれか一つファイルを選べばOKです)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Any file (*)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString folder = QFileInfo(dialog.selectedFiles().first()).absolutePath();
    const QStringList found = folderTree(folder);
    RestartTimers();
    FPlayer->AddFiles(found);
    RefreshList();
}

void TForm1::AddCommandLine(const QStringList& paths)
{
    const QString joined = TrimControl(paths.join(QLatin1Char(' ')));
    if (joined.isEmpty())
        return;
    RestartTimers();
    QStringList found;
    const auto addName = [&found](const QString& name) {
        if (QFileInfo(name).isDir())
            found << folderTree(name);
        else
            found << name;
    };
    // Names with blanks arrive split: joined they name the file. When the
    // joined text names nothing, each argument stands for itself.
    if (paths.size() > 1 && !QFileInfo::exists(joined) && !IsInternetAddress(joined)) {
        for (const QString& path : paths)
            addName(path);
    } else {
        addName(joined);
    }
    FPlayer->AddFiles(found);
    RefreshList();
}

void TForm1::RefreshList()
{
    FListModel->refresh();
    // The horizontal extent reaches the end of the widest title.
    const QFontMetrics metrics(ListBox->font());
    int widest = 0;
    const int count = FPlayer->GetCount();
    for (int i = 0; i < count; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(FPlayer->GetTrackTitle(i)) + 4);
    ListBox->setProperty("HorizontalExtent", widest);
    ListBox->clearSelection();
}

void TForm1::ListBoxDblClick()
{
    RestartTimers();
    FPlayer->PlayTrack(selectedIndex());
}

void TForm1::btnUpClick()
{
    const int i = selectedIndex();
    if (i <= 0)
        return;
    const QString file = FPlayer->GetTrackFile(i);
    const QString title = FPlayer->GetTrackTitle(i);
    FPlayer->DeleteTrack(i);
    FPlayer->InsertTrack(i - 1, file, title);
    FListModel->refresh();
    selectIndex(i - 1);
}

void TForm1::btnDownClick()
{
    const int i = selectedIndex();
    if (i < 0 || i >= FPlayer->GetCount() - 1)
        return;
    const QString file = FPlayer->GetTrackFile(i);
    const QString title = FPlayer->GetTrackTitle(i);
    FPlayer->DeleteTrack(i);
    FPlayer->InsertTrack(i + 1, file, title);
    FListModel->refresh();
    selectIndex(i + 1);
}

void TForm1::btnDeleteClick()
{
    const int i = selectedIndex();
    if (i < 0)
        return;
    FPlayer->DeleteTrack(i);
    FListModel->refresh();
    selectIndex(i - 1);
}

void TForm1::btnNamhenClick()
{
    const int i = selectedIndex();
    if (i < 0)
        return;
    const QString old = FPlayer->GetTrackTitle(i);
    TwordDlg dialog(old, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString file = FPlayer->GetTrackFile(i);
    FPlayer->DeleteTrack(i);
    FPlayer->InsertTrack(i, file, dialog.name());
    FListModel->refresh();
}

void TForm1::btnClearClick()
{
    FPlayer->Stop();
    FPlayer->ClearPlaylist();
    FListModel->refresh();
}

void TForm1::btnSaveClick()
{
    QFileDialog dialog(this, QStringLiteral("プレイリストを保存する"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pls"));
    dialog.setNameFilters(dialogFilters(QStringLiteral("PLS file (*.pls)|*.pls")));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        FPlayer->SavePlaylist(dialog.selectedFiles().first());
}
