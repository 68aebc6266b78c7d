/*
 * Builds a project's disc image by filling in a formatter thread from the global project settings
 * and the caller's run, then polling it until it signals that it is done. While it runs, its
 * progress and latest message go to whichever controls the view supplies, and a cancel request is
 * passed on to it. The outcome is written back into the same run structure that carried the
 * inputs.
 */
#include "ostrel/imagemaker.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/projectsettings.h"
#include "common/utility.h"
#include "disc/cditem.h"
#include "disc/formatter/Cdfsfmt.h"
#include "ostrel/unitdata.h"
#include "rvl/gui/rvwin.h"

#include <algorithm>
#include <cstring>

namespace {

// A path in a message is shown shortened to its label; a failure is a sentence, shown
// whole on as many lines as it takes.
void ShowMessage(vcl::TLabel* label, const std::string& message)
{
    if (!label)
        return;
    const bool failure = message.rfind("Error:", 0) == 0;
    label->setWordWrap(failure);
    if (!failure && ((message.size() > 1 && message[1] == ':') || message.rfind('/', 0) == 0))
        RVSetMinimizedPathOnForm(label, message.c_str());
    else
        label->SetCaption(message);
}

// The message is shared with the formatter thread, so it is copied under the lock. When the lock
// is not obtained the result is an empty string.
std::string FormatterMessage(TThreadCdfsFormatter& formatter)
{
    std::string message;
    if (TThreadCdfsFormatter::LockMessage(true)) {
        message = formatter.Message;
        TThreadCdfsFormatter::LockMessage(false);
    }
    return message;
}

} // namespace

bool MakeProjectImage(TUnitData& unit, ProjectImageRun& run, const ImageProgressView& view)
{
    // The formatter gets pointers to these stack buffers, so this function must not return before
    // the thread has ended. With Joliet the primary descriptor is built as FS_DOS, and the second
    // buffer is filled and passed on only in that case.
    std::uint8_t primary[2048], joliet[2048];
    const bool jolietTree = FileSystem == FS_JOLIET;
    BuildVolumeDescriptor(primary, jolietTree ? FS_DOS : FileSystem, VolumeName, FormatterTimeZone);
    if (jolietTree)
        BuildVolumeDescriptor(joliet, FS_JOLIET, AltVolumeName, FormatterTimeZone);

    TThreadCdfsFormatter formatter;
    formatter.Items = &unit.Items;
    formatter.AltNames = &unit.AltNames;
    formatter.AppendDrive = run.appendDrive;
    formatter.TargetSession = run.targetSession;
    formatter.FileSystem = std::uint8_t(FileSystem);
    formatter.TimeZone = std::uint8_t(FormatterTimeZone);
    formatter.StartBlock = run.startBlock;
    formatter.OnTheFly = run.onTheFly;
    formatter.InlineThreshold = 4096;
    formatter.PrimaryTemplate = primary;
    formatter.JolietTemplate = jolietTree ? joliet : nullptr;
    formatter.MinimumBlocks = run.minimumBlocks;
    formatter.BootImage = BootImageFile[0] && PathExistsAny(BootImageFile) ? BootImageFile : nullptr;
    formatter.XaMode = run.xa;
    formatter.ImageFile = run.imageFile;
    // What the project leaves out stays out of its image too.
    RVStrs excluded;
    unit.Items.GetExcludedPaths(excluded);
    for (int i = 0; i < excluded.Count(); ++i)
        formatter.ExcludedPaths.emplace_back(excluded.Item(i));
    unit.Items.GetExcludedExtensions(formatter.ExcludedExtensions);
    formatter.ExcludeHidden = unit.Items.GetExcludeHidden();

    const std::int64_t dataBlocks = unit.Items.TotalBlocks();
    // Blocks per percent, at least 1 so that an empty project does not divide by zero. With 25000
    // blocks the step is 250, and 5000 written shows 20. With 250 blocks the step rounds down to
    // 2, so the last blocks would give 125, hence the cap at 100 below.
    const std::int64_t step = std::max<std::int64_t>(1, dataBlocks / 100);
    bool stopped = false;
    formatter.Resume();
    // A cancel that came before the formatter started stops it at its first look.
    if (view.cancelled && view.cancelled()) {
        stopped = true;
        formatter.Terminate();
        if (view.cancelling)
            view.cancelling();
    }
    while (formatter.DoneEvent.Wait(300) != platform::WaitResult::Signaled) {
        const int written = formatter.BlocksWritten;
        const int position = int(std::min<std::int64_t>(100, written ? written / step : formatter.Percent.load()));
        if (view.bar)
            view.bar->SetPosition(position);
        if (view.gauge)
            view.gauge->SetCaption(LangTextF(157, position));
        ShowMessage(view.item, FormatterMessage(formatter));
        // The flag keeps Terminate and the cancelling callback to one call. The loop still runs on
        // until the formatter signals that it is done.
        if (!stopped && ((view.cancelled && view.cancelled()) || (Application && Application->Terminated()))) {
            stopped = true;
            formatter.Terminate();
            if (view.cancelling)
                view.cancelling();
        }
        WaitPumping(100);
    }
    // The results are read only after the thread has ended, when it can no longer change them.
    formatter.WaitFor();
    run.message = FormatterMessage(formatter);
    ShowMessage(view.item, run.message);
    run.status = formatter.Status;
    run.totalBlocks = formatter.TotalBlocks;
    run.imageStart = formatter.StartBlock;
    return run.status == CDFS_DONE;
}
