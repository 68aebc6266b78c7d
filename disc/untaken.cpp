/*
 * Checks that a source tree can be taken whole and, when it cannot, picks the message that tells
 * the user why. The check yields an error code and the offending path; the code chooses the text,
 * and the path is looked at again where the code alone is too vague.
 */
#include "disc/untaken.h"

#include "common/langtext.h"
#include "platform/userpath.h"
#include "platform/winerror.h"
#include "rvl/rvtreecheck.h"

const char* UntakenPathText(const char* path, std::uint32_t error, const std::string& winPath)
{
    if (error == platform::ERROR_BAD_FILE_TYPE) {
        const platform::OtherKind kind = RVOtherKindOf(winPath);
        return LangTextF(kind == platform::OtherKind::Socket ? 2001 : kind == platform::OtherKind::Device ? 2002 : 2000,
                         path);
    }
    // A folder that cannot be listed is told as such; a file as one that cannot be read.
    if (error == platform::ERROR_ACCESS_DENIED && !winPath.empty() && RVFileProblem(winPath) == error)
        return LangTextF(2003, path);
    const int text = error == platform::ERROR_FILENAME_EXCED_RANGE     ? 1550
                     : error == platform::ERROR_NO_UNICODE_TRANSLATION ? 1551
                     : error == platform::ERROR_CANT_RESOLVE_FILENAME  ? 1870
                                                                       : 1552;
    return LangTextF(text, path);
}

bool CheckSourceTree(const char* path, std::string& refusal)
{
    refusal.clear();
    std::string bad;
    if (RVCheckTree(path, bad))
        return true;
    // The reason travels in the platform's last error, so it is fetched before another call can
    // replace it.
    const std::uint32_t error = platform::GetLastError();
    if (error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND)
        return true;
    // The entry goes in twice: in the user's form for the wording, and as found for the lookups.
    refusal = UntakenPathText(platform::WinPathForUser(bad).c_str(), error, bad);
    return false;
}
