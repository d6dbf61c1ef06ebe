// A playlist line of many megabytes (an address): the window shows it at
// once, cut short wherever it is shown, and keeps the entry whole.

#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QToolTip>

#include <filesystem>
#include <fstream>

#include "LoopbackServer.h"
#include "PlaylistPanelFixture.h"
#include "ui/ShownText.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainHeap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPlainHeap = false;
#else
constexpr bool kPlainHeap = true;
#endif
#else
constexpr bool kPlainHeap = true;
#endif

// Peak resident memory in MB since the last resetPeak().
long long peakMb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6) / 1024;
    }
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void showHint(QWidget* widget)
{
    QApplication::setActiveWindow(widget->window());  // hints show in the active window only
    const QPoint at(5, 5);
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
}

TEST_F(PanelTest, TenMegabyteLineIsShownAtOnceAndKeptWhole)
{
    const std::string address = "http://127.0.0.1:" + std::to_string(testing_support::closedPort()) + "/";
    std::string line = address;
    line.append(10'000'000 - address.size(), 'a');
    const QString list = textFile("long.m3u", "#EXTM3U\n" + line + "\n");
    shown();

    resetPeak();
    const long long before = peakMb();
    QElapsedTimer clock;
    clock.start();
    form->AddCommandLine({list});
    form->Timer_StatTimer();
    showHint(form->Panel_Stat);
    const bool hintShown = QToolTip::isVisible();
    const QString hint = QToolTip::text();
    const QPixmap listDrawn = form->ListBox->viewport()->grab();
    QApplication::processEvents();
    const qint64 ms = clock.elapsed();
    const long long grewMb = peakMb() - before;

    // Measuring and shaping the whole line held the window 15 s and took 0.5 GB.
    EXPECT_LT(ms, 5000) << "adding and showing a 10 MB line held the window";
    if (kPlainHeap) {
        EXPECT_LT(grewMb, 250) << "peak memory grew by " << grewMb << " MB";
    }
    ASSERT_EQ(form->player().GetCount(), 1);
    EXPECT_EQ(form->player().GetTrackFile(0).size(), qsizetype(line.size()));
    EXPECT_EQ(form->player().GetTrackTitle(0).size(), qsizetype(line.size() - address.size()));

    const QString shownLine = lines().value(0);
    EXPECT_LE(shownLine.size(), kMaxShownLength);
    EXPECT_TRUE(shownLine.startsWith(QStringLiteral("aaaa"))) << shownLine.left(20).toStdString();
    EXPECT_TRUE(hintShown);
    EXPECT_LE(hint.size(), kMaxShownLength);
    EXPECT_TRUE(hint.startsWith(QStringLiteral("aaaa")));
    EXPECT_LE(form->ListBox->property("HorizontalExtent").toInt(), kMaxShownLength * 20);
    EXPECT_FALSE(listDrawn.isNull());
    QToolTip::hideText();

    // Saved, the entry is written whole.
    const QString pls = QString::fromStdString(dir.file("saved.pls"));
    form->player().SavePlaylist(pls);
    EXPECT_GE(std::filesystem::file_size(pls.toStdString()), 2 * line.size() - address.size());
}

}  // namespace
