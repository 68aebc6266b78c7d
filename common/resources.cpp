/*
 * Keeps the registered pictures in one process-wide map. Registering a number again replaces its
 * picture, and a null picture counts as missing.
 */
#include "common/resources.h"

#include <map>

namespace {
std::map<int, QPixmap>& Pictures()
{
    // Built on first use, so pictures can be registered even during static initialisation.
    static std::map<int, QPixmap> pictures;
    return pictures;
}
} // namespace

void RegisterResourceBitmap(int id, const QPixmap& picture) { Pictures()[id] = picture; }

void ForgetResources() { Pictures().clear(); }

bool LoadResourceBitmap(int id, QPixmap& picture)
{
    auto found = Pictures().find(id);
    if (found == Pictures().end() || found->second.isNull()) return false;
    picture = found->second;
    return true;
}

QIcon LoadResourceIcon(int id)
{
    QPixmap picture;
    return LoadResourceBitmap(id, picture) ? QIcon(picture) : QIcon();
}
