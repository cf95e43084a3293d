// The default window icon: 32 x 32 RGBA, constant, referred to in place.
#pragma once
#include "framework/context.hpp"

namespace vorel::config {

using WindowIcon = fw::Icon;

WindowIcon window_icon();

}  // namespace vorel::config
