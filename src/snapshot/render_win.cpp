/*
 * Resolves a request's painter, size and scale, has render_pixels run the painter on a canvas and
 * writes the pixels as a PNG. The first step that fails returns its error text, so write_png runs
 * only after a successful rendering.
 */
#include "snapshot/render_win.h"

#include <cmath>

#include "base/utf.h"
#include "gfx/d2d_canvas_win.h"
#include "snapshot/painters.h"

namespace velka {

Checked<std::string, std::string> render_snapshot(const SnapshotRequest& request) {
  const SnapshotPainter* painter = find_snapshot_painter(request.name);
  if (!painter) return std::unexpected("no painter named \"" + request.name + "\"");
  const float w = request.width > 0 ? request.width : painter->width;
  const float h = request.height > 0 ? request.height : painter->height;
  const float scale = request.scale > 0 && request.scale <= 8 ? request.scale : 1;
  const double pw = std::ceil(w * scale), ph = std::ceil(h * scale);
  // Tested before the casts to uint32_t, which are undefined for values out of range. Sizes are
  // scaled and rounded up first: 400 by 200 at scale 1.5 gives 600 by 300 pixels.
  if (!(pw >= 1 && ph >= 1 && pw <= 16384 && ph <= 16384))
    return std::unexpected("the size must be between 1 and 16384 pixels a side");
  auto gfx = create_gfx();
  if (!gfx) return std::unexpected(gfx.error().text());
  auto pixels = render_pixels(
      *gfx, static_cast<uint32_t>(pw), static_cast<uint32_t>(ph),
      [&](Canvas& canvas) { painter->paint(canvas, w, h, request.state); }, scale);
  if (!pixels) return std::unexpected(pixels.error().text());
  const std::string path = request.out_path.empty() ? request.name + ".png" : request.out_path;
  auto written = write_png(*pixels, utf8_to_wide(path));
  if (!written) return std::unexpected(written.error().text());
  return path;
}

}  // namespace velka
