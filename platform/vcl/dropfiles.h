#pragma once
// Files dropped from the desktop's file manager onto a window (text/uri-list), handed
// over as the shell hands them in WM_DROPFILES: Windows-form paths, and only while
// the window accepts dropped files (DragAcceptFiles).
#include <QObject>
#include <QPoint>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vcl {

class TDropFiles : public QObject {
public:
    using Handler = std::function<void(const std::vector<std::string>& paths)>;
    TDropFiles(QWidget* window, Handler onDrop);
    // DragAcceptFiles: a window that does not accept shows the "no drop" cursor.
    void SetAccept(bool accept);
    bool Accepting() const { return accept_; }
    // Where the files were dropped, in the window's client area (DragQueryPoint);
    // the handler asks it.
    QPoint DropPoint() const { return point_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    Handler onDrop_;
    bool accept_ = false;
    QPoint point_;
};

} // namespace vcl
