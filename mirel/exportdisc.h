#pragma once
// TFormExportDisc: the manager's side of an export archive (virtual/export.h): where
// the archive of a disc is saved, and where an imported disc goes and under which
// name. One form owns one export or import and is never shown itself.
#include "platform/vcl/form.h"

#include <cstdint>
#include <string>

class RVQuarn;
class RVQuarns;

class TFormExportDisc : public vcl::TForm {
public:
    // discs: the manager's disc list, whose names an imported disc does not take;
    // discFolder: the default folder of virtual discs (Windows form); tellImported:
    // the disc window is open, so an import says what it made.
    TFormExportDisc(vcl::TForm* owner, const RVQuarns* discs, std::string discFolder, bool tellImported);
    ~TFormExportDisc() override;

    // Asks where to save the disc's archive and makes it; true when it was made.
    bool ExportDisc(RVQuarn& disc);
    // folder: a proposed parent folder on entry (Windows form, may be empty); the new
    // disc's folder on success, empty on failure.
    bool ImportArchive(const std::string& archive, std::string& folder);

private:
    // The parent folder and name of the new disc; false when the user gave up.
    bool ChooseDestination(std::int64_t realBytes, std::string& parent, std::string& name);
    bool BrowseParent(std::int64_t realBytes, std::string& parent);
    std::string NameClash(const std::string& parent, const std::string& name) const;

    const RVQuarns* discs_;
    std::string discFolder_;
    bool tellImported_;
};
