// Adding tracks to the main window: drops of files, folders and links, the
// open dialogs, the command line, the search under its progress dialog,
// cancelling, and the list box that shows the result.

#include <unistd.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "PlaylistPanelFixture.h"
#include "search/FindF.h"
#include "ui/SpeedButton.h"

namespace {

// Each test begins with the window already shown. Tests that need arguments before the window
// appears derive from PanelTest instead.
class AddTest : public PanelTest {
protected:
    void SetUp() override { shown(); }

    // After every add action: one line per entry, the titles, none selected.
    void expectListShowsPlaylist()
    {
        EXPECT_EQ(lines(), titles());
        EXPECT_EQ(selected(), -1);
        // The search must be over and its progress dialog gone by the time an add action is
        // finished.
        EXPECT_FALSE(form->Searching());
        EXPECT_EQ(TDlgSinkouwide::FindWindow(), nullptr);
    }
};

// Three kinds of file in one drop: the track is added, the text is passed over, and the playlist
// is replaced by its entries. Those are bare names, so they have to be looked up in the playlist's
// own folder.
TEST_F(AddTest, DropOfTrackTextAndPlaylistAddsTrackAndListEntriesAndPlays)
{
    const QString a = textFile("a.mp3", testing_support::readFile(testing_support::dataFile("tone.mp3")));
    const QString b = textFile("b.txt", "not a track");
    wav("d.wav");
    wav("e.wav");
    const QString c = textFile("c.pls", "[playlist]\nFile1=d.wav\nFile2=e.wav\nNumberOfEntries=2\n");
    ASSERT_TRUE(dropFiles({a, b, c}));
    EXPECT_EQ(titles(), QStringList({"a", "d", "e"}));
    EXPECT_EQ(form->player().CurrentIndex, 0);
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
    expectListShowsPlaylist();
}

// The files are made out of order on purpose. Within a folder the names come out sorted, and a
// folder's own files come before those further down: w and x, then y, then z.
TEST_F(AddTest, DroppedFolderAddsItsEntriesBeforeThoseOfItsSubfolders)
{
    wav("drop/sub/y.wav");
    wav("drop/x.wav");
    wav("drop/sub/deeper/z.wav");
    wav("drop/w.wav");
    ASSERT_TRUE(dropFiles({folderPath("drop")}));
    EXPECT_EQ(titles(), QStringList({"w", "x", "y", "z"}));
    EXPECT_EQ(form->FindFile1->BaseDir(), folderPath("drop"));
    expectListShowsPlaylist();
}

TEST_F(AddTest, DroppedNamesKeepTheirOrderWithFoldersInPlace)
{
    const QString first = wav("first.wav");
    wav("mid/m1.wav");
    wav("mid/m2.wav");
    const QString last = wav("last.wav");
    // The names are given in neither alphabetical nor creation order, so any sorting of the drop
    // itself would show. Only the folder's content is sorted, at the place where the folder stood.
    ASSERT_TRUE(dropFiles({last, folderPath("mid"), first}));
    EXPECT_EQ(titles(), QStringList({"last", "m1", "m2", "first"}));
}

TEST_F(AddTest, DroppingOnlyTextOnAFilledListRestartsItFromTheFirstEntry)
{
    form->player().AddFiles({wav("one.wav"), wav("two.wav")});
    form->RefreshList();
    // Starts on the second entry, so that index 0 afterwards can only come from the drop.
    form->player().PlayTrack(1);
    ASSERT_TRUE(dropFiles({textFile("notes.txt", "x")}));
    EXPECT_EQ(titles(), QStringList({"one", "two"}));
    EXPECT_EQ(form->player().CurrentIndex, 0);
    expectListShowsPlaylist();
}

TEST_F(AddTest, DropOnTheUrlPanelReachesTheWindow)
{
    const QString a = wav("a.wav");
    // The panel gets the drop events here, not the form.
    ASSERT_TRUE(dropFiles({a}, form->pnlUrl));
    EXPECT_EQ(titles(), QStringList({"a"}));
}

// Links from a browser: as URLs or as plain text; only http, https and ftp.
struct LinkCase {
    const char* name;
    const char* format;  // "urls" or "text"
    const char* data;
    // An empty list also means that the drop as a whole has to be refused.
    QStringList added;  // entries' files
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Failures then show the case's name, not its raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkDrop : public AddTest, public ::testing::WithParamInterface<LinkCase> {};

// Builds the dropped data in the format the case asks for, as a list of URLs or as one piece of
// text, then compares the answer to the drop with what was added.
TEST_P(LinkDrop, AddsStreamEntries)
{
    QMimeData mime;
    const QString data = QString::fromUtf8(GetParam().data);
    if (QByteArray(GetParam().format) == "urls") {
        QList<QUrl> urls;
        for (const QString& line : data.split(QLatin1Char('\n')))
            urls << QUrl(line);
        mime.setUrls(urls);
    } else {
        mime.setText(data);
    }
    // The answer has to match the outcome: accepted if at least one entry is expected, refused if
    // none is.
    EXPECT_EQ(drop(form->pnlUrl, &mime), !GetParam().added.isEmpty());
    EXPECT_EQ(files(), GetParam().added);
}

// One unsuitable link doesn't spoil the rest: the mail link is left out and the two before it are
// added. Plain text loses the blanks and the line end around it, while a blank inside it becomes
// %20.
INSTANTIATE_TEST_SUITE_P(
    Browsers, LinkDrop,
    ::testing::Values(
        LinkCase{"HttpUrl", "urls", "http://127.0.0.1:9/radio/live.mp3", {"http://127.0.0.1:9/radio/live.mp3"}},
        LinkCase{"SeveralSchemes",
                 "urls",
                 "https://127.0.0.1:9/a.ogg\nftp://127.0.0.1:9/b.mp3\nmailto:x@y",
                 {"https://127.0.0.1:9/a.ogg", "ftp://127.0.0.1:9/b.mp3"}},
        LinkCase{"PlainText", "text", "  http://127.0.0.1:9/stream  \r\n", {"http://127.0.0.1:9/stream"}},
        LinkCase{"TextWithBlank", "text", "http://127.0.0.1:9/my song.mp3", {"http://127.0.0.1:9/my%20song.mp3"}},
        LinkCase{"OtherSchemesRefused", "urls", "javascript:alert(1)\nmailto:x@y", {}},
        LinkCase{"PlainWordsRefused", "text", "just some words", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// After a move the source program may delete its file, so a drop that offers nothing else must be
// refused.
TEST_F(AddTest, DropNeverOffersAMove)
{
    QMimeData mime;
    mime.setUrls({fileUrl(wav("a.wav"))});
    EXPECT_FALSE(drop(form.get(), &mime, Qt::MoveAction));
    EXPECT_TRUE(titles().isEmpty());
}

TEST_F(AddTest, LongNamesArriveWhole)
{
    // A path of more than 255 bytes, each part within the system's limit.
    const std::string part(120, 'n');
    // Three parts of 120 bytes make a path of over 360 bytes, while the longest single part has
    // 124.
    const QString path = wav(part + "/" + part + "/" + part + ".wav");
    ASSERT_GT(EncodeFileName(path).size(), 255);
    ASSERT_TRUE(dropFiles({path}));
    EXPECT_EQ(files(), QStringList({path}));
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
}

// These bytes form no valid UTF-8, so an ordinary conversion to QString would lose them. The test
// follows them from the drop and the folder search to the opened file.
TEST_F(AddTest, NamesThatAreNotUtf8OpenWhenDroppedOrFound)
{
    const QString direct = wav("direct\xfe\x80.wav");
    wav("odd\xff/inner\xc3.wav");
    ASSERT_TRUE(dropFiles({direct, folderPath("odd\xff")}));
    // Asserted, because the lines below index both entries.
    ASSERT_EQ(files().size(), 2);
    // Compared as bytes: two different names could look alike once they are text.
    EXPECT_EQ(EncodeFileName(files()[0]), QByteArray::fromStdString(dir.file("direct\xfe\x80.wav")));
    EXPECT_EQ(EncodeFileName(files()[1]), QByteArray::fromStdString(dir.file("odd\xff/inner\xc3.wav")));
    for (int i = 0; i < 2; ++i) {
        // Playing shows that the name still opens the file and isn't only stored correctly.
        form->player().PlayTrack(i);
        EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying) << "entry " << i;
        EXPECT_GT(form->player().GetLength(), 0) << "entry " << i;
    }
}

// Cancelling throws away what this action had collected up to then, "before" included, but not
// what follows in the same drop.
TEST_F(AddTest, CancelDropsWhatTheActionGatheredAndTheActionGoesOn)
{
    const QString before = wav("before.wav");
    wav("big/1.wav");
    wav("big/2.wav");
    wav("big/3.wav");
    const QString after = wav("after.wav");
    wav("later/l.wav");
    // Has to be set up before the drop, since WMDropFiles runs the search and the result is read
    // as soon as it returns.
    whenSearching([] { QTest::mouseClick(TDlgSinkouwide::FindWindow()->btnToriyame, Qt::LeftButton); });
    form->WMDropFiles({before, folderPath("big"), after, folderPath("later")});
    // The later folder is searched without a dialog, which can no longer stop it.
    EXPECT_EQ(titles(), QStringList({"after", "l"}));
    // The first entry left after the cancel is the one that is current.
    EXPECT_EQ(form->player().CurrentIndex, 0);
    expectListShowsPlaylist();
}

// The same cancel with the folder as the last item, so there is nothing left to add or play.
TEST_F(AddTest, CancelWithNothingFollowingAddsNothing)
{
    wav("big/1.wav");
    wav("big/2.wav");
    whenSearching([] { QTest::mouseClick(TDlgSinkouwide::FindWindow()->btnToriyame, Qt::LeftButton); });
    form->WMDropFiles({folderPath("big")});
    EXPECT_TRUE(titles().isEmpty());
    expectListShowsPlaylist();
}

// While the first search runs, a second add is tried in every way the window offers: a drop, a
// drag entering it, both open dialogs and the O key.
TEST_F(AddTest, SecondAddActionDuringASearchIsRefused)
{
    wav("big/1.wav");
    wav("big/2.wav");
    const QString other = wav("other.wav");
    // Starts as true, so the test fails if the callback never runs.
    bool dragTaken = true;
    bool modalOpened = false;
    whenSearching([&] {
        form->WMDropFiles({other});
        QMimeData mime;
        mime.setUrls({fileUrl(other)});
        // Built by hand and sent directly, since only the answer to the drag's arrival matters
        // here.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        dragTaken = enter.isAccepted();
        // One flag for three ways of opening a dialog: each of them has to do nothing.
        modalOpened = opensModal([&] {
            form->myFileOpen();
            form->myFolderOpen();
            form->KeyCommand('O');
        });
    });
    form->WMDropFiles({folderPath("big")});
    // Gives an add that was only put off, not refused, the chance to show itself.
    QApplication::processEvents();
    EXPECT_EQ(titles(), QStringList({"1", "2"}));
    EXPECT_FALSE(dragTaken);
    EXPECT_FALSE(modalOpened);
    // Once the search is over, adding works again.
    ASSERT_TRUE(dropFiles({other}));
    EXPECT_EQ(titles(), QStringList({"1", "2", "other"}));
}

TEST_F(AddTest, ProgressDialogShowsTheSearchAndGoesAfterIt)
{
    wav("big/1.wav");
    QString caption;
    int maximum = 0;
    QString line;
    // The caption and the maximum have to be read during the search, since the dialog is gone
    // afterwards.
    whenSearching([&] {
        caption = TDlgSinkouwide::FindWindow()->windowTitle();
        maximum = TDlgSinkouwide::FindWindow()->pbSinkou->maximum();
    });
    // Wraps the handler that is already installed. The capture takes the old one before the
    // assignment replaces it, and it is called first so that the dialog's line is up to date when
    // it is read.
    form->FindFile1->OnFind = [&, previous = form->FindFile1->OnFind](TFindFile& f, const TFindData& d,
                                                                      const QString& c, bool& cancel) {
        previous(f, d, c, cancel);
        if (TDlgSinkouwide* dialog = TDlgSinkouwide::FindWindow())
            line = dialog->Line();
    };
    form->WMDropFiles({folderPath("big")});
    EXPECT_EQ(caption, QStringLiteral("ファイル検索中"));
    // A fixed maximum, not a count of the files: this folder holds only one.
    EXPECT_EQ(maximum, 999999);
    EXPECT_EQ(line, folderPath("big") + QStringLiteral("/1.wav"));
    EXPECT_EQ(TDlgSinkouwide::FindWindow(), nullptr);
}

// The command line, joined into one name; several arguments that join
// into nothing are taken one by one.
struct CommandCase {
    const char* name;
    // Plain bytes, not QString, so that a case can hold a name that isn't UTF-8.
    std::vector<std::string> args;    // "@" stands for the temporary folder
    std::vector<std::string> titles;  // as bytes on disk
};

void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds on PanelTest and not on AddTest, because the arguments have to be handed over when the
// window is first shown. SetUp only lays out the files.
class CommandLine : public PanelTest, public ::testing::WithParamInterface<CommandCase> {
protected:
    void SetUp() override
    {
        wav("My Music/a.wav");
        wav("b.wav");
        wav("album/x.wav");
        wav("album/cd2/y.wav");
        wav("z/z1.wav");
        wav("odd\xfe.wav");
    }
};

TEST_P(CommandLine, AddsAndPlaysWhenTheWindowIsShown)
{
    // Relative arguments such as "album" are resolved against the current folder. That belongs to
    // the whole process, so it is put back as soon as the window is up.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    QStringList args;
    // Taken by value because the "@" is replaced in place: "@/b.wav" becomes the temporary folder
    // followed by "/b.wav".
    for (std::string arg : GetParam().args) {
        if (!arg.empty() && arg[0] == '@')
            arg = dir.path().string() + arg.substr(1);
        args << DecodeFileName(QByteArray::fromStdString(arg));
    }
    shown(args);
    std::filesystem::current_path(before);
    QStringList expected;
    for (const std::string& title : GetParam().titles)
        expected << DecodeFileName(QByteArray::fromStdString(title));
    EXPECT_EQ(titles(), expected);
    EXPECT_EQ(lines(), expected);
    // With no entries there is nothing to play, so the player is checked only when something was
    // added.
    if (!expected.isEmpty()) {
        EXPECT_EQ(form->player().CurrentIndex, 0);
        EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
    }
    EXPECT_EQ(TDlgSinkouwide::FindWindow(), nullptr);
}

// "@/My" and "Music/a.wav" join with a blank into the one name that exists, while two full file
// names join into nothing and are taken apart again. "FileAndFolder" mixes a relative file with an
// absolute folder. Arguments of nothing but blanks add no entry.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine,
                         ::testing::Values(CommandCase{"NameWithBlankSplit", {"@/My", "Music/a.wav"}, {"a"}},
                                           CommandCase{"FolderWithBlankSplit", {"@/My", "Music"}, {"a"}},
                                           CommandCase{
                                               "TwoFilesEachTheirOwn", {"@/b.wav", "@/My Music/a.wav"}, {"b", "a"}},
                                           CommandCase{"FolderSearchedWhole", {"@/album"}, {"x", "y"}},
                                           CommandCase{"RelativeFolder", {"album"}, {"x", "y"}},
                                           CommandCase{"OneLetterFolder", {"z"}, {"z1"}},
                                           CommandCase{"FileAndFolder", {"b.wav", "@/album"}, {"b", "x", "y"}},
                                           CommandCase{"NotUtf8", {"@/odd\xfe.wav"}, {"odd\xfe"}},
                                           CommandCase{"Blank", {"  ", "\t"}, {}}, CommandCase{"None", {}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Declared ahead because the two types need each other: the case takes the fixture as an argument,
// and the fixture is parameterised by the case.
class IsFolderRule;

struct FolderCase {
    const char* name;
    // A function and not a string, since the cases are made before any fixture and its temporary
    // folder exist.
    std::function<QString(IsFolderRule&)> path;
    bool folder;
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

// The helpers are public so that the lambdas in the table of cases can call them.
class IsFolderRule : public PanelTest, public ::testing::WithParamInterface<FolderCase> {
public:
    QString folder() { return folderPath("f"); }
    QString file() { return wav("f.wav"); }
};

TEST_P(IsFolderRule, TellsFoldersFromTheRest)
{
    // Called on the class, so no window is made for this rule.
    EXPECT_EQ(TForm1::IsFolder(GetParam().path(*this)), GetParam().folder);
}

// The rule is narrower than what the file system calls a folder: the root has to give false, while
// a relative name and a closing slash are accepted.
INSTANTIATE_TEST_SUITE_P(
    Names, IsFolderRule,
    ::testing::Values(FolderCase{"Folder", [](IsFolderRule& t) { return t.folder(); }, true},
                      FolderCase{"FolderWithSlash", [](IsFolderRule& t) { return t.folder() + QLatin1Char('/'); },
                                 true},
                      FolderCase{"File", [](IsFolderRule& t) { return t.file(); }, false},
                      FolderCase{"Missing", [](IsFolderRule& t) { return t.folder() + QStringLiteral("/no"); }, false},
                      FolderCase{"Root", [](IsFolderRule&) { return QStringLiteral("/"); }, false},
                      FolderCase{"Empty", [](IsFolderRule&) { return QString(); }, false},
                      FolderCase{"Relative", [](IsFolderRule&) { return QStringLiteral("."); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The right button picks a folder by way of any file in it. outside.wav lies one level above the
// chosen file and must stay out, while the subfolder cd2 is searched too.
TEST_F(AddTest, FolderOpenSearchesTheChosenFilesFolderTree)
{
    wav("Music/outside.wav");
    const QString chosen = wav("Music/Album/01.wav");
    wav("Music/Album/cd2/02.wav");
    QString title;
    // The callback is set before the click, because the click opens a modal dialog and returns
    // only when that has ended.
    whenModal<QFileDialog>([&](QFileDialog& d) {
        title = d.windowTitle();
        d.selectFile(chosen);
        // QFileDialog declares accept() protected, but QDialog has it public, so the call goes
        // through the base class.
        static_cast<QDialog&>(d).accept();
    });
    form->btnOpenMouseUp(Qt::RightButton);
    EXPECT_EQ(title, QStringLiteral("フォルダ一括オープン(どれか一つファイルを選べばOKです)"));
    EXPECT_EQ(form->FindFile1->BaseDir(), folderPath("Music/Album"));
    EXPECT_EQ(titles(), QStringList({"01", "02"}));
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
    expectListShowsPlaylist();
}

// Covers what the dialog offers and what comes of the choice. Upper-case A.WAV counts as a track,
// and b.wav, which isn't chosen, stays out.
TEST_F(AddTest, FileOpenAddsTheChosenFilesInOrder)
{
    const QString a = wav("pick/A.WAV");
    wav("pick/b.wav");
    const QString c = wav("pick/c.wav");
    QString title;
    QStringList filters;
    QStringList shown;
    whenModal<QFileDialog>([&](QFileDialog& d) {
        title = d.windowTitle();
        filters = d.nameFilters();
        shown = comboTexts(d);
        // Set before the names are typed, since they are bare names and are looked up in this
        // folder.
        d.setDirectory(folderPath("pick"));
        // Several names are typed in quotes, in an order that is not alphabetical. The list at the
        // end has to keep that order.
        d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"c.wav\" \"A.WAV\""));
        static_cast<QDialog&>(d).accept();
    });
    form->btnOpenMouseUp(Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("音楽ファイルを開く"));
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_EQ(filters.last(), QStringLiteral("Any file (*.*) (*)"));
    // The pattern spells out both cases of each letter, so that a list named .PLS is offered as
    // well.
    EXPECT_TRUE(filters.filter(QStringLiteral("Playlist (pls/m3u) (*.[pP][lL][sS] *.[mM]3[uU])")).size() == 1)
        << filters.join(QLatin1Char('\n')).toStdString();
    // The user reads the descriptions as written, not the patterns behind them.
    ASSERT_EQ(shown.size(), filters.size());
    EXPECT_EQ(shown.last(), QStringLiteral("Any file (*.*)"));
    EXPECT_EQ(shown.filter(QStringLiteral("Playlist (pls/m3u)")), QStringList({"Playlist (pls/m3u)"}));
    // A bracket would mean that a pattern has leaked into the text.
    EXPECT_TRUE(shown.filter(QStringLiteral("[")).isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(files(), QStringList({c, a}));
    expectListShowsPlaylist();
}

TEST_F(AddTest, CancelledOpenDialogsChangeNothing)
{
    form->player().AddFiles({wav("one.wav")});
    form->RefreshList();
    // Stopped on purpose: adding tracks starts it again, so a timer still at rest shows that the
    // cancelled dialogs did not go down that path.
    form->Timer_Stat->stop();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        whenModal<QFileDialog>([](QFileDialog& d) { d.reject(); });
        form->btnOpenMouseUp(button);
    }
    EXPECT_EQ(titles(), QStringList({"one"}));
    EXPECT_FALSE(form->Timer_Stat->isActive()) << "timers are restarted only when tracks are added";
}

TEST_F(AddTest, MiddleButtonOpensNothing)
{
    // The left button opens files and the right one a folder; this one has to open no dialog at
    // all.
    EXPECT_FALSE(opensModal([&] { form->btnOpenMouseUp(Qt::MiddleButton); }));
}

TEST_F(AddTest, AddingRestartsStoppedTimers)
{
    form->Timer_Stat->stop();
    form->Timer_Next->stop();
    // A single track is enough to set both timers going again.
    ASSERT_TRUE(dropFiles({wav("a.wav")}));
    EXPECT_TRUE(form->Timer_Stat->isActive());
    EXPECT_TRUE(form->Timer_Next->isActive());
}

TEST_F(AddTest, HorizontalExtentReachesTheWidestTitle)
{
    const QString longTitle = QStringLiteral("A very long title that is much wider than the list box could ever show");
    // Put straight into the playlist, so the files needn't exist.
    form->player().Playlist->Add(QStringLiteral("/x/short.wav"), QStringLiteral("short"));
    form->player().Playlist->Add(QStringLiteral("/x/long.wav"), longTitle);
    form->RefreshList();
    const int width = form->ListBox->fontMetrics().horizontalAdvance(longTitle);
    // Makes sure that the title really is wider than the view with this font; otherwise the scroll
    // bar check below would mean nothing.
    ASSERT_GT(width, form->ListBox->viewport()->width());
    // The extent is the widest title plus a margin of 4 pixels.
    EXPECT_EQ(form->ListBox->property("HorizontalExtent").toInt(), width + 4);
    // The scroll bar gets its range when the view is laid out, so pending events have to run
    // first.
    QApplication::processEvents();
    // What can be scrolled is the extent less the visible part: with a title of 400 pixels and a
    // view of 250 that would be 400 + 4 - 250 = 154.
    EXPECT_EQ(form->ListBox->horizontalScrollBar()->maximum(), width + 4 - form->ListBox->viewport()->width());
    EXPECT_EQ(form->ListBox->visualRect(form->ListBox->model()->index(0, 0)).height(), 12);
}

TEST_F(AddTest, ShortTitlesMakeNoHorizontalScrollBar)
{
    form->player().Playlist->Add(QStringLiteral("/x/a.wav"), QStringLiteral("a"));
    form->RefreshList();
    QApplication::processEvents();
    EXPECT_EQ(form->ListBox->horizontalScrollBar()->maximum(), 0);
    // The extent must also go back down: an empty list has none, not even the margin.
    form->player().Playlist->Clear();
    form->RefreshList();
    EXPECT_EQ(form->ListBox->property("HorizontalExtent").toInt(), 0);
}

TEST_F(AddTest, WidestOfManyTitlesIsFoundExactly)
{
    QStringList widths;
    for (int i = 0; i < 3000; ++i)
        form->player().Playlist->Add(QStringLiteral("/x/%1.wav").arg(i), QStringLiteral("Track %1 of the list").arg(i));
    const QString widest = QStringLiteral("WWWWWWWWWWWWWWWWW mmm");
    // Inserted in the middle, so a search that looks only at the ends or at a sample of the titles
    // would miss it.
    form->player().Playlist->Insert(1234, QStringLiteral("/x/w.wav"), widest);
    form->RefreshList();
    EXPECT_EQ(form->ListBox->property("HorizontalExtent").toInt(),
              form->ListBox->fontMetrics().horizontalAdvance(widest) + 4);
    // 3000 numbered titles and the inserted one.
    EXPECT_EQ(lines().size(), 3001);
}

}  // namespace

// Quitting while an add action runs (its search, or one of its dialogs)
// gives the action up: nothing is added, nothing plays, the dialog goes.
struct QuitWay {
    const char* name;
    // Gets the form when it is called, so one table of ways serves both tests.
    std::function<void(TForm1&)> quit;
};

void PrintTo(const QuitWay& c, std::ostream* os)
{
    *os << c.name;
}

class QuitDuringAnAdd : public AddTest, public ::testing::WithParamInterface<QuitWay> {};

// Quits from inside the running search, while WMDropFiles is still on the stack. The form must
// therefore outlive the call and wind the action up by itself.
TEST_P(QuitDuringAnAdd, DropSearchAddsAndPlaysNothing)
{
    // An entry from before the drop, so the test can tell giving up the new files from clearing
    // the list.
    form->player().AddFiles({wav("playing.wav", 5.0)});
    wav("big/1.wav");
    wav("big/2.wav");
    wav("big/sub/3.wav");
    int quitRequests = 0;
    // Counted, not just noted, because the request must go out exactly once, whichever way was
    // used and however the search ends.
    QObject::connect(form.get(), &TForm1::QuitRequested, [&quitRequests] { ++quitRequests; });
    whenSearching([this] { GetParam().quit(*form); });
    form->WMDropFiles({folderPath("big")});
    EXPECT_EQ(titles(), QStringList({"playing"}));
    EXPECT_EQ(form->player().State, TAudioEngine::kStateStopped);
    EXPECT_TRUE(form->Quitting());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(quitRequests, 1);
    EXPECT_FALSE(form->Timer_Next->isActive()) << "a tick could go on to the next track";
    // Nothing started afterwards plays either.
    form->btnPlayClick();
    form->btnNextClick();
    EXPECT_EQ(form->player().State, TAudioEngine::kStateStopped);
}

// The callback chooses a file but never closes the dialog, so it is the quitting that has to end
// it. If that failed, the click below would not return.
TEST_P(QuitDuringAnAdd, OpenDialogEndsAndAddsNothing)
{
    const QString chosen = wav("Music/01.wav");
    whenModal<QFileDialog>([this, chosen](QFileDialog& d) {
        d.selectFile(chosen);
        GetParam().quit(*form);
    });
    form->btnOpenMouseUp(Qt::RightButton);
    EXPECT_TRUE(titles().isEmpty());
    // No modal widget may be left over, as it would keep the program's windows blocked.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(form->Quitting());
}

// The menu item, the window's close box and the direct call must all lead to the same end.
INSTANTIATE_TEST_SUITE_P(Ways, QuitDuringAnAdd,
                         ::testing::Values(QuitWay{"Menu", [](TForm1& f) { f.pmSyuryo->trigger(); }},
                                           QuitWay{"CloseBox", [](TForm1& f) { f.close(); }},
                                           QuitWay{"Direct", [](TForm1& f) { f.Quit(); }}),
                         [](const auto& info) { return std::string(info.param.name); });
