#pragma once
// The warm-up drawing (warm_up.h) through Direct2D on the Gfx device, into
// a small bitmap of its own that nothing shows.

#include <expected>

#include "gfx/gfx_win.h"

namespace velka {

std::expected<void, GfxError> warm_up_device(Gfx& gfx);

}  // namespace velka
