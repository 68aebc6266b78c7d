/*
 * Fetches the shell's icon for a path only on the application's own thread, giving null otherwise;
 * the caller owns each result, and a null icon copies to null.
 */
#include "disc/itemicon.h"

#include "rvl/gui/rvwin.h"

#include <QGuiApplication>
#include <QIcon>
#include <QThread>

std::unique_ptr<QIcon> ItemIcon(const char* path)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (path == nullptr || app == nullptr || QThread::currentThread() != app->thread()) return nullptr;
    return RVGetFileIcon(path, -32);
}

std::unique_ptr<QIcon> CopyIcon(const std::unique_ptr<QIcon>& icon)
{
    return icon ? std::make_unique<QIcon>(*icon) : nullptr;
}
