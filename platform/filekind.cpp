/*
 * Sorts a host path by its stat mode without opening it, so that a pipe with no other end cannot
 * block the check.
 */
#include "platform/filekind.h"

#include <sys/stat.h>

namespace platform {

OtherKind OtherKindOf(const std::string& hostPath)
{
    struct stat st {};
    if (hostPath.empty() || ::stat(hostPath.c_str(), &st) != 0)
        return OtherKind::None;
    if (S_ISFIFO(st.st_mode))
        return OtherKind::Pipe;
    if (S_ISSOCK(st.st_mode))
        return OtherKind::Socket;
    return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? OtherKind::Device : OtherKind::None;
}

} // namespace platform
