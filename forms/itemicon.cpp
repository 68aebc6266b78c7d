/*
 * Turns an icon description into an image; the first source filled in, shell path, icon file or
 * resource number, decides alone, so a failed shell lookup does not go on to the icon file.
 */
#include "forms/itemicon.h"

#include "forms/resources.h"
#include "rvl/gui/rvwin.h"

#include <QGuiApplication>
#include <QIcon>
#include <QThread>

std::unique_ptr<QIcon> IconImage(const DiscIcon& icon)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) return nullptr;
    if (!icon.ShellPath.empty()) return RVGetFileIcon(icon.ShellPath.c_str(), -32);
    if (!icon.File.empty()) return RVExtractProgramIcon(icon.File.c_str(), 0);
    if (icon.Resource == 0) return nullptr;
    QIcon builtIn = LoadResourceIcon(icon.Resource);
    return builtIn.isNull() ? nullptr : std::make_unique<QIcon>(builtIn);
}
