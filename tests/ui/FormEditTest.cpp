// Editing the playlist from its panel: double-click, up, down, delete,
// rename through the small dialog, clear and save, the list and the list
// box changing together.

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <malloc.h>

#include "PlaylistPanelFixture.h"
#include "base/ProfileFile.h"
#include "ui/ShownText.h"
#include "ui/SpeedButton.h"
#include "ui/WordDlg.h"

namespace {

// Drives playlist edits through keys, buttons, handlers and modal dialogs in a real offscreen
// window, and checks that the player's titles and files stay in step with the lines of the list
// box. Each test starts from three entries, A, B and C, with no line selected, and works on the
// form and the temporary folder it inherits. A modal dialog holds up the call that opens it, so
// its answer is registered with whenModal before that call. Saved playlists go to the temporary
// folder and are read back from disk. Two tables of cases, one for keys and one for typed titles,
// run through the same fixture.
class EditTest : public PanelTest {
protected:
    void SetUp() override
    {
        // Creates the form, so it has to come before anything that uses form.
        shown();
        form->player().AddFiles({wav("A.wav", 3), wav("B.wav", 3), wav("C.wav", 3)});
        // The files went straight to the player, past the panel, so the list box has to be filled
        // from it by hand.
        form->RefreshList();
    }
    void expectListMatchesPlaylist()
    {
        EXPECT_EQ(lines(), titles());
        // Compares titles with file base names, so it holds only while no entry has been renamed.
        // Tests that rename compare lines and titles directly.
        for (int i = 0; i < titles().size(); ++i)
            EXPECT_EQ(QFileInfo(files()[i]).completeBaseName(), titles()[i]) << "entry " << i << " keeps its file";
    }
    // Renames the selected entry: the dialog gets text typed and key pressed.
    void rename(const QString& typed, Qt::Key key = Qt::Key_Return)
    {
        // Registered before the click, because click() returns only after the dialog has closed.
        // Both values are captured by copy, so the callback does not depend on the arguments
        // staying alive.
        whenModal<TwordDlg>([typed, key](TwordDlg& d) {
            d.edName->setText(typed);
            QTest::keyClick(d.edName, key);
        });
        form->btnNamhen->click();
    }
};

// Up, down and delete with one line or none selected.
struct EditCase {
    const char* name;
    // Row to select before the key, or -1 to press it with nothing selected.
    int selected;
    // An upper-case letter has the same value as its Qt key code ('U' is Qt::Key_U), so the test
    // can cast it directly.
    char key;  // 'U', 'D' or 'Q'
    QStringList order;
    // A moved entry keeps the selection. After a delete the line above is selected: 2 gives 1, 1
    // gives 0, and 0 leaves -1, no selection.
    int selectedAfter;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditKeys : public EditTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditKeys, ChangeListAndListBoxTogether)
{
    // For -1 nothing is called, which relies on SetUp leaving the list without a selection.
    if (GetParam().selected >= 0)
        select(GetParam().selected);
    QTest::keyClick(form->ListBox, Qt::Key(GetParam().key));
    EXPECT_EQ(titles(), GetParam().order);
    EXPECT_EQ(selected(), GetParam().selectedAfter);
    expectListMatchesPlaylist();
}

// The last argument turns each name into part of the test name, so names have to be unique and
// hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, EditKeys,
                         ::testing::Values(EditCase{"UpMiddle", 1, 'U', {"B", "A", "C"}, 0},
                                           EditCase{"DownMiddle", 1, 'D', {"A", "C", "B"}, 2},
                                           EditCase{"UpFirst", 0, 'U', {"A", "B", "C"}, 0},
                                           EditCase{"DownLast", 2, 'D', {"A", "B", "C"}, 2},
                                           EditCase{"UpNone", -1, 'U', {"A", "B", "C"}, -1},
                                           EditCase{"DownNone", -1, 'D', {"A", "B", "C"}, -1},
                                           EditCase{"DeleteFirst", 0, 'Q', {"B", "C"}, -1},
                                           EditCase{"DeleteMiddle", 1, 'Q', {"A", "C"}, 0},
                                           EditCase{"DeleteLast", 2, 'Q', {"A", "B"}, 1},
                                           EditCase{"DeleteNone", -1, 'Q', {"A", "B", "C"}, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditTest, ButtonsDoWhatTheirKeysDo)
{
    // Selected only once: the selection follows C from row 2 to 1 and back to 2, so the delete
    // removes C and leaves row 1 selected.
    select(2);
    form->btnUp->click();
    EXPECT_EQ(titles(), QStringList({"A", "C", "B"}));
    form->btnDown->click();
    EXPECT_EQ(titles(), QStringList({"A", "B", "C"}));
    form->btnDelete->click();
    EXPECT_EQ(titles(), QStringList({"A", "B"}));
    EXPECT_EQ(selected(), 1);
    expectListMatchesPlaylist();
}

TEST_F(EditTest, MovedEntryLosesItsLength)
{
    // Set by hand to a value other than "0", so the "0" found after the move can only come from
    // the move itself.
    form->player().Playlist->Lengths[1] = QStringLiteral("180");
    select(1);
    form->btnUpClick();
    EXPECT_EQ(form->player().Playlist->Lengths[0], QStringLiteral("0"));
}

TEST_F(EditTest, MovingThePlayingEntryDownPlaysItAgainNext)
{
    form->player().PlayTrack(1);
    select(1);
    form->btnDownClick();
    // B now sits at 2 while CurrentIndex still says 1, the place C moved into. The next step from
    // 1 therefore reaches B a second time.
    EXPECT_EQ(form->player().CurrentIndex, 1);
    form->player().PlayNext();
    EXPECT_EQ(form->player().CurrentIndex, 2);
    EXPECT_TRUE(form->player().GetTrackFile(2).endsWith(QStringLiteral("B.wav")));
}

TEST_F(EditTest, DeletingThePlayingEntryLetsItPlayOn)
{
    form->player().PlayTrack(1);
    render(200);
    select(1);
    form->btnDeleteClick();
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
    render(200);
    // 200 ms were rendered before the delete and 200 ms after it. Playback that started again
    // would stand near 200, so more than 300 shows it went on, with some slack.
    EXPECT_GT(form->player().GetPosition(), 300);
    form->player().PlayNext();  // skips C, which took B's place
    // CurrentIndex was still 1 with two entries left, so the next step runs past the end and wraps
    // to 0.
    EXPECT_EQ(form->player().CurrentIndex, 0);
    EXPECT_EQ(form->player().GetTrackTitle(0), QStringLiteral("A"));
}

TEST_F(EditTest, DoubleClickPlaysTheClickedEntry)
{
    // Stopped first, so that finding it active at the end proves the double-click started it.
    form->Timer_Next->stop();
    const QRect line = form->ListBox->visualRect(form->ListBox->model()->index(2, 0));
    // visualRect gives viewport coordinates, so the clicks go to the viewport and not to the list
    // box itself.
    QTest::mouseClick(form->ListBox->viewport(), Qt::LeftButton, {}, line.center());
    QTest::mouseDClick(form->ListBox->viewport(), Qt::LeftButton, {}, line.center());
    EXPECT_EQ(form->player().CurrentIndex, 2);
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
    EXPECT_TRUE(form->Timer_Next->isActive());
}

TEST_F(EditTest, ClickBesideAShortTitleStillPicksItsLine)
{
    const QRect line = form->ListBox->visualRect(form->ListBox->model()->index(1, 0));
    // Three pixels from the right edge lies well past a one-letter title; only the height comes
    // from the line.
    QTest::mouseClick(form->ListBox->viewport(), Qt::LeftButton, {},
                      QPoint(form->ListBox->viewport()->width() - 3, line.center().y()));
    EXPECT_EQ(selected(), 1);
}

TEST_F(EditTest, DoubleClickHandlerWithoutSelectionPlaysNothing)
{
    // With entry 1 playing, a handler that fell back to the first line would show up as
    // CurrentIndex 0.
    form->player().PlayTrack(1);
    form->ListBox->clearSelection();
    form->ListBoxDblClick();
    EXPECT_EQ(form->player().CurrentIndex, 1);
}

TEST_F(EditTest, RenameDialogShowsTheOldTitleAndReplacesIt)
{
    select(1);
    // Filled inside the callback and checked afterwards, since the dialog can be inspected only
    // while the click is still running.
    QSize size;
    QString caption, label, hint, selectedText;
    whenModal<TwordDlg>([&](TwordDlg& d) {
        size = d.size();
        caption = d.windowTitle();
        label = d.Label1->text();
        hint = d.Label1->toolTip();
        selectedText = d.edName->selectedText();
        // keyClicks types into the field without clearing it. "B" disappears only because the
        // whole title is selected; otherwise the result would hold both texts.
        QTest::keyClicks(d.edName, QStringLiteral("Intro"));
        QTest::keyClick(d.edName, Qt::Key_Return);
    });
    form->btnNamhen->click();
    EXPECT_EQ(size, QSize(592, 93));
    EXPECT_EQ(caption, QStringLiteral("プレイリストで選択した名前の変更"));
    EXPECT_EQ(label, QStringLiteral("B"));
    EXPECT_EQ(hint, QStringLiteral("B"));
    EXPECT_EQ(selectedText, QStringLiteral("B")) << "typing replaces the old name";
    EXPECT_EQ(titles(), QStringList({"A", "Intro", "C"}));
    EXPECT_EQ(lines(), titles());
    EXPECT_TRUE(files()[1].endsWith(QStringLiteral("B.wav")));
    // A finished rename leaves no line selected, so a test that goes on editing has to select
    // again.
    EXPECT_EQ(selected(), -1);
}

TEST_F(EditTest, RenamedEntryKeepsItsTitleWhenMovedAndSaved)
{
    select(1);
    rename(QStringLiteral("Intro"));
    // The rename dropped the selection, and the move needs one.
    select(1);
    form->btnUpClick();
    EXPECT_EQ(titles(), QStringList({"Intro", "A", "C"}));
    const QString pls = QString::fromStdString(dir.file("saved.pls"));
    form->player().SavePlaylist(pls);
    const ProfileFile saved(pls);
    // Keys in the saved file count from 1, so playlist index 0 is read as Title1.
    EXPECT_EQ(saved.readString(QStringLiteral("playlist"), QStringLiteral("Title1"), QString()),
              QStringLiteral("Intro"));
}

struct RenameCase {
    const char* name;
    const char* typed;
    Qt::Key key;
    // Title expected afterwards. It differs from the typed text only where the dialog is cancelled
    // and "B" stays.
    const char* title;
};

void PrintTo(const RenameCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenameTo : public EditTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameTo, StoresTheTextAsTyped)
{
    select(1);
    rename(QString::fromUtf8(GetParam().typed), GetParam().key);
    EXPECT_EQ(form->player().GetTrackTitle(1), QString::fromUtf8(GetParam().title));
    EXPECT_EQ(lines()[1], QString::fromUtf8(GetParam().title));
}

// An empty title is accepted and outer blanks are not trimmed. Both Return and the keypad's Enter
// accept the dialog, while Escape drops the typed text.
INSTANTIATE_TEST_SUITE_P(Texts, RenameTo,
                         ::testing::Values(RenameCase{"Empty", "", Qt::Key_Return, ""},
                                           RenameCase{"Blanks", "  two  ", Qt::Key_Return, "  two  "},
                                           RenameCase{"DotAndColon", "Mr. Jones: live", Qt::Key_Enter,
                                                      "Mr. Jones: live"},
                                           RenameCase{"EscapeCancels", "ignored", Qt::Key_Escape, "B"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditTest, TitleWithDotSurvivesSavingAndLoading)
{
    select(0);
    // A title cut at its last dot, as a file name loses its extension, would come back as "Mr".
    rename(QStringLiteral("Mr. Jones"));
    const QString pls = QString::fromStdString(dir.file("jones.pls"));
    form->player().SavePlaylist(pls);
    // Empties the list first, so the first line checked below can only come from the loaded
    // playlist.
    form->btnClearClick();
    form->player().AddFiles({pls});
    form->RefreshList();
    EXPECT_EQ(lines().first(), QStringLiteral("Mr. Jones"));
}

// A title too long to show is offered cut short; accepted as offered it
// stays whole, typed over it is replaced.
TEST_F(EditTest, LongTitleOfferedCutShortStaysWholeUnlessTyped)
{
    const QString whole(kMaxShownLength * 100, QLatin1Char('t'));
    // Read before the delete, because index 1 names C's file afterwards.
    const QString file = files()[1];
    form->player().DeleteTrack(1);
    // Puts the long title into the player directly, without the dialog that would offer it
    // shortened.
    form->player().InsertTrack(1, file, whole);
    form->RefreshList();
    select(1);
    QString offered;
    whenModal<TwordDlg>([&](TwordDlg& d) {
        offered = d.edName->text();
        QTest::keyClick(d.edName, Qt::Key_Return);
    });
    form->btnNamhenClick();
    EXPECT_LE(offered.size(), kMaxShownLength);
    // The dialog held only the cut text, so accepting it unchanged must not write that text back
    // over the full title.
    EXPECT_EQ(form->player().GetTrackTitle(1), whole);
    EXPECT_EQ(form->player().GetTrackFile(1), file);

    select(1);
    rename(QStringLiteral("Short"));
    EXPECT_EQ(form->player().GetTrackTitle(1), QStringLiteral("Short"));
}

TEST_F(EditTest, RenameWithoutSelectionOpensNoDialog)
{
    // Without the selection check the call would open a modal dialog and wait in it.
    EXPECT_FALSE(opensModal([&] { form->btnNamhenClick(); }));
}

TEST_F(EditTest, ClearStopsAndEmptiesBothAndSavesNoEntries)
{
    form->player().PlayTrack(0);
    form->btnClear->click();
    EXPECT_EQ(form->player().State, TAudioEngine::kStateStopped);
    EXPECT_EQ(form->player().GetCount(), 0);
    EXPECT_TRUE(lines().isEmpty());
    const QString pls = QString::fromStdString(dir.file("empty.pls"));
    form->player().SavePlaylist(pls);
    const ProfileFile saved(pls);
    // The default is a null string, so a file without this key fails the check. An empty playlist
    // still has to write its count.
    EXPECT_EQ(saved.readString(QStringLiteral("playlist"), QStringLiteral("NumberOfEntries"), QString()),
              QStringLiteral("0"));
}

TEST_F(EditTest, SaveDialogAddsTheExtensionAndWritesTheList)
{
    QString caption;
    QStringList filters;
    QStringList shown;
    whenModal<QFileDialog>([&](QFileDialog& d) {
        caption = d.windowTitle();
        filters = d.nameFilters();
        shown = comboTexts(d);
        // Points the dialog at the temporary folder, so the typed bare name is saved there.
        d.setDirectory(QString::fromStdString(dir.path().string()));
        // fileNameEdit is the object name of the name field in Qt's own file dialog; a native
        // dialog would have no such child.
        d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("mylist"));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog&>(d).accept();
    });
    form->btnSave->click();
    EXPECT_EQ(caption, QStringLiteral("プレイリストを保存する"));
    // Name filters may match by case, so the bracketed pattern also lets in names such as
    // LIST.PLS. The filter box shows the text without it.
    EXPECT_EQ(filters, QStringList({"PLS file (*.pls) (*.[pP][lL][sS])"}));
    EXPECT_EQ(shown, QStringList({"PLS file (*.pls)"}));
    const ProfileFile saved(QString::fromStdString(dir.file("mylist.pls")));
    EXPECT_EQ(saved.readString(QStringLiteral("playlist"), QStringLiteral("NumberOfEntries"), QString()),
              QStringLiteral("3"));
    EXPECT_EQ(saved.readString(QStringLiteral("playlist"), QStringLiteral("Title3"), QString()), QStringLiteral("C"));
}

TEST_F(EditTest, SaveOverAnExistingFileAsksFirst)
{
    const std::string path = dir.file("old.pls");
    testing_support::writeFile(path, "[playlist]\nNumberOfEntries=0\n");
    bool asked = false;
    whenModal<QFileDialog>([&](QFileDialog& d) {
        d.setDirectory(QString::fromStdString(dir.path().string()));
        d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("old.pls"));
        // The question appears inside accept() below, so its answer has to be registered first,
        // from within the outer callback.
        whenModal<QMessageBox>([&](QMessageBox& box) {
            asked = true;
            box.reject();
        });
        static_cast<QDialog&>(d).accept();
        // Declining to overwrite can leave the file dialog open, and btnSaveClick would then never
        // return.
        if (d.isVisible())
            d.reject();
    });
    form->btnSaveClick();
    EXPECT_TRUE(asked);
    // Compares the whole text, so even a rewrite with the same number of entries would be noticed.
    EXPECT_EQ(testing_support::readFile(path), "[playlist]\nNumberOfEntries=0\n");
}

TEST_F(EditTest, CancelledSaveWritesNothing)
{
    whenModal<QFileDialog>([](QFileDialog& d) { d.reject(); });
    form->btnSaveClick();
    EXPECT_FALSE(std::filesystem::exists(dir.file("mylist.pls")));
}

// Over a long day the dialogs are opened and closed hundreds of times; each
// time may not keep memory of its own (a new dialog each time left its
// icons in the pixmap cache, some kilobytes every time).
TEST_F(EditTest, DialogsOpenedAgainAndAgainKeepNoMoreMemory)
{
    const auto openAndCancel = [&](int times) {
        for (int i = 0; i < times; ++i) {
            whenModal<QFileDialog>([](QFileDialog& d) {
                d.grab();  // drawn, as a user sees it
                d.reject();
            });
            if (i % 2 == 0)
                form->btnOpenMouseUp(Qt::LeftButton);
            else
                form->btnSaveClick();
        }
    };
    // The first rounds fill caches that stay for good, so they run before the first measurement.
    openAndCancel(10);
    // uordblks counts the bytes currently handed out by malloc. Converted to signed, so a drop
    // gives a negative growth and passes.
    const auto before = int64_t(mallinfo2().uordblks);
    openAndCancel(40);
    const int64_t grown = int64_t(mallinfo2().uordblks) - before;
    // 150 kB over 40 dialogs allows 3840 bytes each, room for noise but not for some kilobytes
    // kept every time.
    EXPECT_LT(grown, 150 * 1024) << "40 dialogs opened and cancelled kept " << grown / 1024 << " kB more in use";
}

}  // namespace
