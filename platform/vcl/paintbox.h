#pragma once
// A box the form draws on itself (TPaintBox) and the canvas it draws with: a brush
// and a pen, rectangles and ellipses given by their bounding rectangles, as the
// VCL's canvas takes them.
#include <QColor>
#include <QWidget>

#include "platform/vcl/control.h"

class QPainter;

namespace vcl {

// Windows colour values are 0x00BBGGRR.
QColor ColorFromRgbValue(unsigned value);

class TCanvas {
public:
    QColor BrushColor = Qt::white;
    QColor PenColor = Qt::black;
    // Both corners are outside the shape (right and bottom exclusive).
    void FillRect(int left, int top, int right, int bottom);
    void Rectangle(int left, int top, int right, int bottom);
    void Ellipse(int left, int top, int right, int bottom);

private:
    friend class TPaintBox;
    QPainter* painter_ = nullptr;
};

class TPaintBox : public QWidget, public TControl {
public:
    explicit TPaintBox(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    // Valid while OnPaint runs.
    TCanvas& Canvas() { return canvas_; }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void Repaint() { update(); }
    TNotifyEvent OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TCanvas canvas_;
};

} // namespace vcl
