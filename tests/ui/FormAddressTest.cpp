// Addresses by hand: typed into the dialog of "アドレスを開く…", pasted
// onto the window or the "Drop URL" panel. They join as the same links
// dropped would; other schemes and huge texts are refused with a word in
// the state panel's hint. With the panel's option off, a click or a paste
// there does what it always did: nothing.

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "PlaylistPanelFixture.h"
#include "ui/AddressDlg.h"
#include "ui/DroppedNames.h"

namespace {

// All three point at the loopback address, so a test that starts playing one sends nothing beyond
// this machine.
const QString kLive = QStringLiteral("http://127.0.0.1:9/live.mp3");
const QString kSecure = QStringLiteral("https://127.0.0.1:9/a.ogg");
const QString kFtp = QStringLiteral("ftp://127.0.0.1:9/b.mp3");

// The two song getters are public because the lambdas of TypedCase run outside the class and get
// only a const reference to the fixture.
class AddressTest : public PanelTest {
public:
    QString songPath() const { return song; }
    // Full encoding turns the space in "typed song.wav" into %20, so a test that expects
    // songPath() back also checks that the address is decoded.
    QString songAddress() const { return fileUrl(song).toString(QUrl::FullyEncoded); }

protected:
    void SetUp() override
    {
        shown();
        song = wav("typed song.wav");
    }

    // Types text into the dialog the menu item opens and presses OK; false
    // when no dialog came.
    bool typed(const QString& text)
    {
        // The handler is set up before the trigger, and seen is read as soon as the trigger
        // returns, so the dialog has to open and close within that call for the result to be true.
        bool seen = false;
        whenModal<TAddressDlg>([&seen, text](TAddressDlg& dialog) {
            seen = true;
            dialog.edAddress->setPlainText(text);
            dialog.OKBtn->click();
        });
        form->pmOpenAddress->trigger();
        return seen;
    }

    QString hint() const { return form->Panel_Stat->toolTip(); }

    void chooseUrlPanel()
    {
        // Goes through the menu item, as a user would, and then checks that the option really
        // changed. ASSERT_TRUE needs a function returning void.
        form->pmUrlPanel->trigger();
        ASSERT_TRUE(form->Options().urlPanel);
    }

    QString song;
};

struct TypedCase {
    const char* name;
    // Both values are functions because the parameters are built before a fixture exists, while
    // the song's path is known only after SetUp has written the file.
    std::function<QString(const AddressTest&)> text;
    std::function<QStringList(const AddressTest&)> added;
    const char* hintSays;  // "" when the hint says nothing of it
};

// GoogleTest finds this overload by argument lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const TypedCase& c, std::ostream* os)
{
    *os << c.name;
}

class TypedAddress : public AddressTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedAddress, JoinsAsADroppedLinkWould)
{
    ASSERT_TRUE(typed(GetParam().text(*this)));
    EXPECT_EQ(files(), GetParam().added(*this));
    const QString says = QString::fromUtf8(GetParam().hintSays);
    // An empty hintSays does not ask for an empty hint; it only rules out the two refusal phrases,
    // so other words may stand there.
    if (says.isEmpty()) {
        EXPECT_FALSE(hint().contains(QStringLiteral("追加しませんでした"))) << hint().toStdString();
        EXPECT_FALSE(hint().contains(QStringLiteral("アドレスがありません"))) << hint().toStdString();
    } else {
        EXPECT_TRUE(hint().contains(says)) << hint().toStdString();
    }
    // Cases whose text is refused leave the list empty and have no first entry to check.
    if (!files().isEmpty()) {
        EXPECT_EQ(form->player().CurrentIndex, 0) << "the first added plays";
    }
}

// Returns a text of exactly size characters: as many whole lines as fit, then spaces. With a line
// of 26 characters and size 70000, 2692 lines make 69992 characters and 8 spaces follow. The line
// must not be empty, or the loop would never end.
QString repeatedTo(const QString& line, qsizetype size)
{
    QString text;
    while (text.size() + line.size() <= size)
        text += line;
    return text + QString(size - text.size(), QLatin1Char(' '));
}

// The two size cases sit on either side of the limit. A text of exactly kAddressTextLimit
// characters is refused whole although its lines are good addresses; spaces followed by the 27
// characters of kLive, one character short of the limit in total, still add kLive. The last lambda
// supplies the test names, which must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Texts, TypedAddress,
    ::testing::Values(
        TypedCase{"Http", [](auto&) { return kLive; }, [](auto&) { return QStringList{kLive}; }, ""},
        TypedCase{"HttpsTrimmed", [](auto&) { return QStringLiteral("  \t") + kSecure + QStringLiteral("  "); },
                  [](auto&) { return QStringList{kSecure}; }, ""},
        TypedCase{"Ftp", [](auto&) { return kFtp; }, [](auto&) { return QStringList{kFtp}; }, ""},
        TypedCase{"FileAddress", [](const AddressTest& t) { return t.songAddress(); },
                  [](const AddressTest& t) { return QStringList{t.songPath()}; }, ""},
        TypedCase{"SeveralLines",
                  [](const AddressTest& t) {
                      // Mixes a CRLF ending, a blank line, leading spaces and a last line without
                      // an ending. The three entries must keep the order of the text, with the
                      // file address turned into a path.
                      return kFtp + QStringLiteral("\r\n\n  ") + t.songAddress() + QStringLiteral("\n") + kLive;
                  },
                  [](const AddressTest& t) { return QStringList{kFtp, t.songPath(), kLive}; }, ""},
        TypedCase{"ForeignSchemes",
                  [](auto&) {
                      // The last line has a scheme that is accepted elsewhere, but it names
                      // another host, so it is refused like the rest.
                      return QStringLiteral("javascript:alert(1)\ndata:audio/mpeg;base64,AAAA\n"
                                            "smb://host/share/a.mp3\nmailto:x@y\nfile://elsewhere/a.wav");
                  },
                  [](auto&) { return QStringList{}; }, "追加できるアドレスがありません"},
        TypedCase{"PlainWords", [](auto&) { return QStringLiteral("just some words"); },
                  [](auto&) { return QStringList{}; }, "追加できるアドレスがありません"},
        TypedCase{"ForeignAmongGood", [](auto&) { return QStringLiteral("smb://host/a.mp3\n") + kLive; },
                  [](auto&) { return QStringList{kLive}; }, "1 行はアドレスとして読めない"},
        TypedCase{"SixtyFourKilobytes",
                  [](auto&) { return repeatedTo(kLive + QLatin1Char('\n'), kAddressTextLimit); },
                  [](auto&) { return QStringList{}; }, "長すぎる"},
        TypedCase{"JustUnderSixtyFourKilobytes",
                  [](auto&) { return QString(kAddressTextLimit - 1 - kLive.size(), QLatin1Char(' ')) + kLive; },
                  [](auto&) { return QStringList{kLive}; }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddressTest, CancelAddsNothing)
{
    // The text is a good address, so an empty list afterwards is due to the button and not to the
    // text.
    whenModal<TAddressDlg>([](TAddressDlg& dialog) {
        dialog.edAddress->setPlainText(kLive);
        dialog.CancelBtn->click();
    });
    form->pmOpenAddress->trigger();
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(AddressTest, EnterAcceptsAndShiftEnterStartsALine)
{
    whenModal<TAddressDlg>([](TAddressDlg& dialog) {
        // The result tells both keys apart: had Shift+Return accepted, only kLive would be added;
        // had it done nothing, the two addresses would run together on one line.
        QTest::keyClicks(dialog.edAddress, kLive);
        QTest::keyClick(dialog.edAddress, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(dialog.edAddress, kFtp);
        QTest::keyClick(dialog.edAddress, Qt::Key_Return);
    });
    form->pmOpenAddress->trigger();
    EXPECT_EQ(files(), QStringList({kLive, kFtp}));
}

// The described panel has no handler of its own, and the window no paste.
TEST_F(AddressTest, WithoutTheOptionPanelAndPasteDoNothing)
{
    ASSERT_FALSE(form->Options().urlPanel);
    // With a usable address on the clipboard, an empty list cannot be put down to there being
    // nothing to paste.
    QGuiApplication::clipboard()->setText(kLive);
    bool opened = false;
    // Waits for any QDialog, not just TAddressDlg, and rejects it so that an unexpected dialog
    // fails the test instead of blocking it.
    whenModal<QDialog>([&opened](QDialog& dialog) {
        opened = true;
        dialog.reject();
    }, 200);
    QTest::mouseClick(form->pnlUrl, Qt::LeftButton);
    QTest::mouseClick(form->pnlUrl, Qt::MiddleButton);
    QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);
    // Gives a dialog or an add that was only queued by the clicks and the key time to show up
    // before the checks.
    for (int i = 0; i < 300; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(AddressTest, ClickOnDropUrlOpensTheDialog)
{
    chooseUrlPanel();
    bool seen = false;
    whenModal<TAddressDlg>([&seen](TAddressDlg& dialog) {
        seen = true;
        dialog.edAddress->setPlainText(kSecure);
        dialog.OKBtn->click();
    });
    QTest::mouseClick(form->pnlUrl, Qt::LeftButton);
    // The dialog may open from the event loop after the click has returned, so events run until
    // the handler has seen it, for 1000 rounds at most.
    for (int i = 0; i < 1000 && !seen; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(seen);
    EXPECT_EQ(files(), QStringList{kSecure});
}

// What the clipboard holds, as a URL list or as text, added by a paste.
enum class Way { CtrlVOnTheWindow, ShiftInsertOnTheList, MiddleClickOnDropUrl };

// The names become part of the test names. The switch has no default, so a compiler can warn when
// a new Way is left out; the final return covers values outside the enum.
std::string wayName(Way way)
{
    switch (way) {
    case Way::CtrlVOnTheWindow:
        return "CtrlVOnTheWindow";
    case Way::ShiftInsertOnTheList:
        return "ShiftInsertOnTheList";
    case Way::MiddleClickOnDropUrl:
        return "MiddleClickOnDropUrl";
    }
    return {};
}

class Paste : public AddressTest, public ::testing::WithParamInterface<Way> {
protected:
    void paste()
    {
        switch (GetParam()) {
        case Way::CtrlVOnTheWindow:
            QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);
            break;
        case Way::ShiftInsertOnTheList:
            // The key goes to the list itself, not to the window, so the shortcut is tested with
            // the list as the receiver.
            QTest::keyClick(form->ListBox, Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case Way::MiddleClickOnDropUrl:
            QTest::mouseClick(form->pnlUrl, Qt::MiddleButton);
            break;
        }
        QApplication::processEvents();
    }
};

TEST_P(Paste, AddsWhatTheClipboardNames)
{
    chooseUrlPanel();
    // The clipboard takes ownership of the object in setMimeData, so the test must not delete it.
    auto* urls = new QMimeData;
    // Two of the three addresses are accepted, and the smb one is the single refusal the hint
    // counts.
    urls->setUrls({QUrl(kLive), fileUrl(song), QUrl(QStringLiteral("smb://host/a.mp3"))});
    QGuiApplication::clipboard()->setMimeData(urls);
    paste();
    EXPECT_EQ(files(), QStringList({kLive, song}));
    EXPECT_TRUE(hint().contains(QStringLiteral("1 行はアドレスとして読めない"))) << hint().toStdString();

    QGuiApplication::clipboard()->setText(QStringLiteral(" ") + kFtp + QStringLiteral(" \njavascript:x\n"));
    paste();
    EXPECT_EQ(files(), QStringList({kLive, song, kFtp}));

    // Each full line is a good address, so the unchanged list shows that an overlong text is
    // refused as a whole, not cut at the limit.
    QGuiApplication::clipboard()->setText(repeatedTo(kSecure + QLatin1Char('\n'), 70000));
    paste();
    EXPECT_EQ(files(), QStringList({kLive, song, kFtp})) << "a text of 64 KB or more adds nothing";
    EXPECT_TRUE(hint().contains(QStringLiteral("長すぎる"))) << hint().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, Paste,
                         ::testing::Values(Way::CtrlVOnTheWindow, Way::ShiftInsertOnTheList, Way::MiddleClickOnDropUrl),
                         [](const auto& info) { return wayName(info.param); });

// The bounds of a text, and schemes told in any letter case.
TEST(AddressText, LimitAndSchemes)
{
    // The limit itself is already too long; one character less is the longest text that is read.
    EXPECT_TRUE(AddressesInText(QString(kAddressTextLimit, QLatin1Char(' '))).tooLong);
    EXPECT_FALSE(AddressesInText(QString(kAddressTextLimit - 1, QLatin1Char(' '))).tooLong);
    // Seven lines give five names and two refusals; the line break at the end adds no refusal. The
    // HTTP scheme comes back in lower case, and file addresses come back as plain paths whether
    // written with one slash or three.
    const TypedAddresses read = AddressesInText(
        QStringLiteral("HTTP://127.0.0.1:9/x\ncdda://\ncdda://sr0/2\nFILE:///tmp/a.wav\nfile:/tmp/b.wav\nftp://\n"
                       "file:relative.wav\n"));
    EXPECT_EQ(read.names, QStringList({QStringLiteral("http://127.0.0.1:9/x"), QStringLiteral("cdda://"),
                                       QStringLiteral("cdda://sr0/2"), QStringLiteral("/tmp/a.wav"),
                                       QStringLiteral("/tmp/b.wav")}));
    EXPECT_EQ(read.refused, 2) << "an ftp address without a host, a file address without a whole path";
}

}  // namespace
