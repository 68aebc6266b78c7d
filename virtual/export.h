#pragma once
// Export archives: a disc folder packed into one LHA archive (extension QMU) with the
// suite's 128-byte trailer after the archive data, to travel to another computer,
// and the import that unpacks one into a new disc folder. What an archive names is
// outside input: its members are confined to the new folder, its trailer's name must
// be a plain folder name, and every file the imported disc names must be one it
// brought along. An import that fails leaves nothing behind. Paths are host paths.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RVQuarn;
class RVQuarns;

// Added in lower case, as names on Linux are; archives are known by it in either case.
inline constexpr const char* EXPORT_EXTENSION = "qmu";
inline constexpr std::size_t EXPORT_TRAILER_SIZE = 128;

struct ExportTrailer {
    std::int64_t RealBytes = 0;   // bytes the disc occupies
    std::string Name;             // the disc name, NUL-terminated in 80 bytes

    std::vector<std::uint8_t> Bytes() const;
    // False for a record without the magic or whose name lacks its NUL.
    bool Read(const std::uint8_t* record);
};

// The file's extension is QMU (any case) and its last 128 bytes are a trailer.
bool ReadExportTrailer(const std::string& path, ExportTrailer* trailer = nullptr);

// The archiver command that packs the disc (Windows-form paths, as the archiver
// takes them); storeOnly forces "/raxz" for a disc without track files of its own.
std::string ExportCommand(RVQuarn& disc, const std::string& archive, bool storeOnly);

enum ExportStatus : int {
    EXPORT_DONE = 0,
    EXPORT_ARCHIVER_FAILED = 1,   // the archiver's result is in the output
    EXPORT_NO_TRAILER = 2,        // the trailer could not be appended
    IMPORT_NOT_AN_ARCHIVE = 3,    // no export archive (or cut short: no trailer)
    IMPORT_BAD_NAME = 4,          // the trailer's name cannot name a folder
    IMPORT_NO_SPACE = 5,
    IMPORT_EXISTS = 6,            // the destination exists, or a known disc has the name
    IMPORT_NOT_A_DISC = 7,        // the archive did not hold a disc
    IMPORT_FOREIGN_FILE = 8,      // the disc names a file it did not bring along
    IMPORT_FAILED = 9,            // the folder could not be made or put in place
    EXPORT_NO_SPACE = 10,         // the archive's folder has less room than the disc takes
    EXPORT_NOT_PLACED = 11,       // no room beside the archive to make it, or it could not
                                  // take its place (the last error says why)
};

struct ArchiverRun {
    int Result = -1;      // the archiver's result (0 success)
    std::string Output;   // its messages, for the program log
};

// Packs the disc into archive (an existing file is replaced) and appends the trailer;
// refused with EXPORT_NO_SPACE first when the archive's folder has less room than the
// disc takes. stop, when given, is asked often while the archiver works; true ends the
// export with EXPORT_ARCHIVER_FAILED and no archive.
ExportStatus ExportDisc(RVQuarn& disc, const std::string& archive, bool storeOnly, ArchiverRun& run,
                        const std::function<bool()>& stop = {});
// The same, made whole beside archive and put in its place only then: an earlier
// archive there stays whole until a new one replaces it, and a failed export leaves
// nothing behind.
ExportStatus ExportDiscWhole(RVQuarn& disc, const std::string& archive, bool storeOnly, ArchiverRun& run);

// The first of name, name-2, name-3 ... that is neither a folder in parent nor the
// name of a disc in known (when given).
std::string FreeImportName(const std::string& parent, const std::string& name, const RVQuarns* known);

// Unpacks the archive into parent/name, name being the trailer's name unless given;
// folder receives the new disc folder. The disc's header carries the name it got.
// stop, when given, is asked often while the archiver works; true ends the import with
// EXPORT_ARCHIVER_FAILED and nothing unpacked.
ExportStatus ImportArchive(const std::string& archive, const std::string& parent, const std::string& name,
                           std::string& folder, ArchiverRun& run, const std::function<bool()>& stop = {});

// ImportArchive into the trailer's name, or the first of name-2, name-3 ... that is
// free at the moment the disc takes its place, so that imports at once into one
// parent each make a folder of their own.
ExportStatus ImportArchiveUnderFreeName(const std::string& archive, const std::string& parent, std::string& folder,
                                        ArchiverRun& run, const std::function<bool()>& stop = {});

// A received archive that the import may remove afterwards: named "$..." or
// "@TEMP..." and lying in the temporary folder, where received files are put.
bool IsReceivedTemporaryArchive(const std::string& archive);
