// Transport buttons, the status ticks and seeking on the position strip.

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <limits>

#include "playlist/AudioObject.h"
#include "playlist/TagShelf.h"
#include "ui/MainForm.h"
#include "ui/ShownText.h"
#include "ui/SpeedButton.h"
#include "ui/TrackPosImage.h"

namespace {

const QColor kBarColour(76, 212, 212);

// "nn:ss": minutes of the hour and whole seconds; hours are not shown.
QString minutesSeconds(int ms)
{
    const int seconds = std::max(0, ms) / 1000;
    return QStringLiteral("%1:%2")
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void TForm1::connectTransport()
{
    connect(btnPlay, &TSpeedButton::clicked, this, [this] { btnPlayClick(); });
    connect(btnPause, &TSpeedButton::clicked, this, [this] { btnPauseClick(); });
    connect(btnStop, &TSpeedButton::clicked, this, [this] { btnStopClick(); });
    connect(btnPre, &TSpeedButton::clicked, this, [this] { btnPreClick(); });
    connect(btnNext, &TSpeedButton::clicked, this, [this] { btnNextClick(); });
    connect(cbTanRip, &QCheckBox::clicked, this, [this] { cbTanRipClick(); });
    ImageTrackPos->OnMouseDown = [this](int x) { ImageTrackPosMouseDown(x); };
    ImageTrackPos->OnDrag = [this](int x) { ImageTrackPosDrag(x); };
    ImageTrackPos->OnDragEnd = [this](std::optional<int> x) { ImageTrackPosDragEnd(x); };
}

void TForm1::btnPlayClick()
{
    if (FQuitting)
        return;
    if (FPlayer->State == TAudioEngine::kStatePaused)
        FPlayer->Resume();
    else
        FPlayer->Play(FPlayer->GetFileName());
}

void TForm1::btnPauseClick()
{
    FPlayer->Pause();
}

void TForm1::btnStopClick()
{
    FPlayer->Stop();
}

void TForm1::btnPreClick()
{
    if (!FQuitting)
        FPlayer->PlayPrevious();
}

void TForm1::btnNextClick()
{
    if (!FQuitting)
        FPlayer->PlayNext();
}

void TForm1::cbTanRipClick()
{
    SingleRepeat = cbTanRip->isChecked();
}

int TForm1::stripTarget(int x) const
{
    const double target = double(x) / double(ImageTrackPos->width()) * double(FPlayer->GetLength());
    return int(std::trunc(target));
}

void TForm1::ImageTrackPosMouseDown(int x)
{
    FPlayer->SetPosition(stripTarget(x));
    setTickPace(kTickInterval);  // show the new place soon, stopped or not
}

// A drag only shows where it would land; the track plays on meanwhile.
void TForm1::ImageTrackPosDrag(int x)
{
    FStripDragX = x;
    showStatus(stripTarget(x), FPlayer->GetLength());
}

void TForm1::ImageTrackPosDragEnd(std::optional<int> x)
{
    FStripDragX.reset();
    if (x)
        ImageTrackPosMouseDown(*x);
    showStatus(FPlayer->GetPosition(), FPlayer->GetLength());
}

namespace {

// A stream's title as the strip shows it: the entry's own title (or the
// station's name when the address gives none), then the song on air.
QString StreamTitle(const QString& described, const TStreamInfo& stream)
{
    const QString base = described.isEmpty() ? stream.Station : described;
    if (stream.Song.isEmpty())
        return base;
    if (base.isEmpty())
        return stream.Song;
    return base + QStringLiteral(" \u2014 ") + stream.Song;
}

}  // namespace

void TForm1::Timer_StatTimer()
{
    const int length = FPlayer->GetLength();
    const int position = FPlayer->GetPosition();
    // Made once per track and song: a name of megabytes is not taken apart
    // on every tick.
    const QString file = FPlayer->GetFileName();
    const TStreamInfo stream = FPlayer->StreamInfo();
    if (!FStripFile || file != *FStripFile || stream.Station != FStripStation || stream.Song != FStripSong) {
        FStripFile = file;
        FStripStation = stream.Station;
        FStripSong = stream.Song;
        // With titles from tags chosen, the playing file's are read first.
        QString described = FPlayer->TitleFromPath(file);
        if (FTags->ListTags()) {
            FTags->Playing(file);
            if (const TTrackInfo* info = FTags->Find(file); info && !info->ArtistDashTitle().isEmpty())
                described = info->ArtistDashTitle();
        }
        FStripTitle = ShownText(StreamTitle(described, stream));
    }
    // A player that plays to no one says why; one that left files out, too.
    const bool missing = FPlayer->DeviceMissing();
    QString hint = missing ? tr("サウンドサーバーに接続できません") : FStripTitle;
    const QString absent = !missing && FPlayer->OutputDeviceAbsent() ? outputDeviceNotice() : QString();
    for (const QString& more : {absent, FSkippedNotice, FAddressNotice, FPresetNotice, sleepHint(), FLanguageNotice}) {
        if (!more.isEmpty())
            hint = hint.isEmpty() ? more : hint + QLatin1Char('\n') + more;
    }
    Panel_Stat->setToolTip(hint);
    if (FStripDragX) {
        showStatus(stripTarget(*FStripDragX), length);
        return;
    }
    drawTrackPos(position, length, FStripTitle);
    lblTime->setText(minutesSeconds(FPlayer->GetPosition()) + QLatin1Char('/') + minutesSeconds(FPlayer->GetLength()));
}

void TForm1::showStatus(int position, int length)
{
    drawTrackPos(position, length, FStripTitle);
    lblTime->setText(minutesSeconds(position) + QLatin1Char('/') + minutesSeconds(length));
}

// The strip: the bar's share of the width filled in the bar colour, the
// title over it. Drawn only when what it shows changed, so an idle or
// minimised window paints nothing.
void TForm1::drawTrackPos(int position, int length, const QString& title)
{
    if (QAccessible::isActive())
        ImageTrackPos->setSpoken({title, minutesSeconds(position) + QStringLiteral(" / ") + minutesSeconds(length),
                                  position, length});
    const int w = ImageTrackPos->width();
    const int h = ImageTrackPos->height();
    const double share = double(position) / double(length == 0 ? 1 : length);
    const int filled = std::min(w, int(std::trunc(double(w) * share)));
    const QString drawn = QString::number(filled) + QLatin1Char('|') + title;
    if (drawn == FDrawnStrip && !FTrackPosBitmap.isNull())
        return;
    FDrawnStrip = drawn;
    if (isMinimized())
        FDrawnStrip.clear();  // draw when shown again

    QPainter painter(&FTrackPosBitmap);
    painter.setPen(kBarColour);
    painter.setBrush(palette().color(QPalette::Button));
    painter.drawRect(0, 0, w - 1, h - 1);
    if (filled > 0) {
        painter.setBrush(kBarColour);
        painter.drawRect(0, 0, filled - 1, h - 1);
    }
    painter.setPen(Qt::black);
    painter.setFont(font());
    painter.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
    painter.end();
    ImageTrackPos->setImage(FTrackPosBitmap);
}

void TForm1::Timer_NextTimer()
{
    sleepTick();
    const int seenBefore = FLastTickState;
    FLastTickState = FPlayer->State;
    switch (FPlayer->State) {
    case TAudioEngine::kStateStopped:
        Panel_Stat->setText(QStringLiteral("Stop"));
        if (seenBefore == TAudioEngine::kStateStopped)
            setTickPace(kIdleTickInterval);  // shown at least once by every tick by now
        break;
    case TAudioEngine::kStatePlaying:
        Panel_Stat->setText(QStringLiteral("Play"));
        break;
    case TAudioEngine::kStatePaused:
        Panel_Stat->setText(QStringLiteral("Pause"));
        break;
    case TAudioEngine::kStateEnded: {
        Panel_Stat->setText(QStringLiteral("End"));
        // A whole pass that opened nothing (dead addresses, missing files)
        // stops rather than knock at the same doors for ever.
        const int pass = SingleRepeat ? 1 : FPlayer->PassLength();
        if (pass > 0 && FPlayer->FailedOpensInARow() >= pass) {
            FPlayer->Stop();
            Panel_Stat->setText(QStringLiteral("Stop"));
        } else if (sleepStopsHere()) {
            Panel_Stat->setText(QStringLiteral("Stop"));
        } else if (SingleRepeat) {
            FPlayer->Play(FPlayer->GetFileName());
        } else if (FPlayer->ContinuousPlay) {
            FPlayer->PlayNext();
        }
        break;
    }
    default:
        break;
    }
}

// What the tick above will play once the track has ended, so the engine
// can open it ahead and let its sound follow at the exact frame.
QString TForm1::followingTrack() const
{
    const int pass = SingleRepeat ? 1 : FPlayer->PassLength();
    if (pass > 0 && FPlayer->FailedOpensInARow() >= pass)
        return {};
    // The sleep timer stops the sound at this track's end: nothing follows.
    if (sleepEndsThisTrack())
        return {};
    if (SingleRepeat)
        return FPlayer->GetFileName();
    if (FPlayer->ContinuousPlay)
        return FPlayer->GetTrackFile(FPlayer->FollowingIndex());
    return {};
}

void TForm1::Timer_DLTimer()
{
    const int64_t downloaded = FPlayer->GetFilePosition(1);
    const int64_t total = FPlayer->GetFilePosition(2);
    if (downloaded < 0 || total < 0)
        return;
    // The bar's range is an int: scale files beyond it down to fit.
    int64_t scale = 1;
    while (total / scale > std::numeric_limits<int>::max())
        scale *= 2;
    const int maximum = int(total / scale);
    const int value = int(downloaded / scale);
    if (pbarDL->maximum() != maximum || pbarDL->minimum() != 0)
        pbarDL->setRange(0, maximum);
    pbarDL->setValue(value);
}
