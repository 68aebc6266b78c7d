/*
 * Makes and removes media information folders and writes the small INI text that names a folder's
 * owner, each step answering false on failure.
 */
#include "mirel/mediafolder.h"

#include "mediainfo/mediainfo.h"
#include "platform/fs.h"
#include "rvl/rvfile.h"
#include "rvl/rvpath.h"

bool MakeMediaFolder(const std::string& path) { return platform::CreateDirectory(path); }

bool RemoveMediaFolder(const std::string& path) { return platform::RemoveDirectory(path); }

bool WriteFirstCatalogue(const std::string& folder, const std::string& owner, const std::string& name,
                         const std::string& comment)
{
    const std::string catalogue = folder + "\\" + MEDIAINFO_CATALOGUE;
    // An existing catalogue counts as success and keeps its content.
    if (RVPathExists(catalogue.c_str(), 0)) return true;
    const std::string text =
        "[CONFIG]\r\nOwner=" + owner + "\r\nName=" + name + "\r\nComment=" + comment + "\r\n\r\n";
    RVFile file;
    // Stops at the first failing step; Close counts too.
    return file.Open(catalogue.c_str(), "wb") && file.Write(text.data(), static_cast<DWORD>(text.size())) &&
           file.Close();
}
