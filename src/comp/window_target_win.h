#pragma once
// The island window's frames on screen. The scene's pixels map onto an area
// of the screen (the work area, given with comp_place_window), but the
// window covers only the part of it the frame draws into (choose_surface):
// each frame's changed area is drawn through Direct2D into a bitmap that
// part's size, copied into a top-down 32-bit DIB section of premultiplied
// BGRA and presented with UpdateLayeredWindowIndirect, which moves and
// resizes the window in the same call (only the changed rectangle when the
// part stays). So a frame's buffers, read-back and window update cost what
// is on screen, not the whole work area.
//
// The frame clock is the window's timer kFrameTimer: comp_schedule_frame
// arms it for the next frame (at once after a change of the scene), the
// window procedure calls comp_on_frame_timer on WM_TIMER, which presents
// and re-arms it while something animates, and kills it when nothing does,
// so an idle island wakes no timer.

#include <windows.h>

#include <memory>

#include "comp/island_scene.h"
#include "comp/scene_frame.h"
#include "gfx/gfx_win.h"

namespace velka {

inline constexpr UINT_PTR kFrameTimer = 40;

// The typesetter painters' text is laid out with when painting into the
// scene's surfaces (DirectWrite, over the Gfx it keeps alive).
std::shared_ptr<Typesetter> comp_scene_typesetter(std::shared_ptr<Gfx> gfx);

// Makes the layered window the scene's target (its ex-style must hold
// WS_EX_LAYERED and must not hold WS_EX_NOREDIRECTIONBITMAP). The scene's
// area starts as the window's rectangle now.
std::expected<void, GfxError> comp_attach_window(IslandScene& scene, HWND window, std::shared_ptr<Gfx> gfx);

// The screen rectangle (pixels) the scene's window pixels map onto; the
// next frame draws everything there. The window itself is moved and sized
// by the frames, never by its owner.
void comp_place_window(IslandScene& scene, const RECT& area);

// Presents a frame now (what changed only).
CompResult comp_present(IslandScene& scene);

// Asks for a frame: the frame timer fires at once (0 ms).
void comp_schedule_frame(HWND window);
// On WM_TIMER with kFrameTimer: presents and arms the timer for the next
// frame, or kills it when nothing animates.
CompResult comp_on_frame_timer(HWND window, IslandScene& scene);

}  // namespace velka
