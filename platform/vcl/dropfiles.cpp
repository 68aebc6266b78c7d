/*
 * Turns files dropped on a window into Windows paths and hands them to one callback. An event
 * filter on the window answers the drag events and the drop by the same test: accepting is
 * switched on and at least one path can be mapped. Other events go on to the window.
 */
#include "platform/vcl/dropfiles.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "platform/vcl/paths.h"

namespace vcl {
namespace {

// The local files of a drop, in Windows form; names the file layer cannot map are left out.
std::vector<std::string> DroppedPaths(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        std::string path = WindowsPath(url.toLocalFile().toStdString());
        if (!path.empty()) paths.push_back(path);
    }
    return paths;
}

} // namespace

// The window is also the QObject parent, so it deletes this filter with itself.
TDropFiles::TDropFiles(QWidget* window, Handler onDrop) : QObject(window), window_(window), onDrop_(std::move(onDrop))
{
    window_->installEventFilter(this);
}

void TDropFiles::SetAccept(bool accept)
{
    accept_ = accept;
    window_->setAcceptDrops(accept);
}

bool TDropFiles::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (accept_ && !DroppedPaths(drag->mimeData()).empty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        // True keeps even a refused drag from the window's own handlers.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::vector<std::string> paths = DroppedPaths(drop->mimeData());
        if (!accept_ || paths.empty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // Set before the callback runs, so the point already belongs to this drop.
        point_ = drop->position().toPoint();
        if (onDrop_) onDrop_(paths);
        return true;
    }
    default:
        return false;
    }
}

} // namespace vcl
