/*
 * Finds pictures by number in two places, a map filled at run time and the Qt resources compiled
 * in. The bitmap look-up asks the map first, so a registered picture replaces a built-in one,
 * while the icon look-up asks the built-in pictures first.
 */
#include "forms/resources.h"

#include <QFile>
#include <QString>
#include <map>

// The built-in pictures live in a static library: register them before the first
// look-up.
static void InitPictures()
{
    // Qt does not allow Q_INIT_RESOURCE inside a namespace, so this function has to stay outside
    // the unnamed one below.
    static const bool done = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)done;
}

namespace {

std::map<int, QPixmap>& Pictures()
{
    static std::map<int, QPixmap> pictures;
    return pictures;
}

bool BuiltInPicture(const char* kind, int id, QPixmap& picture)
{
    InitPictures();
    // A file that exists but fails to load does not end the search: bitmap 1464 is tried as
    // 1464.png, then 1464.bmp, then 1464.ico.
    for (const char* ext : {"png", "bmp", "ico"}) {
        const QString name = QString(":/resources/%1/%2.%3").arg(kind).arg(id).arg(ext);
        if (QFile::exists(name) && picture.load(name)) return true;
    }
    return false;
}

bool RegisteredPicture(int id, QPixmap& picture)
{
    auto found = Pictures().find(id);
    if (found == Pictures().end() || found->second.isNull()) return false;
    picture = found->second;
    return true;
}

} // namespace

void RegisterResourceBitmap(int id, const QPixmap& picture) { Pictures()[id] = picture; }

void ForgetResources() { Pictures().clear(); }

bool LoadResourceBitmap(int id, QPixmap& picture)
{
    return RegisteredPicture(id, picture) || BuiltInPicture("bitmap", id, picture);
}

QIcon LoadResourceIcon(int id)
{
    QPixmap picture;
    if (BuiltInPicture("icon", id, picture) || RegisteredPicture(id, picture)) return QIcon(picture);
    return QIcon();
}
