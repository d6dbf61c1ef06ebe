/*
 * Exposes the player interface on the bus by passing each property read, write and method call
 * straight to MprisService. It keeps no playback state, so values are fetched from the service on
 * every read, and arguments go through unchanged.
 */
#include "app/MprisPlayerAdaptor.h"

#include "app/MprisService.h"

// The service is both the Qt parent, which deletes the adaptor, and the target of the calls, so
// the reference needs no ownership of its own.
MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService& service) : QDBusAbstractAdaptor(&service), FService(service) {}

QString MprisPlayerAdaptor::PlaybackStatus() const
{
    return FService.PlaybackStatus();
}

QString MprisPlayerAdaptor::LoopStatus() const
{
    return FService.LoopStatus();
}

void MprisPlayerAdaptor::SetLoopStatus(const QString& status)
{
    FService.SetLoopStatus(status);
}

bool MprisPlayerAdaptor::Shuffle() const
{
    return FService.Shuffle();
}

void MprisPlayerAdaptor::SetShuffle(bool on)
{
    FService.SetShuffle(on);
}

QVariantMap MprisPlayerAdaptor::Metadata() const
{
    return FService.Metadata();
}

double MprisPlayerAdaptor::Volume() const
{
    return FService.Volume();
}

void MprisPlayerAdaptor::SetVolume(double volume)
{
    FService.SetVolume(volume);
}

qlonglong MprisPlayerAdaptor::Position() const
{
    return FService.Position();
}

bool MprisPlayerAdaptor::CanGoNext() const
{
    return FService.CanGoNext();
}

bool MprisPlayerAdaptor::CanGoPrevious() const
{
    // Shares one answer with CanGoNext, so the two cannot differ.
    return FService.CanGoNext();
}

bool MprisPlayerAdaptor::CanPlay() const
{
    return FService.CanPlay();
}

bool MprisPlayerAdaptor::CanPause() const
{
    // Follows CanPlay in the same way.
    return FService.CanPlay();
}

bool MprisPlayerAdaptor::CanSeek() const
{
    return FService.CanSeek();
}

void MprisPlayerAdaptor::Next()
{
    FService.Next();
}

void MprisPlayerAdaptor::Previous()
{
    FService.Previous();
}

void MprisPlayerAdaptor::Pause()
{
    FService.Pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    FService.PlayPause();
}

void MprisPlayerAdaptor::Stop()
{
    FService.Stop();
}

void MprisPlayerAdaptor::Play()
{
    FService.Play();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    // No range check here; the offset reaches the service as the caller sent it.
    FService.Seek(Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
{
    FService.SetPosition(TrackId, Position);
}

void MprisPlayerAdaptor::OpenUri(const QString& Uri)
{
    FService.OpenUri(Uri);
}
