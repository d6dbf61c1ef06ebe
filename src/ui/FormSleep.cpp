// The sleep timer's submenu in the options, and what the ticks do with it:
// the fade handed to the engine, the stop, the time left in the hint.

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "playlist/AudioObject.h"
#include "ui/MainForm.h"
#include "ui/SleepTimer.h"

namespace {

constexpr std::array<int, 5> kSleepMinutes{15, 30, 45, 60, 90};

// The fade the engine has is taken as the one asked for when it is this
// close: its sound runs on the device's clock, the timer on the system's.
constexpr int kFadeSlackMs = 50;

// "m:ss", or "h:mm:ss" from an hour on.
QString timeLeft(int64_t ms)
{
    const int64_t seconds = (std::max<int64_t>(0, ms) + 999) / 1000;
    const auto two = [](int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(two(seconds / 60 % 60), two(seconds % 60));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(two(seconds % 60));
}

}  // namespace

TSleepTimer& TForm1::SleepTimer()
{
    return *FSleep;
}

void TForm1::createSleepMenu()
{
    pmSleep = pmOptions->addMenu(tr("スリープタイマー"));
    pmSleep->setObjectName(QStringLiteral("pmSleep"));
    auto* group = new QActionGroup(pmSleep);
    group->setExclusive(true);
    const auto item = [&](const QString& name, const QString& caption) {
        QAction* action = pmSleep->addAction(caption);
        action->setObjectName(name);
        action->setCheckable(true);
        group->addAction(action);
        return action;
    };
    for (size_t n = 0; n < kSleepMinutes.size(); ++n) {
        const int minutes = kSleepMinutes[n];
        pmSleepMinutes[n] = item(QStringLiteral("pmSleep%1").arg(minutes), tr("%1分後").arg(minutes));
        connect(pmSleepMinutes[n], &QAction::triggered, this, [this, minutes] {
            FSleep->StopAfter(minutes);
            syncSleep();
        });
    }
    pmSleepTrackEnd = item(QStringLiteral("pmSleepTrackEnd"), tr("この曲の終わり"));
    connect(pmSleepTrackEnd, &QAction::triggered, this, [this] {
        FSleep->StopAtTrackEnd();
        syncSleep();
    });
    pmSleepListEnd = item(QStringLiteral("pmSleepListEnd"), tr("リストの終わり"));
    connect(pmSleepListEnd, &QAction::triggered, this, [this] {
        FSleep->StopAtListEnd();
        syncSleep();
    });
    pmSleep->addSeparator();
    pmSleepOff = item(QStringLiteral("pmSleepOff"), tr("解除"));
    pmSleepOff->setChecked(true);
    connect(pmSleepOff, &QAction::triggered, this, [this] { endSleep(); });
}

TSleepPlace TForm1::sleepPlace() const
{
    TSleepPlace place;
    const int state = FPlayer->State;
    place.open = state == TAudioEngine::kStatePlaying || state == TAudioEngine::kStatePaused;
    if (place.open) {
        place.positionMs = FPlayer->GetPosition();
        place.lengthMs = FPlayer->GetLength();
    }
    // One track repeating is the whole of what plays.
    place.lastEntry = SingleRepeat || FPlayer->PlaysLastEntry();
    return place;
}

// The engine's fade made what the timer asks for now. Called on every tick
// and whenever the sound jumps or the state changes; it asks the engine
// again only when what it has is not that.
void TForm1::syncSleep()
{
    if (!FPlayer)
        return;
    const TSleepFade wanted = FSleep->Fade(sleepPlace());
    const int have = FPlayer->FadeOutLeft();
    if (wanted.lengthMs == 0) {
        if (have >= 0)
            FPlayer->SetFadeOut(0, 0);
        FSleepFadeLength = 0;
        return;
    }
    if (have >= 0 && wanted.lengthMs == FSleepFadeLength && std::abs(have - wanted.leftMs) <= kFadeSlackMs)
        return;
    FPlayer->SetFadeOut(wanted.leftMs, wanted.lengthMs);
    FSleepFadeLength = wanted.lengthMs;
}

// The timer is done or cancelled: the menu says so and the sound is back
// at once.
void TForm1::endSleep()
{
    FSleep->Cancel();
    pmSleepOff->setChecked(true);
    syncSleep();
}

// The timer's stop, as the Stop button stops: the player stays, the list
// stays, and the next play is heard at its full volume.
void TForm1::sleepStop()
{
    if (FPlayer->State != TAudioEngine::kStateStopped)
        btnStopClick();
    endSleep();
}

void TForm1::sleepTick()
{
    if (FSleep->Mode() == SleepMode::Off)
        return;
    if (FSleep->Due())
        sleepStop();
    else
        syncSleep();
}

bool TForm1::sleepEndsThisTrack() const
{
    return FSleep->Mode() != SleepMode::Off && FSleep->StopsAtEnd(sleepPlace());
}

bool TForm1::sleepStopsHere()
{
    if (FSleep->Mode() == SleepMode::Off || !FSleep->StopsAtEnd(sleepPlace()))
        return false;
    sleepStop();
    return true;
}

QString TForm1::sleepHint()
{
    switch (FSleep->Mode()) {
    case SleepMode::Off:
        return {};
    case SleepMode::Minutes:
        return tr("スリープまで ") + timeLeft(FSleep->LeftMs(sleepPlace()));
    case SleepMode::TrackEnd:
    case SleepMode::ListEnd: {
        const int64_t left = FSleep->LeftMs(sleepPlace());
        if (left >= 0)
            return tr("スリープまで ") + timeLeft(left);
        return FSleep->Mode() == SleepMode::TrackEnd ? tr("この曲の終わりでスリープ") : tr("リストの終わりでスリープ");
    }
    }
    return {};
}
