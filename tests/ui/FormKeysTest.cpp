// The key table: each of the 46 keys with the focus on a slider, on the
// volume knob and on the list box. A taken key runs its command and never
// reaches the focused control; other keys reach it.

#include <functional>

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QListView>
#include <QMenu>
#include <QSlider>
#include <QTest>

#include "FormFixture.h"
#include "QtPrinters.h"
#include "ui/Knob.h"

namespace {

// Counts the key presses a widget itself receives.
class KeySpy : public QObject {
public:
    // Adds up over all presses of a test; press() does not reset it.
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only KeyPress counts. The ShortcutOverride that Qt may send ahead of a press is left
        // out, so one key stroke counts once.
        if (event->type() == QEvent::KeyPress)
            ++presses;
        // False passes the event on, so the widget still acts on it and watching changes nothing.
        return false;
    }
};

enum class Focus { Slider, Knob, List };

void PrintTo(Focus focus, std::ostream* os)
{
    switch (focus) {
    case Focus::Slider:
        *os << "Slider";
        return;
    case Focus::Knob:
        *os << "Knob";
        return;
    case Focus::List:
        *os << "List";
        return;
    }
    *os << "focus " << int(focus);
}

class KeyFixture : public FormTest {
public:
    // Public, like the two lists below, because the expectations in the key table are plain
    // lambdas and not members of the fixture. Gives -1 when no row is selected.
    int selected() const
    {
        const auto rows = form->ListBox->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    QStringList tracks;
    // Class names of the modal windows, and the name of the menu, that press() found open and
    // closed, in order.
    QStringList opened;

protected:
    // Sets the start values every expectation counts from: four tracks, track 1 playing at 1500
    // ms, row 2 selected, band 2 at 3, volume 60 and pan 40. The playing track and the selected
    // row differ, so a command that uses the wrong one is noticed.
    void SetUp() override
    {
        shown();
        for (int i = 0; i < 4; ++i)
            tracks << track("t" + std::to_string(i) + ".wav", 3.0);
        form->player().AddFiles(tracks);
        form->RefreshList();
        form->player().PlayTrack(1);
        // Half of a 3 second track, which leaves room for a jump of one second either way.
        render(1500);
        // A slider value is the gain with its sign turned round, so 3 means -3 dB. Starting away
        // from 0 lets a reset of this band be seen.
        form->TrackBars[2]->setValue(3);
        form->KnobVol->SetPosition(60);
        form->KnobPan->SetPosition(40);
        select(2);
    }

    void select(int row)
    {
        form->ListBox->selectionModel()->setCurrentIndex(form->ListBox->model()->index(row, 0),
                                                         QItemSelectionModel::ClearAndSelect);
    }
    QWidget* focusTarget(Focus focus) const
    {
        switch (focus) {
        case Focus::Slider:
            // Band 5 has no start value of its own, so its slider stands at 0 before a key moves
            // it.
            return form->TrackBars[5];
        case Focus::Knob:
            return form->KnobVol;
        case Focus::List:
            return form->ListBox;
        }
        return nullptr;
    }

    // Presses the key on the focused control. A modal dialog or menu the
    // command opens is closed again, and noted.
    void press(Focus focus, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = focusTarget(focus);
        target->setFocus();
        target->installEventFilter(&spy);
        // A dialog opened by the key runs its own event loop inside keyClick. This timer fires in
        // that loop and closes the dialog; without it keyClick would not return.
        QTimer closer;
        closer.setInterval(20);
        int looks = 0;
        QObject::connect(&closer, &QTimer::timeout, [this, &looks] {
            ++looks;
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened << modal->metaObject()->className();
                modal->close();
            }
            // A popup menu is not a modal widget, so activeModalWidget does not report it and it
            // is checked separately.
            if (form->PopupMenu2->isVisible()) {
                opened << "PopupMenu2";
                form->PopupMenu2->close();
            }
        });
        closer.start();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        // A menu the key opened returns at once: the closer looks after it.
        const int after = looks;
        // Waits for one more look after keyClick has returned, so a menu still open by then is
        // noted and closed before the caller checks opened.
        EXPECT_TRUE(QTest::qWaitFor([&] { return looks > after; }));
        target->removeEventFilter(&spy);
    }

    KeySpy spy;
};

struct KeyCase {
    int key;   // Qt key
    // Only shown in the failure text; the press itself uses key.
    int code;  // its virtual key code
    // Runs after the press. It gets the fixture for the selection, tracks and opened windows, and
    // the form for the rest.
    std::function<void(KeyFixture&, TForm1&)> expect;
};

// Gives GoogleTest a readable form of the case, which holds a std::function that has no printed
// form of its own.
std::ostream& operator<<(std::ostream& os, const KeyCase& c)
{
    PrintTo(Qt::Key(c.key), &os);
    return os << " code " << c.code;
}

class Keys : public KeyFixture, public ::testing::WithParamInterface<std::tuple<KeyCase, Focus>> {};

TEST_P(Keys, RunTheirCommandAndNeverReachTheControl)
{
    const auto& [c, focus] = GetParam();
    press(focus, c.key);
    // The spy sits on the control itself, so a count of 0 means the key was taken before it got
    // that far.
    EXPECT_EQ(spy.presses, 0) << "the focused control saw a taken key";
    c.expect(*this, *form);
}

std::vector<KeyCase> allKeys()
{
    using F = TForm1;
    using K = KeyFixture;
    // Results are worked out from SetUp's values: Page Up takes the volume from 60 to 62, Left
    // takes 1500 ms to 500, X takes the pan from 40 to 44, and G goes from track 1 to track 0.
    // Positions allow 15 ms either way.
    std::vector<KeyCase> cases = {
        {Qt::Key_Backspace, 8, [](K&, F& f) { EXPECT_EQ(f.player().State, TAudioEngine::kStateStopped); }},
        {Qt::Key_Escape, 27,
         [](K&, F& f) {
             EXPECT_EQ(f.KnobVol->Position(), 0);
             EXPECT_EQ(f.player().GetVolume(), 0);
         }},
        {Qt::Key_PageUp, 33, [](K&, F& f) { EXPECT_EQ(f.KnobVol->Position(), 62); }},
        {Qt::Key_PageDown, 34, [](K&, F& f) { EXPECT_EQ(f.KnobVol->Position(), 58); }},
        {Qt::Key_Home, 36,
         [](K& k, F& f) {
             EXPECT_TRUE(f.ListBox->hasFocus());
             EXPECT_EQ(k.selected(), 0);
             // Home moves the focus and the selection to the top of the list but leaves track 1
             // playing.
             EXPECT_EQ(f.player().CurrentIndex, 1);
         }},
        {Qt::Key_Left, 37, [](K&, F& f) { EXPECT_NEAR(f.player().GetPosition(), 500, 15); }},
        {Qt::Key_Right, 39, [](K&, F& f) { EXPECT_NEAR(f.player().GetPosition(), 2500, 15); }},
        {Qt::Key_0, 48,
         [](K&, F& f) {
             // The 0 key stands for the tenth band, index 9, after 1 to 9 for the first nine.
             EXPECT_EQ(f.TrackBars[9]->value(), 1);
             EXPECT_EQ(f.EqGains[9], -1);
         }},
        {Qt::Key_B, 66, [](K& k, F& f) { EXPECT_EQ(f.player().GetFileName(), k.tracks[2]); }},
        {Qt::Key_C, 67,
         [](K&, F& f) {
             EXPECT_EQ(f.player().GetCount(), 0);
             EXPECT_EQ(f.ListBox->model()->rowCount(), 0);
             EXPECT_EQ(f.player().State, TAudioEngine::kStateStopped);
         }},
        {Qt::Key_D, 68,
         [](K& k, F& f) {
             EXPECT_EQ(f.player().GetTrackFile(3), k.tracks[2]);
             EXPECT_EQ(k.selected(), 3);
         }},
        {Qt::Key_F, 70, [](K& k, F&) { EXPECT_EQ(k.opened, QStringList({"QFileDialog"})); }},
        {Qt::Key_G, 71, [](K& k, F& f) { EXPECT_EQ(f.player().GetFileName(), k.tracks[0]); }},
        {Qt::Key_H, 72,
         [](K& k, F& f) {
             EXPECT_EQ(f.player().GetFileName(), k.tracks[1]);
             // The file is the same as before the key, so only the position shows that the track
             // began again.
             EXPECT_EQ(f.player().GetPosition(), 0);
         }},
        {Qt::Key_J, 74, [](K&, F& f) { EXPECT_EQ(f.player().State, TAudioEngine::kStatePaused); }},
        {Qt::Key_L, 76, [](K& k, F& f) { EXPECT_EQ(f.player().GetFileName(), k.tracks[2]); }},
        {Qt::Key_M, 77, [](K&, F& f) { EXPECT_EQ(f.KnobPan->Position(), 0); }},
        {Qt::Key_N, 78, [](K&, F& f) { EXPECT_EQ(f.KnobVol->Position(), 50); }},
        {Qt::Key_O, 79, [](K& k, F&) { EXPECT_EQ(k.opened, QStringList({"QFileDialog"})); }},
        {Qt::Key_P, 80,
         [](K&, F& f) {
             EXPECT_EQ(f.TrackBars[2]->value(), 0);
             EXPECT_EQ(f.EqGains[2], 0);
         }},
        {Qt::Key_Q, 81,
         [](K& k, F& f) {
             EXPECT_EQ(f.player().GetCount(), 3);
             // Row 2 was deleted, so the last track moves up into its place and the selection goes
             // to the row above.
             EXPECT_EQ(f.player().GetTrackFile(2), k.tracks[3]);
             EXPECT_EQ(k.selected(), 1);
         }},
        {Qt::Key_R, 82, [](K& k, F&) { EXPECT_EQ(k.opened, QStringList({"TwordDlg"})); }},
        {Qt::Key_S, 83, [](K& k, F&) { EXPECT_EQ(k.opened, QStringList({"QFileDialog"})); }},
        {Qt::Key_U, 85,
         [](K& k, F& f) {
             EXPECT_EQ(f.player().GetTrackFile(1), k.tracks[2]);
             EXPECT_EQ(k.selected(), 1);
         }},
        {Qt::Key_W, 87, [](K& k, F&) { EXPECT_EQ(k.opened, QStringList({"PopupMenu2"})); }},
        {Qt::Key_X, 88, [](K&, F& f) { EXPECT_EQ(f.KnobPan->Position(), 44); }},
        {Qt::Key_Z, 90, [](K&, F& f) { EXPECT_EQ(f.KnobPan->Position(), 36); }},
    };
    // Digit d lowers band d - 1 by 1 dB, which raises its slider value by 1. Most bands go from 0
    // to 1; for d = 3 it is band 2, which goes from 3 to 4 with a gain of -4.
    for (int d = 1; d <= 9; ++d) {
        cases.push_back({Qt::Key_0 + d, 48 + d, [d](K&, F& f) {
                             EXPECT_EQ(f.TrackBars[size_t(d - 1)]->value(), d - 1 == 2 ? 4 : 1);
                             EXPECT_EQ(f.EqGains[size_t(d - 1)], d - 1 == 2 ? -4 : -1);
                         }});
    }
    // F1 to F10 raise bands 0 to 9 by 1 dB, the opposite of the digits. Slider values go from 0 to
    // -1, and band 2 from 3 to 2 with a gain of -2.
    for (int n = 0; n < 10; ++n) {
        cases.push_back({Qt::Key_F1 + n, 112 + n, [n](K&, F& f) {
                             EXPECT_EQ(f.TrackBars[size_t(n)]->value(), n == 2 ? 2 : -1);
                             EXPECT_EQ(f.EqGains[size_t(n)], n == 2 ? -2 : 1);
                         }});
    }
    return cases;
}

// Every key is tried with every focus: 46 keys by 3 controls make 138 tests, each with a fresh
// window.
INSTANTIATE_TEST_SUITE_P(AllKeys, Keys,
                         ::testing::Combine(::testing::ValuesIn(allKeys()),
                                            ::testing::Values(Focus::Slider, Focus::Knob, Focus::List)));

TEST(KeyTable, HoldsFortySixKeys)
{
    // 27 rows are written out, 9 come from the digit loop and 10 from the function keys. A row
    // lost or added by mistake shows here.
    EXPECT_EQ(allKeys().size(), 46u);
}

// Keys outside the table go to the focused control as if there were no table.
class UntakenKeys : public KeyFixture, public ::testing::WithParamInterface<std::tuple<Qt::Key, Focus>> {};

TEST_P(UntakenKeys, ReachTheControl)
{
    const auto& [key, focus] = GetParam();
    const int count = form->player().GetCount();
    press(focus, key);
    // Exactly one press: the key was neither swallowed nor delivered twice.
    EXPECT_EQ(spy.presses, 1);
    EXPECT_EQ(form->player().GetCount(), count);
}

// The seven letters here are those the key table leaves out, so together both tables cover the
// alphabet.
INSTANTIATE_TEST_SUITE_P(Others, UntakenKeys,
                         ::testing::Combine(::testing::Values(Qt::Key_Up, Qt::Key_Down, Qt::Key_Return, Qt::Key_Space,
                                                              Qt::Key_Tab, Qt::Key_End, Qt::Key_A, Qt::Key_E, Qt::Key_I,
                                                              Qt::Key_K, Qt::Key_T, Qt::Key_V, Qt::Key_Y),
                                            ::testing::Values(Focus::Slider, Focus::Knob, Focus::List)));

TEST_F(KeyFixture, UpAndDownStillMoveTheFocusedControl)
{
    press(Focus::Slider, Qt::Key_Up);
    EXPECT_EQ(form->TrackBars[5]->value(), -1);  // the thumb moves up: +1 dB
    EXPECT_EQ(form->EqGains[5], 1);
    press(Focus::Knob, Qt::Key_Down);
    // The knob's own step is 1, from 60 to 59, while Page Down in the key table takes 2.
    EXPECT_EQ(form->KnobVol->Position(), 59);
    press(Focus::List, Qt::Key_Down);
    EXPECT_EQ(selected(), 3);
}

TEST_F(KeyFixture, ListKeysDoNothingWithTheListHidden)
{
    // Hides the list. The keys then go to the knob, since a hidden list box cannot hold the focus.
    form->pnlhyoj(1);
    for (int key : {Qt::Key_C, Qt::Key_D, Qt::Key_Q, Qt::Key_R, Qt::Key_S, Qt::Key_U, Qt::Key_B, Qt::Key_Home}) {
        press(Focus::Knob, key);
        // The keys do nothing but are still taken, so they do not fall through to the knob. The
        // count adds up over the loop, so one leak fails every later round too.
        EXPECT_EQ(spy.presses, 0);
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(form->player().GetCount(), 4);
    EXPECT_EQ(form->player().GetTrackFile(2), tracks[2]);
    // Track 1 still plays although row 2 is selected, so B did not start the selected entry.
    EXPECT_EQ(form->player().GetFileName(), tracks[1]);
    EXPECT_EQ(selected(), 2);
}

TEST_F(KeyFixture, ModifiersAndKeypadDigits)
{
    press(Focus::Slider, Qt::Key_H, Qt::ShiftModifier);
    EXPECT_EQ(form->player().GetPosition(), 0);  // Shift+H is H: restarted
    press(Focus::Slider, Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(form->TrackBars[3]->value(), -1);  // Alt+F4 raises band 3 and is taken
    EXPECT_TRUE(form->isVisible());
    press(Focus::Slider, Qt::Key_Exclam, Qt::ShiftModifier);
    EXPECT_EQ(form->TrackBars[0]->value(), 1);  // Shift+1 is the 1 key
    // Starts the count afresh, so the 1 expected below belongs to the keypad press alone.
    spy.presses = 0;
    press(Focus::List, Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(form->TrackBars[0]->value(), 1);  // keypad digits are not in the table
    EXPECT_EQ(spy.presses, 1);
}

TEST_F(KeyFixture, RepeatedStepsStopAtTheLimits)
{
    for (int i = 0; i < 5; ++i)
        press(Focus::Slider, Qt::Key_1);
    // Band 0 starts at 0 and each press adds 1.
    EXPECT_EQ(form->TrackBars[0]->value(), 5);
    for (int i = 0; i < 25; ++i)
        press(Focus::Slider, Qt::Key_F1);
    // From 5, 25 steps down would end at -20; the slider stops at -15 after 20 of them and the
    // rest change nothing.
    EXPECT_EQ(form->TrackBars[0]->value(), -15);
    EXPECT_EQ(form->EqGains[0], 15);
    // The order matters: Escape sets the volume to 0, N sets it to 50 whatever it was, and Page Up
    // adds 2 to give 52.
    press(Focus::Slider, Qt::Key_Escape);
    press(Focus::Slider, Qt::Key_N);
    press(Focus::Slider, Qt::Key_PageUp);
    EXPECT_EQ(form->KnobVol->Position(), 52);
}

}  // namespace
