#pragma once
// A scene's frames on screen: each frame's changed area is drawn through
// Direct2D into a bitmap, copied into a top-down 32-bit DIB section of
// premultiplied BGRA and presented with UpdateLayeredWindowIndirect (only
// the changed rectangle while the window keeps its size).
//
// A window shows the place and size it has at each frame until it is
// placed (comp_place_window). From then on the frames move and size it, in
// the same UpdateLayeredWindowIndirect call that draws them, so the screen
// never shows a new place with the old pixels. The island, placed on its
// work area, covers only the part of that area the frame draws into
// (choose_surface), so a frame's buffers, read-back and window update cost
// what is on screen, not the whole area; a watch bubble covers all of its
// area, with the shape its owner gives it (comp_set_window_region) put on
// at the same update.
//
// When a call of the device fails with a result that says the device is
// gone (gfx_device_lost), the frame is drawn again, whole, on new devices
// (recreate_gfx_device, told once through Gfx::on_device_remade), and every
// other window on the same Gfx remakes what it drew with before its next
// frame.
//
// The frame clock is the window's timer kFrameTimer: comp_schedule_frame
// arms it for the next frame (at once after a change of the scene), the
// window procedure calls comp_on_frame_timer on WM_TIMER, which presents
// and re-arms it while something animates, and kills it when nothing does,
// so an idle island wakes no timer.

#include <windows.h>

#include <cstdint>
#include <memory>

#include "base/checked.h"
#include "comp/comp_scene.h"
#include "comp/scene_frame.h"
#include "gfx/gfx_win.h"

namespace velka {

// The typesetter painters' text is laid out with when painting into the
// scene's surfaces (DirectWrite, over the Gfx it keeps alive).
std::shared_ptr<Typesetter> comp_scene_typesetter(std::shared_ptr<Gfx> gfx);

// Makes the layered window the scene's target (its ex-style must hold
// WS_EX_LAYERED and must not hold WS_EX_NOREDIRECTIONBITMAP).
Checked<void, GfxError> comp_attach_window(CompScene& scene, HWND window, std::shared_ptr<Gfx> gfx);

// How much of its area a placed window covers.
enum class WindowCover {
  Drawn,  // only the part the frame draws into (the island on its work area)
  Whole,  // all of it (a watch bubble, whose clicks land where its area is)
};

// The screen rectangle (pixels) the scene's window pixels map onto; the
// next frame draws everything there (only what changed, when a whole
// window keeps its size and only moves). From then on the frames move and
// size the window, not its owner.
void comp_place_window(CompScene& scene, const RECT& area, WindowCover cover = WindowCover::Drawn);

// The region (SetWindowRgn; null: none) the window takes at the next
// window update, with the place and pixels it shows. The window owns it
// from then on; one not yet given is let go when another replaces it.
void comp_set_window_region(CompScene& scene, HRGN region);

// For tests: the next EndDraw of the scene's window reports `hr` instead
// of what it returned (a lost device: D2DERR_RECREATE_TARGET,
// DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_DEVICE_RESET).
void comp_fail_next_draw(CompScene& scene, HRESULT hr);

// Lets go of what the frames no longer need while nothing moves: layer
// bitmaps and device contexts, the bitmap kept rasters are drawn in, and
// buffers larger than the window shows.
void comp_release_unused(CompScene& scene);

// The pixels of the bitmaps the scene's window holds between frames: its
// own buffers, the layers' and the kept rasters' bitmaps on the device, and
// the kept rasters themselves.
struct HeldPixels {
  uint64_t window = 0, layers = 0, atlas = 0, rasters = 0;
};
HeldPixels comp_held_pixels(const CompScene& scene);

// Presents a frame now (what changed only).
CompResult comp_present(CompScene& scene);

// Asks for a frame: the frame timer fires at once (0 ms).
void comp_schedule_frame(HWND window);
// On WM_TIMER with kFrameTimer: presents and arms the timer for the next
// frame, or kills it when nothing animates.
CompResult comp_on_frame_timer(HWND window, CompScene& scene);

}  // namespace velka
