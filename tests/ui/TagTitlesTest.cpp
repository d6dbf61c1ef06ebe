// Titles from tags in the window: with the choice on, the list and the
// strip show "Artist - Title" and the list the length, arriving after the
// entries; off, the window is the described one and reads no list tags.

#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>

#include "PlaylistPanelFixture.h"
#include "base/ProfileFile.h"
#include "playlist/TagShelf.h"
#include "ui/SpeedButton.h"
#include "ui/WordDlg.h"

namespace {

// Three entries cover the kinds of tag: artist and title, title alone, and none. Their lengths of
// 3, 3 and 2 seconds let the length column be checked too.
class TagTitles : public PanelTest {
protected:
    void SetUp() override
    {
        shown();
        // Makes a 3 second tone and overwrites an older file; the tags and the output path are
        // added for each file. A command that fails ends the setup, so ffmpeg has to be installed.
        const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=d=3 ";
        tagged = QString::fromStdString(dir.file("a.mp3"));
        titleOnly = QString::fromStdString(dir.file("b.ogg"));
        ASSERT_EQ(std::system((ffmpeg + "-metadata title='Song A' -metadata artist='Artist A' " + tagged.toStdString()
                               + " >/dev/null 2>&1")
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system((ffmpeg + "-metadata title='Song B' " + titleOnly.toStdString() + " >/dev/null 2>&1").c_str()),
                  0);
        untagged = wav("c.wav", 2);
    }

    // Changes one field in a copy of the current options, so the others stay as they were.
    void setTagTitles(bool on)
    {
        PlayerOptions options = form->Options();
        options.tagTitles = on;
        form->SetOptions(options);
    }
    void add()
    {
        form->RestartTimers();
        form->player().AddFiles({tagged, titleOnly, untagged});
        form->RefreshList();
    }
    // Tags arrive through the event loop.
    bool waitForTags()
    {
        // Without the first turn of the event loop nothing would be pending yet and the wait would
        // end at once. The last turn lets through what was queued as the count reached zero. After
        // 10 s it gives up and returns false.
        QElapsedTimer t;
        t.start();
        QApplication::processEvents();  // the list is handed over at the next turn
        while (form->tagShelf().Pending() > 0 && t.elapsed() < 10000)
            QTest::qWait(10);
        QApplication::processEvents();
        return form->tagShelf().Pending() == 0;
    }
    // Gives an empty string when the model has no length for the row.
    QString length(int row) const
    {
        return form->ListBox->model()->index(row, 0).data(TPlaylistModel::LengthRole).toString();
    }
    // The hint is renewed by the status tick, so the tick is run by hand before reading it.
    QString strip()
    {
        form->Timer_StatTimer();
        return form->Panel_Stat->toolTip();
    }
    QString savePls()
    {
        // The handler is set up before the click, because the click does not return until the
        // dialog closes. The name field is found by the object name it has in Qt's own file
        // dialog.
        whenModal<QFileDialog>([&](QFileDialog& d) {
            d.setDirectory(QString::fromStdString(dir.path().string()));
            d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("saved"));
            // QFileDialog keeps accept protected, but it is public in QDialog, and the virtual
            // call still reaches the file dialog's version.
            static_cast<QDialog&>(d).accept();
        });
        form->btnSave->click();
        return QString::fromStdString(dir.file("saved.pls"));
    }

    QString tagged;
    QString titleOnly;
    QString untagged;
};

TEST_F(TagTitles, OnTheListAndTheStripShowArtistDashTitleAndTheLength)
{
    setTagTitles(true);
    add();
    // The entries are there at once, with the described titles.
    EXPECT_EQ(titles(), (QStringList{"a", "b", "c"}));
    ASSERT_TRUE(waitForTags());
    // The second file has a title tag but no artist, and its row keeps the entry's own title.
    EXPECT_EQ(lines(), (QStringList{"Artist A - Song A", "b", "c"}));
    EXPECT_EQ(length(0), QStringLiteral("0:03"));
    EXPECT_EQ(length(2), QStringLiteral("0:02"));
    EXPECT_EQ(titles(), (QStringList{"a", "b", "c"}));  // the list itself keeps them
    EXPECT_EQ(strip(), QStringLiteral("Artist A - Song A"));

    // Turned off, the window is the described one again.
    setTagTitles(false);
    // No wait is needed here: the rows, the lengths and the strip go back as soon as the choice is
    // off.
    EXPECT_EQ(lines(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(length(0), QString());
    EXPECT_EQ(strip(), QStringLiteral("a"));
}

TEST_F(TagTitles, OffTheWindowShowsTheDescribedTitlesAndReadsNoListTags)
{
    add();
    // Gives a hand-over of the list its turn; without it, nothing pending would prove little.
    QApplication::processEvents();
    EXPECT_EQ(form->tagShelf().Pending(), 0);
    EXPECT_EQ(form->tagShelf().Find(titleOnly), nullptr);
    EXPECT_EQ(lines(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(length(0), QString());
    EXPECT_EQ(strip(), QStringLiteral("a"));
}

TEST_F(TagTitles, ARenamedEntryKeepsItsNameOverItsTags)
{
    setTagTitles(true);
    add();
    select(0);
    // The name is given while the tags are still on their way, so their later arrival must not
    // replace it in the list.
    whenModal<TwordDlg>([](TwordDlg& d) {
        d.edName->setText(QStringLiteral("My Name"));
        QTest::keyClick(d.edName, Qt::Key_Return);
    });
    form->btnNamhen->click();  // before the tags arrive
    ASSERT_TRUE(waitForTags());
    EXPECT_EQ(lines(), (QStringList{"My Name", "b", "c"}));
    EXPECT_EQ(strip(), QStringLiteral("Artist A - Song A"));  // the strip shows the file, as described
}

TEST_F(TagTitles, ARenameLeftAsOfferedKeepsTheTags)
{
    setTagTitles(true);
    add();
    ASSERT_TRUE(waitForTags());
    select(0);
    QString offered;
    // The dialog offers the title as shown, not the entry's own. Accepting it untouched must not
    // store it as a new name, so the entry is still called "a" afterwards.
    whenModal<TwordDlg>([&](TwordDlg& d) {
        offered = d.edName->text();
        QTest::keyClick(d.edName, Qt::Key_Return);
    });
    form->btnNamhen->click();
    EXPECT_EQ(offered, QStringLiteral("Artist A - Song A"));
    EXPECT_EQ(lines().at(0), QStringLiteral("Artist A - Song A"));
    EXPECT_EQ(titles().at(0), QStringLiteral("a"));
}

TEST_F(TagTitles, ASavedPlaylistCarriesTheShownTitlesAndLengths)
{
    setTagTitles(true);
    add();
    ASSERT_TRUE(waitForTags());
    // The file is read only after savePls returns, when the dialog has closed. Its keys count from
    // 1, so Title1 is row 0.
    const ProfileFile saved(savePls());
    const auto value = [&](const char* key) {
        // The fallback "?" tells a key that is absent from one that is empty.
        return saved.readString(QStringLiteral("playlist"), QLatin1String(key), QStringLiteral("?"));
    };
    EXPECT_EQ(value("Title1"), QStringLiteral("Artist A - Song A"));
    EXPECT_EQ(value("Length1"), QStringLiteral("3"));
    EXPECT_EQ(value("Title2"), QStringLiteral("b"));
    EXPECT_EQ(value("Length3"), QStringLiteral("2"));
    // The tag lengths go into the saved file only; the playlist in memory keeps its zeros.
    EXPECT_EQ(form->player().Playlist->Lengths, (QStringList{"0", "0", "0"}));
}

TEST_F(TagTitles, DeletedAndClearedEntriesLeaveNothingBehind)
{
    setTagTitles(true);
    add();
    // The entry is deleted before the event loop has been run for its tags, so neither a queued
    // request nor a late answer may leave it on the shelf. Finding the untagged file afterwards
    // shows that the others were still read.
    select(1);
    form->btnDelete->click();
    ASSERT_TRUE(waitForTags());
    EXPECT_EQ(form->tagShelf().Find(titleOnly), nullptr);
    EXPECT_NE(form->tagShelf().Find(untagged), nullptr);
    // Clearing takes effect at once: the shelf is checked without another turn of the event loop.
    form->btnClear->click();
    EXPECT_EQ(form->tagShelf().Pending(), 0);
    EXPECT_EQ(form->tagShelf().Find(untagged), nullptr);
}

}  // namespace
