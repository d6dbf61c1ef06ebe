// The choice of the desktop's shortcuts in the options submenu: off at
// first, told to the parts outside the window when it changes, kept for
// the next start.

#include <QMenu>
#include <QSignalSpy>

#include "FormFixture.h"

namespace {

class GlobalShortcutsChoice : public FormTest {};

TEST_F(GlobalShortcutsChoice, OffAtFirstToldWhenChangedAndKept)
{
    TForm1& f = shown();
    ASSERT_NE(f.pmGlobalShortcuts, nullptr);
    EXPECT_TRUE(f.pmOptions->actions().contains(f.pmGlobalShortcuts));
    EXPECT_FALSE(f.pmGlobalShortcuts->isChecked());
    EXPECT_FALSE(f.Options().globalShortcuts);
    QSignalSpy applied(&f, &TForm1::OptionsApplied);
    f.pmGlobalShortcuts->trigger();
    EXPECT_TRUE(f.Options().globalShortcuts);
    EXPECT_EQ(applied.count(), 1);
    closeWindow();
    TForm1& again = shown();
    EXPECT_TRUE(again.pmGlobalShortcuts->isChecked());
    EXPECT_TRUE(again.Options().globalShortcuts);
}

}  // namespace
