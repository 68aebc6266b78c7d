#pragma once
// Shaped windows: a picture read as 32-bit pixels row by row (GetDIBits), a region
// made of rectangles (ExtCreateRegion) and a window cut to a region (SetWindowRgn).
#include <QPixmap>
#include <QRegion>

#include <cstdint>
#include <vector>

namespace vcl {

class TForm;

// The picture's pixels from the top row down, each 0x00RRGGBB as a 32-bit bottom-up
// bitmap holds it; false for an empty picture.
bool ReadPixelRows(const QPixmap& picture, int& width, int& height, std::vector<std::uint32_t>& pixels);

// A window region: the union of its rectangles, in window coordinates.
class TRegion {
public:
    // right and bottom are outside the rectangle, as in a RECT.
    void AddRect(int left, int top, int right, int bottom);
    int RectCount() const { return count_; }
    bool Contains(int x, int y) const { return region_.contains(QPoint(x, y)); }
    const QRegion& Region() const { return region_; }

private:
    QRegion region_;
    int count_ = 0;
};

// Cuts the form to the region: only its inside is drawn and takes the mouse. The
// window is repainted at once only with redraw; it repaints when next shown anyway.
void SetWindowRgn(TForm* form, const TRegion& region, bool redraw);

} // namespace vcl
