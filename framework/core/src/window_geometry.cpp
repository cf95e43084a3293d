#include "framework/core/window_geometry.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

namespace fw::geometry {

int whole_pixels(double logical) {
  if (!(logical > 0)) return 0;  // NaN and negatives
  if (logical >= INT_MAX) return INT_MAX;
  return static_cast<int>(std::lround(logical));
}

Size size_taken(Size asked, std::optional<Size> minimum) {
  if (!minimum) return asked;
  return {std::max(asked.width, minimum->width), std::max(asked.height, minimum->height)};
}

namespace {
// Floor division, so that an area smaller than the frame still splits evenly.
int half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
}  // namespace

Point centred_frame_origin(Rect area, Size content, Extents frame) {
  int outer_w = content.width + frame.left + frame.right;
  int outer_h = content.height + frame.top + frame.bottom;
  return {area.x + half(area.width - outer_w), area.y + half(area.height - outer_h)};
}

}  // namespace fw::geometry
