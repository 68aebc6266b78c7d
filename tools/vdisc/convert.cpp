/*
 * Checks the disc name, the control file, the image beside it and the target folder, then converts
 * into a staged work folder that takes the target's place once the conversion has succeeded. The
 * converter reports through a shared progress record, which a callback turns into the display and
 * uses as its moment to honour a stop request. Each failed check returns before the staging
 * begins.
 */
#include "platform/hostfs.h"
#include "platform/roots.h"
#include "tools/support/cli.h"
#include "tools/support/output.h"
#include "tools/support/progress.h"
#include "tools/vdisc/vdisc.h"
#include "virtual/clonecd_disc.h"

#include <cstdio>

namespace hostfs = platform::hostfs;

// Makes PARENT/NAME a virtual disc from the CloneCD image whose control file is
// CCDFILE, the image beside it with the extension "img".
int vdisc::Convert(const std::vector<std::string>& args, bool)
{
    if (args.size() != 3)
        return tool::WrongUsage("convert takes CCDFILE, PARENT and NAME");
    const std::string& control = args[0];
    const std::string& parent = args[1];
    const std::string& name = args[2];
    if (CloneCdFault fault = CheckCloneCdDiscName(name); fault != CloneCdFault::None)
        return tool::Fail(name, CloneCdFaultText(fault));
    hostfs::EntryInfo info;
    if (!hostfs::GetInfo(control, info))
        return tool::FailWithLastError(control);
    const std::string image = CloneCdCompanion(control, "img");
    if (!hostfs::GetInfo(image, info))
        return tool::FailWithLastError(image);
    // PARENT "discs" and "discs/" both give "discs/NAME". An empty PARENT adds no slash, since
    // "/NAME" would lie in the root instead of the current folder.
    const std::string folder = parent + (parent.empty() || parent.back() == '/' ? "" : "/") + name;
    if (hostfs::GetLinkInfo(folder, info))
        return vdisc::ReportError(VDERR_ALREADY_EXISTS, folder);
    if (!tool::MayMakeFolder(folder))
        return tool::kFailure;

    tool::StagedOutput staged(folder);
    if (!staged.Begin() || !platform::EnsureDirectory(staged.Work(), 0777))
        return tool::FailWithLastError(folder);
    CloneCdProgress progress;
    tool::Progress shown("Converting", 0, "MB");
    // The counts are shifted from bytes to MB: 734003200 >> 20 shows as 700. The total is set
    // again on each call because the display starts with 0. A stop is handled through staged, not
    // through the result, which is the same false every time.
    const auto between = [&] {
        shown.SetTotal(progress.Total >> 20);
        shown.Show(progress.Done >> 20);
        staged.EndIfStopRequested();
        return false;
    };
    const CloneCdFault fault = ConvertCloneCdImage(image, staged.Work(), name, progress, between);
    // A write failure is blamed on the target folder, any other fault on the control file the user
    // typed.
    if (fault != CloneCdFault::None)
        return tool::Fail(fault == CloneCdFault::WriteFailed ? folder : control, CloneCdFaultText(fault));
    shown.End();
    if (const int placed = vdisc::PlaceNew(staged, folder); placed != tool::kSuccess)
        return placed;
    std::printf("Folder=%s\n", folder.c_str());
    return tool::kSuccess;
}
