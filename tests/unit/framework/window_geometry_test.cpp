#include "framework/core/window_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace fw::geometry;

TEST(WindowGeometry, LogicalSizesRoundToTheNearestPixel) {
  const std::pair<double, int> cases[] = {
      {1000.0, 1000}, {1000.4, 1000}, {1000.5, 1001},
      {1000.9, 1001}, {319.5, 320},   {0.4, 0},
      {-5, 0},        {7680, 7680},   {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (auto [logical, pixels] : cases) EXPECT_EQ(whole_pixels(logical), pixels) << logical;
}

TEST(WindowGeometry, TheMinimumHoldsAgainstASmallerSize) {
  struct Case {
    Size asked;
    std::optional<Size> minimum;
    Size taken;
  };
  const Case cases[] = {
      {{320, 240}, Size{480, 360}, {480, 360}},   {{320, 600}, Size{480, 360}, {480, 600}},
      {{1280, 240}, Size{480, 360}, {1280, 360}}, {{1280, 800}, Size{480, 360}, {1280, 800}},
      {{320, 240}, std::nullopt, {320, 240}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(size_taken(c.asked, c.minimum), c.taken) << c.asked.width << "x" << c.asked.height;
  }
}

TEST(WindowGeometry, TheFrameIsCentredNotTheContent) {
  struct Case {
    Rect area;
    Size content;
    Extents frame;
    Point origin;
  };
  const Case cases[] = {
      // No frame: the content itself is centred.
      {{0, 0, 1920, 1080}, {1280, 800}, {}, {320, 140}},
      // A title bar of 21 and borders of 1: the whole frame is centred.
      {{0, 0, 1920, 1080}, {1280, 800}, {1, 1, 21, 1}, {319, 129}},
      // A work area that does not start at the origin (a panel on the left).
      {{48, 30, 1872, 1050}, {480, 360}, {1, 1, 21, 1}, {48 + 695, 30 + 334}},
      // A frame larger than the area stays centred on it.
      {{0, 0, 800, 600}, {1000, 700}, {2, 2, 20, 2}, {-102, -61}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(centred_frame_origin(c.area, c.content, c.frame), c.origin) << c.content.width;
  }
}

}  // namespace
