/*
 * Pins down the values the application context is built with, checks that two builds agree, and
 * then reads the window icon's pixels directly. The icon tests need only window_icon(), while the
 * others go through build_app_context().
 */
#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "config/window_icon.hpp"

namespace {

TEST(Context, RunTimeSettings) {
  auto context = vorel::build_app_context();
  EXPECT_TRUE(context.expose_global_object);
  EXPECT_FALSE(context.use_gtk_application_id);
  EXPECT_FALSE(context.freeze_prototype);
  ASSERT_TRUE(context.access);
  // An exact count, so a command added to or taken from the access table must be matched here.
  EXPECT_EQ(context.access->allowed.size(), 118u);
  EXPECT_EQ(context.identity.name, "Vorel-orchid-desk-line");
  EXPECT_EQ(context.icon.rgba, vorel::config::window_icon().rgba);  // referred to in place
}

TEST(Context, SameOnEveryBuild) {
  auto a = vorel::build_app_context();
  auto b = vorel::build_app_context();
  EXPECT_EQ(a.identity.description, b.identity.description);
  EXPECT_EQ(a.trusted_cert_hosts, b.trusted_cert_hosts);
  // Two different addresses give the same bytes because the lookup falls back to the one page.
  EXPECT_EQ(a.assets("/")->bytes, b.assets("/x")->bytes);
}

TEST(WindowIcon, ThirtyTwoSquareRgbaFigure) {
  auto icon = vorel::config::window_icon();
  ASSERT_NE(icon.rgba, nullptr);
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  // Rows of 32 pixels, four bytes each, alpha last: (16, 16) is byte (16 * 32 + 16) * 4 + 3 =
  // 2115.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  int transparent = 0, opaque = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (alpha(x, y) == 0) ++transparent;
      if (alpha(x, y) == 255) ++opaque;
    }
  }
  // One figure on a transparent background: clear corners, a solid middle.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0);
  EXPECT_EQ(alpha(16, 16), 255);
  // Partly transparent edge pixels count in neither total, so the two need not add up to 1024.
  EXPECT_GT(transparent, 200);
  EXPECT_GT(opaque, 200);
  // Fully transparent pixels carry no colour.
  for (int i = 0; i < 32 * 32; ++i) {
    if (icon.rgba[i * 4 + 3] == 0) {
      EXPECT_EQ(icon.rgba[i * 4] | icon.rgba[i * 4 + 1] | icon.rgba[i * 4 + 2], 0) << i;
    }
  }
}

}  // namespace
