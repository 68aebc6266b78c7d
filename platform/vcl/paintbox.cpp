/*
 * Lets an OnPaint handler draw through a painter that the canvas only borrows. paintEvent lends it
 * for the length of the handler; at other times the drawing calls do nothing.
 */
#include "platform/vcl/paintbox.h"

#include <QPainter>

namespace vcl {

// Red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColorFromRgbValue(unsigned value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

void TCanvas::FillRect(int left, int top, int right, int bottom)
{
    // A QRect built from two points includes both, so 0 to 10 becomes 0 to 9, ten pixels.
    if (painter_)
        painter_->fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), BrushColor);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    if (!painter_)
        return;
    painter_->setPen(PenColor);
    painter_->setBrush(BrushColor);
    // The outline adds a pixel at the right and bottom: 0 to 10 gives a QRect nine wide, ten with
    // the pen.
    painter_->drawRect(QRect(QPoint(left, top), QPoint(right - 2, bottom - 2)));
}

void TCanvas::Ellipse(int left, int top, int right, int bottom)
{
    if (!painter_)
        return;
    painter_->setPen(PenColor);
    painter_->setBrush(BrushColor);
    painter_->drawEllipse(QRect(QPoint(left, top), QPoint(right - 2, bottom - 2)));
}

TPaintBox::TPaintBox(QWidget* parent, const std::string& name) : QWidget(Container(parent))
{
    SetObjectName(this, name);
}

void TPaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    canvas_.painter_ = &painter;
    Fire(OnPaint, this);
    // The painter is a local, so the pointer must not outlive this call.
    canvas_.painter_ = nullptr;
}

} // namespace vcl
