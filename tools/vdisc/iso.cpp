// vdisc iso FOLDER IMAGE: saves a one-track data disc as an ISO image, as the
// manager's ISO export does.
#include "platform/daemon.h"
#include "tools/support/cli.h"
#include "tools/support/output.h"
#include "tools/support/progress.h"
#include "tools/vdisc/vdisc.h"
#include "virtual/Vdcls.h"
#include "virtual/cvtiso.h"

namespace vdisc {

namespace {

// Both callers rule out ISO_DONE first, since the default would call it cancelled.
std::string ResultText(IsoExportResult result)
{
    switch (result) {
    case ISO_NOT_ONE_TRACK: return "is not a disc of one track";
    case ISO_TRACK_IN_FILE: return "keeps its track in a file of its own; that file is the image";
    case ISO_NOT_PLAIN_DATA: return "does not hold a data track of 2048-byte user blocks";
    case ISO_NO_SPACE: return "does not fit on the disk";
    case ISO_READ_FAILED: return "could not be read";
    case ISO_WRITE_FAILED: return "could not be written whole";
    default: return "was cancelled";
    }
}

} // namespace

// Each check needs the one before: the path must name a disc, the disc must load, and its layout
// must suit an ISO image before the output is considered at all.
int Iso(const std::vector<std::string>& args, bool force)
{
    if (args.size() != 2)
        return tool::WrongUsage("iso takes FOLDER and IMAGE");
    if (int code = CheckDiscNamed(args[0]))
        return code;
    RVQuarn disc;
    if (!disc.Load(args[0]))
        return ReportError(disc.LastError(), disc.LastErrorFile());
    if (IsoExportResult refused = CheckIsoExport(disc); refused != ISO_DONE)
        return tool::Fail(args[0], ResultText(refused));
    // The loaded disc goes along so that the output can be checked against the disc it is read
    // from.
    if (!tool::MayWriteImage(args[1], force, {&disc, args[0]}))
        return tool::kFailure;
    IsoExportResult result;
    {
        tool::Progress progress("Writing", 100, "%");
        // A stop request makes the callback return false, which ends the export as ISO_CANCELLED;
        // the progress display is gone by the time that is acted on.
        result = ExportIsoImage(disc, args[1], [&](int percent) {
            progress.Show(percent);
            return !platform::TakeStopRequest();
        });
    }
    if (result == ISO_CANCELLED)
        platform::EndForStopRequest();
    // A read failure is the disc's, any other the image's.
    if (result != ISO_DONE)
        return tool::Fail(result == ISO_READ_FAILED ? args[0] : args[1], ResultText(result));
    return tool::kSuccess;
}

} // namespace vdisc
