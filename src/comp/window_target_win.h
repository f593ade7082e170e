#pragma once
// The island window's frames on screen: each frame's changed area is drawn
// through Direct2D into a bitmap the window's size, copied into a top-down
// 32-bit DIB section of premultiplied BGRA and presented with
// UpdateLayeredWindowIndirect (only the changed rectangle). The window's
// place and size are read at every frame, so the window procedure moves or
// resizes it with SetWindowPos and the next frame follows.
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
// WS_EX_LAYERED and must not hold WS_EX_NOREDIRECTIONBITMAP).
std::expected<void, GfxError> comp_attach_window(IslandScene& scene, HWND window, std::shared_ptr<Gfx> gfx);

// Presents a frame now (what changed only).
CompResult comp_present(IslandScene& scene);

// Asks for a frame: the frame timer fires at once (0 ms).
void comp_schedule_frame(HWND window);
// On WM_TIMER with kFrameTimer: presents and arms the timer for the next
// frame, or kills it when nothing animates.
CompResult comp_on_frame_timer(HWND window, IslandScene& scene);

}  // namespace velka
