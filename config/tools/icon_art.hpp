// The shell's icon artwork, drawn at any size: one orchid blossom on a
// transparent background. Build tools only.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace icon_art {

struct Paint {
  double r, g, b;
};

// Colour of the blossom at (x, y) in [-1, 1]^2, or nothing.
inline bool paint_at(double x, double y, Paint& out) {
  constexpr double pi = 3.14159265358979323846;
  double radius = std::hypot(x, y);
  if (radius < 0.2) {  // column
    out = {1.00, 0.86, 0.42};
    return true;
  }
  // Lip below the column, wider than the petals.
  double lx = x / 0.42, ly = (y - 0.5) / 0.36;
  if (lx * lx + ly * ly <= 1.0) {
    out = {0.55, 0.16, 0.55};
    return true;
  }
  // Three sepals and two petals around the centre.
  static constexpr std::array<double, 5> angles = {-90, 30, 150, -20, -160};
  for (std::size_t i = 0; i < angles.size(); ++i) {
    double a = angles[i] * pi / 180.0;
    double cx = 0.5 * std::cos(a), cy = 0.5 * std::sin(a);
    double dx = x - cx, dy = y - cy;
    double along = dx * std::cos(a) + dy * std::sin(a);
    double across = -dx * std::sin(a) + dy * std::cos(a);
    double half_width = i < 3 ? 0.2 : 0.27;
    double e = (along / 0.48) * (along / 0.48) + (across / half_width) * (across / half_width);
    if (e <= 1.0) {
      double shade = 0.85 + 0.15 * (1.0 - e);
      out = i < 3 ? Paint{0.80 * shade, 0.45 * shade, 0.88 * shade} : Paint{0.92 * shade, 0.60 * shade, 0.95 * shade};
      return true;
    }
  }
  return false;
}

// size x size RGBA, rows top to bottom, 4 x 4 samples per pixel.
inline std::vector<std::uint8_t> draw(int size) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  constexpr int n = 4;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0;
      int hits = 0;
      for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
          double x = ((px + (sx + 0.5) / n) / size) * 2.0 - 1.0;
          double y = ((py + (sy + 0.5) / n) / size) * 2.0 - 1.0;
          Paint p;
          if (paint_at(x * 1.05, y * 1.05, p)) {
            r += p.r;
            g += p.g;
            b += p.b;
            ++hits;
          }
        }
      }
      auto* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      if (hits == 0) continue;
      auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(v * 255.0 + 0.5, 0.0, 255.0)); };
      out[0] = byte(r / hits);
      out[1] = byte(g / hits);
      out[2] = byte(b / hits);
      out[3] = byte(static_cast<double>(hits) / (n * n));
    }
  }
  return rgba;
}

}  // namespace icon_art
