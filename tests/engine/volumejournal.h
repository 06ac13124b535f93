#pragma once

// A journal that names the top folder's volume, as a job writes on a drive whose inode numbers
// change at a mount, so that the undo tells each file by its size and time: the engine's and
// pelrin-cli's tests of the files changed after a job reach that case on any file system.

#include "engine/journal/journalformat.h"
#include "engine/journaltext.h"
#include "engine/testdir.h"
#include "engine/journal/volume.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace pelrin::testing {

// The journal's text for renames (names relative to top) already made. The inode numbers in its
// records are wrong on purpose: they must not count. Empty when the mount table does not show the
// folder's volume.
inline std::string VolumeJournal(const TestDir& top,
                                 const std::vector<std::pair<std::string, std::string>>& renames)
{
    char* real = ::realpath(top.path().c_str(), nullptr);
    const std::string path = real ? real : "";
    std::free(real);
    struct stat topStat {};
    VolumePlace place;
    if (path.empty() || ::lstat(path.c_str(), &topStat) != 0 ||
        !PlaceOf(ReadMountInfo(), topStat.st_dev, path, SystemDevices(), &place))
        return {};
    const JournalVolume volume{place.volume, place.under};
    std::string text = JournalHeader(path, 1, 1, NowTime(), &volume, 3);
    for (const auto& [from, to] : renames) {
        struct stat st {};
        if (::lstat((path + "/" + from).c_str(), &st) != 0)
            return {};
        const FileStamp stamp = StampOf(st.st_size, st.st_mtim);
        text += FormatJournalLine(JournalText::Line(JournalLine::Kind::kRename, [&](JournalLine& l) {
                    l.device = 1;
                    l.inode = 99;
                    l.oldPath = path + "/" + from;
                    l.newPath = path + "/" + to;
                    l.hasStamp = true;
                    l.stamp = stamp;
                })) + "\n";
    }
    return text;
}

} // namespace pelrin::testing
