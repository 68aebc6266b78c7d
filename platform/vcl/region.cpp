/*
 * Copies a picture into a flat pixel array and cuts a form to a union of rectangles.
 */
#include "platform/vcl/region.h"

#include <QImage>

#include "platform/vcl/form.h"

namespace vcl {

bool ReadPixelRows(const QPixmap& picture, int& width, int& height, std::vector<std::uint32_t>& pixels)
{
    // On failure the output arguments keep their old values.
    if (picture.isNull()) return false;
    // One fixed format lets each row be read as QRgb, whatever the picture's depth.
    const QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
    width = image.width();
    height = image.height();
    pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Rows are packed without padding: at width 4, the pixel x 1, y 2 lands at index 9. The
        // mask drops the unused top byte.
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = row[x] & 0xFFFFFFu;
    }
    return true;
}

void TRegion::AddRect(int left, int top, int right, int bottom)
{
    // Empty or reversed rectangles are neither added nor counted; overlapping ones count
    // separately.
    if (right <= left || bottom <= top) return;
    region_ += QRect(left, top, right - left, bottom - top);
    ++count_;
}

void SetWindowRgn(TForm* form, const TRegion& region, bool redraw)
{
    form->setMask(region.Region());
    if (redraw) form->repaint();
}

} // namespace vcl
