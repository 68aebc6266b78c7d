/*
 * Scans a picture row by row and adds its visible runs to the caller's region as rectangles one
 * pixel high.
 */
#include "pellix/windowregion.h"

#include <cstdint>
#include <vector>

namespace pellix {

bool MakeWindowRegion(const QPixmap& bitmap, vcl::TRegion& region)
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    if (!vcl::ReadPixelRows(bitmap, width, height, pixels))
        return false;
    const std::uint32_t transparent = pixels[0];
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width;) {
            if (row[x] == transparent) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < width && row[x] != transparent)
                ++x;
            // x already stands one past the run, and right and bottom are exclusive: pixels 3 to 5
            // of row 2 give (3, 2, 6, 3).
            region.AddRect(first, y, x, y + 1);
        }
    }
    return true;
}

} // namespace pellix
