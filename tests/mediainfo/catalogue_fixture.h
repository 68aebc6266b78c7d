/*
 * Prepares input for the catalogue tests: host paths in the form the catalogue takes, entries
 * whose preset fields a test may still change before handing them over, and files or folders made
 * to look older than they are.
 */
#pragma once
// What the catalogue tests share: Windows forms of host paths, hand-made entries and
// back-dated files.
#include "mediainfo/mediainfo.h"
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <utime.h>

namespace catalogue_test {

inline std::string WinForm(const std::string& host)
{
    std::string win;
    platform::HostToWinPath(host, win);
    return win;
}

inline std::unique_ptr<RVMediaItem> Entry(const std::string& name, const std::string& owner,
                                          int limit = RVMediaItem::NoAccessLimit)
{
    auto item = std::make_unique<RVMediaItem>();
    item->Name = name;
    item->Owner = owner;
    item->Folder = "\\\\" + owner + "\\DISCS\\" + name;
    item->Type = "DataCd";
    item->Stamp = 1700000000;
    item->AccessLimit = limit;
    return item;
}

// The shift starts from the present times, so calls add up: 25 and then 6 seconds make 31. A
// failed ASSERT leaves only this function, not the calling test.
inline void Backdate(const std::string& host, int seconds)
{
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    utimbuf times{st.st_atime - seconds, st.st_mtime - seconds};
    ASSERT_EQ(::utime(host.c_str(), &times), 0);
}

} // namespace catalogue_test
