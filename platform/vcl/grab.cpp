/*
 * Draws a widget off screen into a PNG after polishing it and activating its layout; false means
 * no picture was written.
 */
#include "platform/vcl/grab.h"

#include <QLayout>
#include <QPixmap>

namespace vcl {

bool GrabToPng(QWidget* widget, const std::string& hostPath)
{
    if (!widget) return false;
    widget->ensurePolished();
    if (QLayout* layout = widget->layout()) layout->activate();
    QPixmap picture = widget->grab();
    return !picture.isNull() && picture.save(QString::fromStdString(hostPath), "PNG");
}

} // namespace vcl
