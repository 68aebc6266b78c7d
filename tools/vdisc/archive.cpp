// vdisc export FOLDER ARCHIVE, vdisc import ARCHIVE PARENT: a disc packed into one
// export archive to travel, and unpacked into a new disc folder, as the manager's
// export and import do.
#include "platform/daemon.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "tools/support/cli.h"
#include "tools/support/discs/discs_in_use.h"
#include "tools/support/output.h"
#include "tools/vdisc/vdisc.h"
#include "virtual/Vdcls.h"
#include "virtual/export.h"
#include "virtual/vd_paths.h"

#include <cstdio>

namespace vdisc {

namespace {

namespace hostfs = platform::hostfs;

std::string ImportText(ExportStatus status)
{
    switch (status) {
    case IMPORT_NOT_AN_ARCHIVE: return "is not an export archive, or is cut short";
    case IMPORT_BAD_NAME: return "names its disc with a name that cannot name a folder";
    case IMPORT_NO_SPACE: return "does not fit on the disk";
    case IMPORT_EXISTS: return "gives a disc folder that exists already";
    case IMPORT_NOT_A_DISC: return "does not hold a virtual disc";
    case IMPORT_FOREIGN_FILE: return "holds a disc that names a file it does not bring along";
    default: return "could not be unpacked";
    }
}

// The archiver's messages, for someone who wants to know what went wrong.
void ShowArchiverOutput(const ArchiverRun& run)
{
    if (!run.Output.empty())
        std::fputs(run.Output.c_str(), stderr);
}

// The suite finds a name ignoring case, so "T.QMU" beside "T.qmu" is that file: the
// archiver would write into it while a check of the exact name found nothing.
std::string AsTheSuiteFindsIt(const std::string& host)
{
    std::string win, found;
    return platform::HostToWinPath(host, win) && platform::WinToHostPath(win, found) ? found : host;
}

} // namespace

int Export(const std::vector<std::string>& args, bool force)
{
    if (args.size() != 2)
        return tool::WrongUsage("export takes FOLDER and ARCHIVE");
    std::string archive = args[1];
    // An export archive is known by its extension.
    if (!vdpaths::SameIgnoringCase(vdpaths::Extension(vdpaths::LastComponent(archive)), EXPORT_EXTENSION))
        archive += std::string(".") + EXPORT_EXTENSION;
    archive = AsTheSuiteFindsIt(archive);
    if (int code = CheckDiscNamed(args[0]))
        return code;
    RVQuarn disc;
    if (!disc.Load(args[0]))
        return ReportError(disc.LastError(), disc.LastErrorFile());
    if (!tool::OutsideDiscs(archive, {&disc, args[0]}) || !tool::NotBeingWritten(args[0]))
        return tool::kFailure;
    hostfs::EntryInfo info;
    if (hostfs::GetLinkInfo(archive, info) && !force)
        return tool::Fail(archive, "exists (--force replaces it)");
    if (!tool::MayWriteFile(archive, {&disc, args[0], nullptr, true}))
        return tool::kFailure;
    tool::StagedOutput staged(archive);
    if (!staged.Begin())
        return tool::FailWithLastError(archive);
    ArchiverRun run;
    // A stop request ends the program from within the archiver, the unfinished
    // archive taken away.
    const ExportStatus status = ExportDisc(disc, staged.Work(), false, run, [&staged] {
        staged.EndIfStopRequested();
        return false;
    });
    if (status != EXPORT_DONE) {
        ShowArchiverOutput(run);
        if (status == EXPORT_NO_SPACE)
            return tool::Fail(archive, "would not fit on the disk, which has less room than the disc takes");
        return tool::Fail(archive, status == EXPORT_NO_TRAILER ? "could not be written whole"
                                                               : "could not be made (error " + std::to_string(run.Result) + ")");
    }
    staged.EndIfStopRequested();
    if (!staged.Commit())
        return tool::FailWithLastError(archive);
    std::printf("Archive=%s\n", archive.c_str());
    return tool::kSuccess;
}

int Import(const std::vector<std::string>& args, bool)
{
    if (args.size() != 2)
        return tool::WrongUsage("import takes ARCHIVE and PARENT");
    std::string parent = args[1];
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    hostfs::EntryInfo info;
    if (!hostfs::GetInfo(parent, info) || !info.directory)
        return tool::Fail(args[1], "is not a folder");
    const std::string archive = AsTheSuiteFindsIt(args[0]);
    if (!tool::IsReadableFile(archive, "a disc is imported from an export archive", args[0]))
        return tool::kFailure;
    ExportTrailer trailer;
    if (!ReadExportTrailer(archive, &trailer))
        return tool::Fail(args[0], ImportText(IMPORT_NOT_AN_ARCHIVE));
    std::string folder;
    ArchiverRun run;
    const std::string name = vdpaths::IsPlainName(trailer.Name) ? FreeImportName(parent, trailer.Name, nullptr) : "";
    if (!tool::OutsideDiscs(parent + "/" + (name.empty() ? std::string(EXPORT_EXTENSION) : name)))
        return tool::kFailure;
    // A stop request ends the unpacking, which takes away what it unpacked.
    bool stopped = false;
    // Another import into parent at once takes the next free name, as a taken name does.
    const ExportStatus status = ImportArchiveUnderFreeName(archive, parent, folder, run, [&stopped] {
        return stopped = stopped || platform::TakeStopRequest();
    });
    if (stopped)
        platform::EndForStopRequest();
    if (status != EXPORT_DONE) {
        ShowArchiverOutput(run);
        return tool::Fail(args[0], ImportText(status));
    }
    std::printf("Folder=%s\n", folder.c_str());
    return tool::kSuccess;
}

} // namespace vdisc
