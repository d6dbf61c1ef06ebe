// The player's commands as other controllers see them: each runs the
// handler its button or control runs, so a command from the desktop does
// what a click does.

#include <QCheckBox>

#include "playlist/AudioObject.h"
#include "playlist/TagShelf.h"
#include "ui/Knob.h"
#include "ui/MainForm.h"
#include "ui/ShownText.h"

void TForm1::Raise()
{
    if (FQuitting)
        return;
    showNormal();
    raise();
    activateWindow();
}

void TForm1::Play()
{
    btnPlayClick();
}

void TForm1::Pause()
{
    btnPauseClick();
}

void TForm1::Stop()
{
    btnStopClick();
}

void TForm1::Next()
{
    btnNextClick();
}

void TForm1::Previous()
{
    btnPreClick();
}

void TForm1::SeekTo(int ms)
{
    FPlayer->SetPosition(ms);
}

// The desktop asks for this one file: it plays whatever its format.
void TForm1::Open(const QString& name)
{
    AddCommandLine({name}, TrackFormats::More);
}

int TForm1::State() const
{
    return FPlayer->State;
}

QString TForm1::FileName() const
{
    return FPlayer->GetFileName();
}

// The playlist's title of the current entry, which the user may have
// renamed; else the one made from the name. The stream is asked once.
TrackTitles TForm1::Titles() const
{
    const QString file = FPlayer->GetFileName();
    const TStreamInfo stream = FPlayer->StreamInfo();
    TrackTitles titles;
    if (!file.isEmpty()) {
        const int current = FPlayer->CurrentIndex;
        const QString listed = FPlayer->GetTrackFile(current) == file ? FPlayer->GetTrackTitle(current) : QString();
        titles.Title = ShownText(listed.isEmpty() ? FPlayer->TitleFromPath(file) : listed);
    }
    titles.Station = ShownText(stream.Station);
    titles.Song = ShownText(stream.Song);
    // The desktop is told the tags whatever the list shows: asking reads them.
    FTags->Playing(file);
    if (const TTrackInfo* tags = FTags->Now(file)) {
        titles.TagTitle = ShownText(tags->Title);
        titles.Artist = ShownText(tags->Artist);
        titles.Album = ShownText(tags->Album);
        titles.TrackNumber = tags->TrackNumber;
        titles.TagLengthMs = tags->LengthMs;
        titles.Cover = tags->Cover;
    }
    return titles;
}

int TForm1::Position() const
{
    return FPlayer->GetPosition();
}

int TForm1::Length() const
{
    return FPlayer->GetLength();
}

int TForm1::TrackCount() const
{
    return FPlayer->GetCount();
}

int TForm1::Volume() const
{
    return KnobVol->Position();
}

void TForm1::SetVolume(int volume)
{
    KnobVol->SetPosition(volume);
}

bool TForm1::SingleRepeatOn() const
{
    return SingleRepeat;
}

void TForm1::SetSingleRepeat(bool on)
{
    cbTanRip->setChecked(on);
    cbTanRipClick();
}

bool TForm1::ShuffleOn() const
{
    return FPlayerOptions.shuffle;
}

void TForm1::SetShuffle(bool on)
{
    PlayerOptions options = FPlayerOptions;
    options.shuffle = on;
    SetOptions(options);
}
