// What the window's controls tell a screen reader, asked in-process the
// way the platform's bridge asks: names, roles, values and actions.

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QSlider>

#include <cmath>
#include <functional>
#include <limits>

#include "FormFixture.h"
#include "ui/Accessibility.h"
#include "ui/Knob.h"
#include "ui/SpeedButton.h"
#include "ui/TrackPosImage.h"
#include "ui/UpDown.h"
#include "visual/AnalogMeter.h"
#include "visual/GaugePaintBox.h"

namespace {

// Records a failure but still returns the null pointer, so callers check it before use. Qt keeps
// the interface in its own cache; nobody here deletes it.
QAccessibleInterface* of(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(iface, nullptr) << object->objectName().toStdString();
    return iface;
}

// Gives an empty name when there is no interface, so the caller's comparison fails instead of
// crashing.
QString nameOf(QObject* object)
{
    QAccessibleInterface* iface = of(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Presses a control the way a screen reader does, without any mouse event from the test. The
// assertions leave only this function; the calling test runs on and fails at its next check.
void press(QObject* object)
{
    QAccessibleInterface* iface = of(object);
    ASSERT_TRUE(iface && iface->actionInterface());
    ASSERT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();  // a picture button acts once the call is answered
}

class AccessibleForm : public FormTest {};

// The cases fix the rule: the name ends at the first bracket or parenthesis, half or full width,
// and loses the blanks around it. If that leaves nothing, the whole hint is the name.
TEST(HintName, IsTheHintBeforeItsKeyOrRemarks)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Play[H]"), QStringLiteral("Play")},
        {QStringLiteral("Volume(右クリック=中程度、中ボタンクリック=0)"), QStringLiteral("Volume")},
        {QStringLiteral("音声ファイルを開く[O](右クリックでフォルダ一括オープン[F])"),
         QStringLiteral("音声ファイルを開く")},
        {QStringLiteral("Pan（右）"), QStringLiteral("Pan")},
        {QStringLiteral("  単曲リピート  "), QStringLiteral("単曲リピート")},
        {QStringLiteral("[H]"), QStringLiteral("[H]")},  // nothing before the key: the whole hint
        {QString(), QString()},
    };
    for (const auto& [hint, name] : cases)
        EXPECT_EQ(HintName(hint), name) << hint.toStdString();
}

// Checks in two passes: a table of known controls with exact names and roles, then a walk over the
// whole tree for controls that the table leaves out.
TEST_F(AccessibleForm, EveryControlHasANameAndARole)
{
    TForm1& f = shown();
    using R = QAccessible::Role;
    // The first and the last equaliser slider stand for the row, so a shift in the list of
    // frequencies shows up at one end.
    const std::vector<std::tuple<QObject*, R, QString>> controls{
        {&f, R::Window, QStringLiteral("Quavix V4.2")},
        {f.pnlPlay, R::Grouping, QStringLiteral("再生操作")},
        {f.btnPre, R::Button, QStringLiteral("Prev")},
        {f.btnPlay, R::Button, QStringLiteral("Play")},
        {f.btnPause, R::Button, QStringLiteral("Pause")},
        {f.btnStop, R::Button, QStringLiteral("Stop")},
        {f.btnNext, R::Button, QStringLiteral("Next")},
        {f.pnlUrl, R::StaticText, QStringLiteral("Drop URL")},
        {f.btnEqFlat, R::Button, QStringLiteral("イコライザーをフラットにする")},
        {f.btnFormSize, R::Button, QStringLiteral("パネル表示選択")},
        {f.pnlTime, R::Grouping, QStringLiteral("再生位置")},
        {f.lblTime, R::StaticText, QStringLiteral("time")},
        {f.ImageTrackPos, R::ProgressBar, QStringLiteral("Position")},
        {f.pbarDL, R::ProgressBar, QStringLiteral("DownLoad State")},
        {f.pnlVolEq, R::Grouping, QStringLiteral("音量とイコライザー")},
        {f.KnobVol, R::Dial, QStringLiteral("Volume")},
        {f.KnobPan, R::Dial, QStringLiteral("Pan")},
        {f.cbRev, R::CheckBox, QStringLiteral("リバーブ音響効果")},
        {f.TrackBars[0], R::Slider, QStringLiteral("イコライザー 80 Hz")},
        {f.TrackBars[9], R::Slider, QStringLiteral("イコライザー 16 kHz")},
        {f.pnlImage, R::Grouping, QStringLiteral("メーター")},
        {f.AnalogMeterL, R::Chart, QStringLiteral("VU(L)")},
        {f.AnalogMeterR, R::Chart, QStringLiteral("VU(R)")},
        {f.GaugePaintBox, R::Chart, QStringLiteral("スペクトラム")},
        {f.pnlList, R::Grouping, QStringLiteral("プレイリスト画面")},
        {f.btnOpen, R::Button, QStringLiteral("音声ファイルを開く")},
        {f.btnClear, R::Button, QStringLiteral("プレイリストクリア")},
        {f.btnSave, R::Button, QStringLiteral("プレイリスト保存")},
        {f.cbTanRip, R::CheckBox, QStringLiteral("単曲リピート")},
        {f.UpDown1, R::Grouping, QStringLiteral("プレイリスト画面大きさ変更")},
        {f.btnUp, R::Button, QStringLiteral("選択した曲を上へ移動")},
        {f.btnDown, R::Button, QStringLiteral("選択した曲を下へ移動")},
        {f.btnDelete, R::Button, QStringLiteral("選択した曲をリストから削除")},
        {f.btnNamhen, R::Button, QStringLiteral("選択した名前変更")},
        {f.ListBox, R::List, QStringLiteral("プレイリスト")},
    };
    for (const auto& [object, role, name] : controls) {
        QAccessibleInterface* iface = of(object);
        // of() has already recorded the failure, so the remaining rows are still checked.
        if (!iface)
            continue;
        EXPECT_EQ(iface->role(), role) << object->objectName().toStdString();
        EXPECT_EQ(iface->text(QAccessible::Name), name) << object->objectName().toStdString();
    }
    // The full hint, key and remarks, stays the description.
    EXPECT_EQ(of(f.btnPlay)->text(QAccessible::Description), QStringLiteral("Play[H]"));

    // Nothing a screen reader reaches in the window is left without a name,
    // the arrows of the up-down included; only a label that shows nothing
    // (the state panel before anything was played) says nothing.
    int reached = 0;
    // Held in a std::function so that the lambda can call itself by name. An assertion inside it
    // ends only the current level of the walk.
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            ASSERT_NE(child, nullptr);
            // Skips everything below a hidden node as well, since the recursive call comes later.
            if (child->state().invisible)
                continue;
            ++reached;
            // Some nodes, such as list entries, have no QObject of their own. The cast then gives
            // null, and the node has to have a name like any other that isn't an empty label.
            const auto* label = qobject_cast<QLabel*>(child->object());
            if (!label || !label->text().isEmpty()) {
                EXPECT_FALSE(child->text(QAccessible::Name).isEmpty())
                    << (child->object() ? child->object()->objectName().toStdString() : "") << " role "
                    << child->role();
            }
            walk(child);
        }
    };
    walk(of(&f));
    // Keeps the walk from passing because it found next to nothing.
    EXPECT_GT(reached, 40);
}

TEST_F(AccessibleForm, ANameFollowsItsHint)
{
    TForm1& f = make();
    // As a translation sets it.
    f.btnPlay->setToolTip(QStringLiteral("Start[H]"));
    // Read directly after the change, with no turn of the event loop between, so the name has to
    // follow at once.
    EXPECT_EQ(nameOf(f.btnPlay), QStringLiteral("Start"));
    f.KnobVol->setToolTip(QStringLiteral("Loudness(right click = middle)"));
    EXPECT_EQ(nameOf(f.KnobVol), QStringLiteral("Loudness"));
    // What has no hint is named again when the language changes.
    f.pnlPlay->setAccessibleName(QString());
    // The name was wiped just before, so the one found afterwards must have been set again in
    // answer to this event. sendEvent delivers it before returning.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&f, &change);
    EXPECT_EQ(nameOf(f.pnlPlay), QStringLiteral("再生操作"));
    // A label is called by what it shows.
    f.lblTime->setText(QStringLiteral("00:05/00:10"));
    EXPECT_EQ(nameOf(f.lblTime), QStringLiteral("00:05/00:10"));
}

// Setting a value through the interface has to reach three places: the knob, the player's volume
// and the value read back. The cases try numbers outside the range and values that are no numbers.
TEST_F(AccessibleForm, TheVolumeKnobIsReadAndSetAsAValue)
{
    TForm1& f = make();
    QAccessibleInterface* iface = of(f.KnobVol);
    ASSERT_TRUE(iface);
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_EQ(value->minimumStepSize().toInt(), 1);
    // Compared with the knob and not with a number, so the test doesn't depend on the starting
    // volume.
    EXPECT_EQ(value->currentValue().toInt(), f.KnobVol->Position());

    // Set as a key on the knob would: the knob turns and the player hears it.
    const std::vector<std::pair<QVariant, int>> cases{
        {30, 30},
        {QVariant(64.6), 65},
        {250, 100},
        {-5, 0},
        {QStringLiteral("loud"), 0},  // not a number: left as it is
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 100},
        {-1e300, 0},
        {1e300, 100},
        {50, 50},
    };
    // The rows build on each other: "loud" and NaN expect 0 because -5 left the knob there. 64.6
    // is rounded to 65, and 250 stops at the maximum of 100. Infinity and 1e300 don't fit an int,
    // so they have to be limited before they are converted. The closing 50 shows that the knob
    // still takes ordinary values.
    for (const auto& [set, expected] : cases) {
        value->setCurrentValue(set);
        EXPECT_EQ(f.KnobVol->Position(), expected) << set.toString().toStdString();
        EXPECT_EQ(f.Volume(), expected) << set.toString().toStdString();
        EXPECT_EQ(value->currentValue().toInt(), expected);
        EXPECT_EQ(iface->text(QAccessible::Value), QString::number(expected));
    }

    // The pan knob's range goes below zero, so a lower limit fixed at 0 would show here.
    QAccessibleValueInterface* pan = of(f.KnobPan)->valueInterface();
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->minimumValue().toInt(), -100);
    pan->setCurrentValue(-40);
    EXPECT_EQ(f.KnobPan->Position(), -40);
}

// The sliders run from -15 to 15 with flat at 0, so a raised band that goes back to 0 shows that
// the flat button worked.
TEST_F(AccessibleForm, TheEqualiserSlidersAreSetAsValues)
{
    TForm1& f = make();
    QAccessibleValueInterface* value = of(f.TrackBars[3])->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), -15);
    EXPECT_EQ(value->maximumValue().toInt(), 15);
    value->setCurrentValue(7);
    EXPECT_EQ(f.TrackBars[3]->value(), 7);
    // The flat button, pressed through its action, sets it back.
    press(f.btnEqFlat);
    EXPECT_EQ(f.TrackBars[3]->value(), 0);
}

// The three presses depend on their order: there has to be a track to play, and only a playing
// track can be paused.
TEST_F(AccessibleForm, TheTransportButtonsArePressedThroughTheirAction)
{
    TForm1& f = make();
    f.player().AddFiles({track("a.wav", 5.0)});
    press(f.btnPlay);
    EXPECT_EQ(f.State(), TAudioEngine::kStatePlaying);
    press(f.btnPause);
    EXPECT_EQ(f.State(), TAudioEngine::kStatePaused);
    press(f.btnStop);
    EXPECT_EQ(f.State(), TAudioEngine::kStateStopped);

    // A button that acts on its release acts on the press too.
    bool released = false;
    // Puts the test's own handler on the button, so the press opens no file dialog. It must report
    // the left button, because the right one means opening a folder.
    f.btnOpen->OnMouseUp = [&](Qt::MouseButton button) { released = button == Qt::LeftButton; };
    press(f.btnOpen);
    EXPECT_TRUE(released);
}

TEST_F(AccessibleForm, AMenuItemIsActivatedThroughItsAction)
{
    TForm1& f = shown();
    QAccessibleInterface* menu = of(f.PopupMenu2);
    ASSERT_TRUE(menu);
    // The item has to start unchecked, or the toggle below would switch it off.
    ASSERT_FALSE(f.pmSaizenmen->isChecked());
    QAccessibleInterface* item = nullptr;
    // Looked up by its text, so the item may move within the menu. Null children are passed over.
    for (int i = 0; i < menu->childCount(); ++i) {
        if (menu->child(i) && menu->child(i)->text(QAccessible::Name) == QStringLiteral("最前面表示"))
            item = menu->child(i);
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::MenuItem);
    ASSERT_NE(item->actionInterface(), nullptr);
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Both the tick and the form's own flag must change: a tick alone would leave the window where
    // it was.
    EXPECT_TRUE(f.pmSaizenmen->isChecked());
    EXPECT_TRUE(f.AlwaysOnTop);
}

TEST_F(AccessibleForm, TheListShowsItsEntriesAndTheSelectedOne)
{
    TForm1& f = shown();
    f.player().AddFiles({track("first.wav"), track("second.wav"), track("third.wav")});
    // Lets pending events through before the children of the list are counted.
    QApplication::processEvents();
    QAccessibleInterface* list = of(f.ListBox);
    ASSERT_TRUE(list);
    // Asserted, because the lines below use children 0 to 2.
    ASSERT_EQ(list->childCount(), 3);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("first"));
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), QStringLiteral("third"));
    EXPECT_EQ(list->child(1)->role(), QAccessible::ListItem);

    // ClearAndSelect makes the second entry both current and the only one selected, so the table
    // interface should report exactly one cell.
    f.ListBox->selectionModel()->setCurrentIndex(f.ListBox->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(list->child(0)->state().selected);
    EXPECT_TRUE(list->child(1)->state().selected);
    ASSERT_NE(list->tableInterface(), nullptr);
    const QList<QAccessibleInterface*> selected = list->tableInterface()->selectedCells();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0]->text(QAccessible::Name), QStringLiteral("second"));
}

// The spoken text is tested in two halves: what a timer tick does when nobody listens, and how a
// text set by hand turns into name and value.
TEST_F(AccessibleForm, TheStripSaysTheTitleAndTheTime)
{
    TForm1& f = make();
    QAccessibleInterface* strip = of(f.ImageTrackPos);
    ASSERT_TRUE(strip && strip->valueInterface());
    f.player().AddFiles({track("a.wav", 3.0)});
    render(500);
    // The tick is called directly, so the test needn't wait for the timer.
    f.Timer_StatTimer();
    // With no screen reader listening the tick leaves it alone.
    EXPECT_FALSE(QAccessible::isActive());
    // Comparing with a default Spoken covers title, time and both numbers together. The strip then
    // falls back to its plain name.
    EXPECT_EQ(f.ImageTrackPos->spoken(), TTrackPosImage::Spoken{});
    EXPECT_EQ(strip->text(QAccessible::Name), QStringLiteral("Position"));

    // The name joins title and time, while the value text is the time alone. The positions go in
    // as milliseconds and come out as whole seconds, cut and not rounded: 1500 reads as 1, and
    // 3000 as 3.
    f.ImageTrackPos->setSpoken({QStringLiteral("a"), QStringLiteral("00:01 / 00:03"), 1500, 3000});
    EXPECT_EQ(strip->text(QAccessible::Name), QStringLiteral("a, 00:01 / 00:03"));
    EXPECT_EQ(strip->text(QAccessible::Value), QStringLiteral("00:01 / 00:03"));
    EXPECT_EQ(strip->valueInterface()->currentValue().toInt(), 1);
    EXPECT_EQ(strip->valueInterface()->maximumValue().toInt(), 3);
    // Without a title the name is just the time, with no comma left in front.
    f.ImageTrackPos->setSpoken({QString(), QStringLiteral("00:00 / 00:00"), 0, 0});
    EXPECT_EQ(strip->text(QAccessible::Name), QStringLiteral("00:00 / 00:00"));
}

}  // namespace
