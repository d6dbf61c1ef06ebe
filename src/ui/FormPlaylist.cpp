// The playlist panel: adding tracks, the list box, and editing the list.

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

#include "base/CdAddress.h"
#include "base/FileNameCodec.h"
#include "base/PathRules.h"
#include "playlist/AudioObject.h"
#include "playlist/TagShelf.h"
#include "search/FindF.h"
#include "search/Sinkouwide.h"
#include "ui/DroppedNames.h"
#include "ui/MainForm.h"
#include "ui/PlaylistDelegate.h"
#include "ui/PlaylistModel.h"
#include "ui/SpeedButton.h"
#include "ui/TitleWidths.h"
#include "ui/WordDlg.h"

namespace {

constexpr int kLineHeight = 12;
constexpr int kHandOverRetryMs = 250;

// "desc|*.a;*.b|desc|..." as the dialog's filters, each pattern matching
// in any letter case ("*.mp3" -> "*.[mM][pP]3"), "*.*" matching every name.
// The dialog shows each description alone, as written.
void setDialogFilters(QFileDialog& dialog, const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (pattern == QLatin1String("*.*")) {  // every name, with a dot or without
                patterns << QStringLiteral("*");
                continue;
            }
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
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(out);
}

// Holds FoundFiles for one add action and lets go of it, and of a progress
// dialog still shown, on every way out.
class AddAction {
public:
    explicit AddAction(TForm1& form) : FForm(form) { FForm.FoundFiles = std::make_unique<QStringList>(); }
    ~AddAction()
    {
        CloseProgress();
        FForm.FoundFiles.reset();
    }
    AddAction(const AddAction&) = delete;
    AddAction& operator=(const AddAction&) = delete;

private:
    TForm1& FForm;
};

QString currentFolder()
{
    std::array<char, PATH_MAX> buffer{};
    return ::getcwd(buffer.data(), buffer.size()) ? DecodeFileName(buffer.data()) : QString();
}

// The name made absolute against the current folder, "." and ".." taken
// out by their text.
QString absoluteName(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name);
    return QDir::cleanPath(currentFolder() + QLatin1Char('/') + name);
}

bool exists(const QString& name)
{
    struct stat st {};
    return ::stat(EncodeFileName(absoluteName(name)).constData(), &st) == 0;
}

}  // namespace

void TForm1::connectPlaylist()
{
    setUpPlaylistPanel();
    btnOpen->OnMouseUp = [this](Qt::MouseButton button) { btnOpenMouseUp(button); };
    connect(btnClear, &TSpeedButton::clicked, this, [this] { btnClearClick(); });
    connect(btnSave, &TSpeedButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnUp, &TSpeedButton::clicked, this, [this] { btnUpClick(); });
    connect(btnDown, &TSpeedButton::clicked, this, [this] { btnDownClick(); });
    connect(btnDelete, &TSpeedButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnNamhen, &TSpeedButton::clicked, this, [this] { btnNamhenClick(); });
    connect(ListBox, &QListView::doubleClicked, this, [this] { ListBoxDblClick(); });
    FindFile1->OnFind = [this](TFindFile& sender, const TFindData& data, const QString& currentDir, bool& cancel) {
        FindFile1Find(sender, data, currentDir, cancel);
    };
    // An add that waited for its station links has joined the list.
    FPlayer->OnAdded = [this] {
        RestartTimers();
        RefreshList();
    };
}

void TForm1::setUpPlaylistPanel()
{
    // Lines of one size, drawn whole: the width of the widest title is the
    // list's horizontal extent, set by RefreshList.
    ListBox->setItemDelegate(new TPlaylistDelegate(ListBox));
    ListBox->setTextElideMode(Qt::ElideNone);

    FindFile1 = new TFindFile(this);
    FindFile1->setObjectName(QStringLiteral("FindFile1"));
    FindFile1->SetSearchSubDir(true);
    FindFile1->SetBaseDir(QStringLiteral("/"));
    FindFile1->FileMask = QStringLiteral("*.*");
    FindFile1->DirMask = QStringLiteral("*.*");
}

int TForm1::selectedIndex() const
{
    const QModelIndexList selected =
        ListBox->selectionModel() ? ListBox->selectionModel()->selectedIndexes() : QModelIndexList();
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

// Each kind of file dialog is made once, at its first use, and kept: a
// dialog made anew each time left its icons in the pixmap cache, and one
// set up anew for each kind kept a little more each time.
QFileDialog& TForm1::fileDialog(FileDialogKind kind, const std::function<void(QFileDialog&)>& setUp)
{
    QFileDialog*& dialog = FFileDialogs[size_t(kind)];
    if (!dialog) {
        dialog = new QFileDialog(this);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        setUp(*dialog);
    }
    return *dialog;
}

void TForm1::myFileOpen()
{
    if (Searching()) {
        QApplication::beep();
        return;
    }
    QFileDialog& dialog = fileDialog(FileDialogKind::Files, [](QFileDialog& d) {
        d.setWindowTitle(tr("音楽ファイルを開く"));
        d.setFileMode(QFileDialog::ExistingFiles);
    });
    // The formats may have been chosen since the last time.
    const QString filter = FPlayer->GetFileFilter() + QStringLiteral("|Any file (*.*)|*.*");
    if (dialog.property("filterText").toString() != filter) {
        setDialogFilters(dialog, filter);
        dialog.setProperty("filterText", filter);
    }
    if (dialog.exec() != QDialog::Accepted || Searching())
        return;
    addGathered(dialog.selectedFiles());
}

void TForm1::myFolderOpen()
{
    if (Searching()) {
        QApplication::beep();
        return;
    }
    QFileDialog& dialog = fileDialog(FileDialogKind::Folder, [](QFileDialog& d) {
        d.setWindowTitle(tr("フォルダ一括オープン(どれか一つファイルを選べばOKです)"));
        d.setFileMode(QFileDialog::ExistingFile);
        setDialogFilters(d, QStringLiteral("Any file (*.*)|*.*"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || Searching())
        return;
    const AddAction action(*this);
    // The chosen file's folder without its final '/', the root keeping it.
    QString folder = ExtractFilePath(dialog.selectedFiles().first());
    if (folder.size() > 1)
        folder.chop(1);
    ShowProgress(true, tr("音楽ファイル検索中"), 0, 9999999, 2);
    searchFolder(folder);
    CloseProgress();
    addGathered(*FoundFiles);
}

// What an add action gathered joins the list and plays, unless the player
// began to quit meanwhile.
void TForm1::addGathered(const QStringList& names, std::optional<TrackFormats> formats)
{
    if (FQuitting)
        return;
    RestartTimers();
    if (formats)
        FPlayer->AddFiles(names, *formats);
    else
        FPlayer->AddFiles(names);
    RefreshList();
    noteSkippedFormats();
}

// An add that left out files the option would have added says so in the
// state panel's hint, one line for the whole add, until the next add. The
// first time in a run the hint also pops up by itself, as nobody hovers
// over a panel to learn why nothing was added; after that a user who
// keeps the option off is not told again and again.
void TForm1::noteSkippedFormats()
{
    const TAudioObject::SkippedFormats& skipped = FPlayer->LastSkipped();
    if (skipped.count == 0) {
        FSkippedNotice.clear();
        return;
    }
    FSkippedNotice = tr("%1 %2の %3 曲は追加されませんでした(オプションで再生できます)")
                         .arg(skipped.format, skipped.count == 1 ? QString() : tr("など"))
                         .arg(skipped.count);
    Timer_StatTimer();
    if (FSkippedNoticeShown || !isVisible() || isMinimized())
        return;
    FSkippedNoticeShown = true;
    QToolTip::showText(Panel_Stat->mapToGlobal(QPoint(0, Panel_Stat->height())), FSkippedNotice, Panel_Stat);
}

void TForm1::searchFolder(const QString& folder)
{
    // Absolute, so a short relative name is not refused as a base folder
    // and the entries found open from anywhere.
    FindFile1->SetBaseDir(absoluteName(folder));
    FindFile1->FileMask = QStringLiteral("*.*");
    FindFile1->Run();
}

void TForm1::FindFile1Find(TFindFile& sender, const TFindData& data, const QString& currentDir, bool&)
{
    if (!FoundFiles)
        return;  // a search outside an add action keeps nothing
    const QString path = currentDir + QLatin1Char('/') + data.cFileName;
    if (UpdateProgress(true, path)) {
        FoundFiles->append(path);
    } else {
        // Cancelled, or past the dialog's ceiling: what this action gathered goes.
        sender.CancelRequested = true;
        FoundFiles->clear();
    }
}

bool TForm1::IsFolder(const QString& name)
{
    // "cdda://" would read as a folder "cdda:" of the current one.
    if (TrimControl(name).isEmpty() || IsCdAddress(name))
        return false;
    const QString full = absoluteName(name);
    // The root is not found by the lookup, as a drive's root is not where
    // these rules come from: a dropped root adds nothing.
    if (full == QLatin1String("/"))
        return false;
    struct stat st {};
    return ::stat(EncodeFileName(full).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    // Only ever a copy: a move would let the source delete the files.
    if (!Searching() && (event->possibleActions() & Qt::CopyAction) && !DroppedNames(*event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QStringList names = DroppedNames(*event->mimeData());
    if (Searching() || names.isEmpty() || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // After the drop is finished, so the source is not kept waiting while
    // folders are searched.
    QMetaObject::invokeMethod(
        this, [this, names] { WMDropFiles(names); }, Qt::QueuedConnection);
}

void TForm1::WMDropFiles(const QStringList& names)
{
    addDropped(names, std::nullopt);
}

// The desktop opens these with the player, which the user chose: every
// format joins, as on a first start from the desktop.
void TForm1::OpenHandedOver(const QStringList& names)
{
    if (FQuitting)
        return;
    Raise();
    // Nobody is at the window to hear a beep: the names wait for the
    // search under way to end.
    if (Searching()) {
        QTimer::singleShot(kHandOverRetryMs, this, [this, names] { OpenHandedOver(names); });
        return;
    }
    addDropped(names, TrackFormats::More);
}

void TForm1::addDropped(const QStringList& names, std::optional<TrackFormats> formats)
{
    if (Searching()) {
        QApplication::beep();
        return;
    }
    const AddAction action(*this);
    ShowProgress(true, tr("ファイル検索中"), 0, 999999, 2);
    for (const QString& name : names) {
        if (IsFolder(name))
            searchFolder(name);
        else
            FoundFiles->append(name);  // whole: names are never cut short
    }
    CloseProgress();
    addGathered(*FoundFiles, formats);
}

void TForm1::AddCommandLine(const QStringList& paths)
{
    AddCommandLine(paths, FPlayer->GetTrackFormats());
}

void TForm1::AddCommandLine(const QStringList& paths, TrackFormats formats)
{
    const QString joined = TrimControl(paths.join(QLatin1Char(' ')));
    if (joined.isEmpty() || Searching() || FQuitting)
        return;
    RestartTimers();
    const AddAction action(*this);
    ShowProgress(true, tr("ファイル検索中"), 0, 999999, 2);
    // A name with blanks arrives split: joined it names the file. When the
    // joined text names nothing, each argument stands for itself.
    QStringList names{joined};
    if (paths.size() > 1 && !exists(joined)) {
        names.clear();
        for (const QString& path : paths) {
            if (!TrimControl(path).isEmpty())
                names << TrimControl(path);
        }
    }
    for (const QString& name : names) {
        if (IsFolder(name))
            searchFolder(name);
        else
            FoundFiles->append(name);
    }
    CloseProgress();
    addGathered(*FoundFiles, formats);
}

void TForm1::RefreshList()
{
    const int count = FPlayer->GetCount();
    const TPlaylist& list = *FPlayer->Playlist;
    QStringList shown = list.Titles;
    if (FTags->ListTags()) {
        FListAgain = true;
        if (!FListingPosted) {
            FListingPosted = true;
            QMetaObject::invokeMethod(this, [this] { listForTags({}, 0); }, Qt::QueuedConnection);
        }
        for (int i = 0; i < count && FTags->HasRead(); ++i)
            shown[i] = FTags->ShownTitle(list.Files.at(i), list.Titles.at(i));
    }
    const int extent = count > 0 ? TTitleWidths(ListBox->font()).widest(shown) + 4 : 0;
    // Lines span at least the visible width, so a click beside a short
    // title still picks its line; only the extent makes a scroll bar.
    int visible = ListBox->maximumViewportSize().width();
    if (count * kLineHeight > ListBox->maximumViewportSize().height())
        visible -= ListBox->verticalScrollBar()->sizeHint().width();
    FListModel->SetLineSize(QSize(std::max(extent, visible), kLineHeight));
    FListModel->refresh();
    ListBox->setProperty("HorizontalExtent", extent);
    ListBox->clearSelection();
}

void TForm1::ListBoxDblClick()
{
    if (FQuitting)
        return;
    RestartTimers();
    FPlayer->PlayTrack(selectedIndex());
}

void TForm1::btnUpClick()
{
    const int i = selectedIndex();
    if (i <= 0)
        return;
    const QString title = FPlayer->GetTrackTitle(i);
    FListModel->MoveLine(i, i - 1, [&] { FPlayer->MoveTrack(i, i - 1, title); });
    selectIndex(i - 1);
}

void TForm1::btnDownClick()
{
    const int i = selectedIndex();
    if (i < 0 || i >= FListModel->rowCount() - 1)
        return;
    const QString title = FPlayer->GetTrackTitle(i);
    FListModel->MoveLine(i, i + 1, [&] { FPlayer->MoveTrack(i, i + 1, title); });
    selectIndex(i + 1);
}

void TForm1::btnDeleteClick()
{
    const int i = selectedIndex();
    if (i < 0)
        return;
    const QString file = FPlayer->GetTrackFile(i);
    FListModel->RemoveLine(i, [&] { FPlayer->DeleteTrack(i); });
    FTags->Unlisted(file, *FPlayer->Playlist);
    selectIndex(i - 1);  // none after the first line
}

void TForm1::btnNamhenClick()
{
    const int i = selectedIndex();
    if (i < 0)
        return;
    const QString old = FListModel->data(FListModel->index(i), Qt::DisplayRole).toString();
    TwordDlg dialog(old, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString name = dialog.name();  // as typed: may be empty, not trimmed
    // A very long title is offered cut short: left as offered, it stays whole.
    if (name == old)
        name = FPlayer->GetTrackTitle(i);
    FListModel->ChangeLine(i, [&] { FPlayer->MoveTrack(i, i, name); });
    ListBox->clearSelection();
}

void TForm1::btnClearClick()
{
    FPlayer->Stop();
    FPlayer->ClearPlaylist();
    FTags->Cleared();
    FListModel->refresh();
}

void TForm1::btnSaveClick()
{
    QFileDialog& dialog = fileDialog(FileDialogKind::Save, [](QFileDialog& d) {
        d.setWindowTitle(tr("プレイリストを保存する"));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("pls"));
        setDialogFilters(d, QStringLiteral("PLS file (*.pls)|*.pls"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    if (!FTags->ListTags()) {
        FPlayer->SavePlaylist(dialog.selectedFiles().first());
        return;
    }
    // What the list shows is saved: the titles from tags and the lengths.
    TPlaylist shown = *FPlayer->Playlist;
    for (int i = 0; i < shown.Count(); ++i) {
        shown.Titles[i] = FTags->ShownTitle(shown.Files.at(i), shown.Titles.at(i));
        shown.Lengths[i] = FTags->LengthText(shown.Files.at(i), shown.Lengths.at(i));
    }
    shown.SavePLS(dialog.selectedFiles().first());
}

// The list handed to the tag reader from the event loop's next turns, a
// slice a turn: an add of many thousands holds the window no longer than
// it did without tags.
void TForm1::listForTags(QStringList files, qsizetype from)
{
    constexpr qsizetype kSlice = 10000;
    if (!FTags || !FTags->ListTags() || FQuitting) {
        FListingPosted = false;
        return;
    }
    // The list as it stands now; changed meanwhile, it is walked again.
    if (from >= files.size() && FListAgain) {
        FListAgain = false;
        files = FPlayer->Playlist->Files;
        from = 0;
    }
    FTags->Listed(files.mid(from, kSlice));
    if (from + kSlice >= files.size() && !FListAgain) {
        FListingPosted = false;
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, files, from] { listForTags(files, from + kSlice); }, Qt::QueuedConnection);
}

// Tags arrived: the list shows them where it is seen, its extent grows to
// the widest new title, the strip and the desktop hear of them.
void TForm1::tagsArrived(const std::vector<QString>& titles, bool now)
{
    if (!titles.empty()) {
        QStringList list;
        list.reserve(qsizetype(titles.size()));
        for (const QString& title : titles)
            list << title;
        const int widest = TTitleWidths(ListBox->font()).widest(list) + 4;
        if (widest > ListBox->property("HorizontalExtent").toInt()) {
            ListBox->setProperty("HorizontalExtent", widest);
            if (widest > FListModel->LineSize().width()) {
                FListModel->SetLineSize(QSize(widest, kLineHeight));
                ListBox->doItemsLayout();  // lines of one size: laid out at once
            }
        }
        FListModel->tagsChanged();
    }
    FStripFile.reset();
    if (now)
        emit PlayerStateChanged(FPlayer->State);
}
