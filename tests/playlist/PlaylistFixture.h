#pragma once
// A temporary folder with a few (empty) track files in it, for the playlist
// readers: they only ask whether a file exists.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "QtPrinters.h"
#include "TestFiles.h"
#include "playlist/PlayListClass.h"

class PlaylistFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(FDir.path() / "lists" / "sub");
        std::filesystem::create_directories(FDir.path() / "other");
        std::filesystem::create_directories(FDir.path() / "lists" / "folder.mp3");
        for (const char* name : {"lists/song.mp3", "lists/a.b.mp3", "lists/sub/a.mp3", "other/x.mp3",
                                 "lists/\xE6\x9B\xB2.mp3", "lists/\xE3\x82\xBD\xE3\x83\xB3\xE3\x82\xB0.mp3"})
            testing_support::writeFile(FDir.file(name), "");
    }

    // Absolute path below the temporary folder, as a QString.
    QString at(const std::string& relative) const { return QString::fromStdString(FDir.file(relative)); }
    std::string bytesAt(const std::string& relative) const { return FDir.file(relative); }

    QString writeList(const std::string& name, const std::string& bytes)
    {
        testing_support::writeFile(FDir.file("lists/" + name), bytes);
        return at("lists/" + name);
    }

    testing_support::TempDir FDir;
    TPlaylist FList;
};
