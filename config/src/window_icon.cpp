#include "config/window_icon.hpp"

#include <cstdint>

namespace vorel::config {

// Generated at build time from the icon artwork.
extern const std::uint8_t kWindowIconRgba[4096];

WindowIcon window_icon() { return {kWindowIconRgba, 32, 32}; }

}  // namespace vorel::config
