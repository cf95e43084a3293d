// Window sizes and the centred position, free of the toolkit so that the
// arithmetic can be tested without a display.
#pragma once
#include <optional>
#include <utility>

namespace fw::geometry {

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};
// The window manager's frame around the content, in pixels per side.
struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// A logical size as whole pixels: the nearest one (1000.5 gives 1001).
int whole_pixels(double logical);

// The content size a resize to `asked` really gives: never below the
// window's minimum.
Size size_taken(Size asked, std::optional<Size> minimum);

// Where the frame's top-left corner goes so that the frame (content and
// decorations) is centred in `area`.
Point centred_frame_origin(Rect area, Size content, Extents frame);

}  // namespace fw::geometry
