#include "playlist/AudioObject.h"

#include <algorithm>

#include "base/PathRules.h"

namespace {

bool isPlaylistFile(const QString& name)
{
    const QString ext = UpperCaseAscii(ExtractFileExt(name));
    return ext == QLatin1String(".PLS") || ext == QLatin1String(".M3U") || ext == QLatin1String(".M3U8");
}

// At an address, .m3u8 is HLS radio: one stream, not a list to read.
bool isHlsAddress(const QString& name)
{
    return IsInternetAddress(name) && UpperCaseAscii(ExtractFileExt(name)) == QLatin1String(".M3U8");
}

}  // namespace

TAudioObject::TAudioObject(void* window, snd::SoundLibrary* library)
    : TAudioEngine(window, library), Playlist(std::make_unique<TPlaylist>())
{
}

void TAudioObject::PlayNext()
{
    const int count = GetCount();
    if (count == 0)
        return;
    ++CurrentIndex;
    if (CurrentIndex >= count || CurrentIndex < 0)
        CurrentIndex = 0;
    Play(Playlist->GetFile(CurrentIndex));
}

void TAudioObject::PlayPrevious()
{
    const int count = GetCount();
    if (count == 0)
        return;
    // After deletions the index may lie far past the end: go to the last entry.
    CurrentIndex = std::min(CurrentIndex - 1, count - 1);
    if (CurrentIndex < 0)
        CurrentIndex = count - 1;
    Play(Playlist->GetFile(CurrentIndex));
}

void TAudioObject::PlayTrack(int i)
{
    if (i < 0 || i > GetCount() - 1)
        return;
    CurrentIndex = i;
    Play(Playlist->GetFile(i));
}

void TAudioObject::AddFiles(const QStringList& names)
{
    CurrentIndex = GetCount() - 1;
    for (const QString& name : names) {
        // An address without a known extension is a stream (radio) entry.
        if (IsSupportedFile(name) || (IsInternetAddress(name) && !isPlaylistFile(name)) || isHlsAddress(name))
            Playlist->Add(name, TitleFromPath(name));
        else
            LoadPlaylistFile(name);
    }
    PlayNext();
}

void TAudioObject::LoadPlaylistFile(const QString& name)
{
    const QString ext = UpperCaseAscii(ExtractFileExt(name));
    if (ext == QLatin1String(".PLS"))
        Playlist->LoadPLS(name);
    else if (ext == QLatin1String(".M3U") || ext == QLatin1String(".M3U8"))
        Playlist->LoadM3U(name);
}

void TAudioObject::ClearPlaylist()
{
    Playlist->Clear();
}

int TAudioObject::GetCount() const
{
    return Playlist->Count();
}

QString TAudioObject::GetTrackFile(int i) const
{
    if (i < 0 || i > GetCount() - 1)
        return {};
    return Playlist->GetFile(i);
}

QString TAudioObject::GetTrackTitle(int i) const
{
    if (i < 0 || i > GetCount() - 1)
        return {};
    return Playlist->GetTitle(i);
}

void TAudioObject::DeleteTrack(int i)
{
    Playlist->Delete(i);
}

void TAudioObject::InsertTrack(int i, const QString& file, const QString& title)
{
    Playlist->Insert(i, file, title);
}

void TAudioObject::SavePlaylist(const QString& name)
{
    Playlist->SavePLS(name);
}

QString TAudioObject::GetFileFilter() const
{
    return TAudioEngine::GetFileFilter() + QStringLiteral("|Playlist (pls/m3u)|*.pls;*.m3u");
}
