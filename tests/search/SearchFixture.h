#pragma once
// Real folder trees in a temporary folder for the finder's tests, and a way
// to lose, for a while, the superuser's right to read and write anything, so
// unreadable folders and read-only files behave as they do for a user.

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "base/FileNameCodec.h"
#include "search/FindF.h"

// While alive, this thread has no right to bypass file permissions (the
// superuser's read and write override); a user's rights are unchanged.
class WithoutFileOverride {
public:
    WithoutFileOverride()
    {
        if (::syscall(SYS_capget, &FHeader, FSaved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER);
        FActive = ::syscall(SYS_capset, &FHeader, reduced) == 0;
    }
    ~WithoutFileOverride()
    {
        if (FActive)
            ::syscall(SYS_capset, &FHeader, FSaved);
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct FSaved[2]{};
    bool FActive = false;
};

// A local date-time packed as the finder's DOS date-time properties take it.
inline int32_t dosDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return int32_t(uint32_t(year - 1980) << 25 | uint32_t(month) << 21 | uint32_t(day) << 16 | uint32_t(hour) << 11
                   | uint32_t(minute) << 5 | uint32_t(second / 2));
}

class SearchTest : public ::testing::Test {
protected:
    // Paths are relative to the temporary folder; names may hold any bytes.
    std::string at(const std::string& relative) const { return dir.path().string() + "/" + relative; }
    QString base() const { return DecodeFileName(QByteArray::fromStdString(dir.path().string())); }
    QString qat(const std::string& relative) const { return DecodeFileName(QByteArray::fromStdString(at(relative))); }

    void folder(const std::string& relative) const { std::filesystem::create_directories(at(relative)); }

    void file(const std::string& relative, uint64_t size = 0) const
    {
        const std::string path = at(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        ::close(fd);
    }

    void link(const std::string& target, const std::string& relative) const
    {
        ASSERT_EQ(::symlink(target.c_str(), at(relative).c_str()), 0) << relative;
    }

    // Sets a local-time last-write and last-access time.
    void times(const std::string& relative, int year, int month, int day, int hour, int minute, int second,
               bool access = false) const
    {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = -1;
        const timespec when{mktime(&local), 0};
        const timespec keep{0, UTIME_OMIT};
        const timespec both[2] = {access ? when : keep, access ? keep : when};
        ASSERT_EQ(::utimensat(AT_FDCWD, at(relative).c_str(), both, AT_SYMLINK_NOFOLLOW), 0);
    }

    // "folder|name" for every entry a run reports, folders relative to the
    // temporary folder ("." for itself).
    QStringList walk(TFindFile& finder, uint32_t* result = nullptr)
    {
        QStringList seen;
        finder.OnFind = [&](TFindFile&, const TFindData& data, const QString& current, bool&) {
            seen << relative(current) + QLatin1Char('|') + data.cFileName;
        };
        const uint32_t code = finder.Run();
        if (result)
            *result = code;
        return seen;
    }

    QString relative(const QString& folder) const
    {
        if (folder == base())
            return QStringLiteral(".");
        return folder.startsWith(base() + QLatin1Char('/')) ? folder.mid(base().size() + 1) : folder;
    }

    testing_support::TempDir dir;
};
