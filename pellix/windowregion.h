#pragma once
// The outline of a picture as a window region, so that a window takes the shape of
// its background picture.
#include "platform/vcl/region.h"

#include <QPixmap>

namespace pellix {

// Every run of pixels in a row whose colour differs from the top-left pixel's becomes
// a rectangle of the region; false (no region) for an empty picture.
bool MakeWindowRegion(const QPixmap& bitmap, vcl::TRegion& region);

} // namespace pellix
