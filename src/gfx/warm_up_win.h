#pragma once
// The warm-up drawing (warm_up.h) through Direct2D on the Gfx device, into
// a small bitmap of its own that nothing shows.

#include <expected>

#include "base/checked.h"
#include "gfx/gfx_win.h"

namespace velka {

Checked<void, GfxError> warm_up_device(Gfx& gfx);

}  // namespace velka
