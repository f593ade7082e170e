// The postcard's values: states, outlines, the title's size and colour
// ranges, its gradients, the P.S. phrases and the note's cut.
#include "cards/postcard.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/utf.h"
#include "cards/card_helpers.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Works out the values the postcard is drawn from, without touching a canvas. The functions share
// no state: postcard_state reduces the card data to a state that postcard_state_label words, the
// outlines come back as point lists, and the title's size and colour ranges are computed
// separately. Only the title's size needs a Typesetter, to measure trial layouts. The message
// painter tries the P.S. phrases and the cut texts against the space it has.
bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

uint32_t utf16_units(char32_t c) { return c > 0xFFFF ? 2 : 1; }

float srgb_to_linear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

}  // namespace

PostcardState postcard_state(const CardData& d) {
  if (d.failed) return PostcardState::Failed;
  if (!d.playing_index) return PostcardState::UpFirst;
  return d.is_playing ? PostcardState::Playing : PostcardState::Paused;
}

std::string_view postcard_state_label(PostcardState s) {
  switch (s) {
    case PostcardState::Failed:
      return "Tried to send:";
    case PostcardState::UpFirst:
      return "Up first:";
    case PostcardState::Playing:
      return "Now playing:";
    case PostcardState::Paused:
      break;
  }
  return "Paused on:";
}

std::vector<Point> rounded_rect_points(const RectF& r, float radius) {
  const Point centres[] = {{r.right() - radius, r.y + radius},
                           {r.right() - radius, r.bottom() - radius},
                           {r.x + radius, r.bottom() - radius},
                           {r.x + radius, r.y + radius}};
  std::vector<Point> out;
  out.reserve(36);
  for (int corner = 0; corner < 4; ++corner)
    for (int i = 0; i <= 8; ++i) {
      // Angles grow clockwise because y points down. Corner 0 goes from -90 degrees at the top to
      // 0 at the right, where corner 1 begins.
      const float deg = -90.0f + 90.0f * static_cast<float>(corner) + 11.25f * static_cast<float>(i);
      const float a = deg * std::numbers::pi_v<float> / 180;
      out.push_back({centres[corner].x + radius * std::cos(a), centres[corner].y + radius * std::sin(a)});
    }
  return out;
}

std::vector<Point> deckled_rect_points(const RectF& r) {
  const Point corners[] = {{r.x, r.y}, {r.right(), r.y}, {r.right(), r.bottom()}, {r.x, r.bottom()}};
  std::vector<Point> out;
  for (int e = 0; e < 4; ++e) {
    const Point a = corners[e], b = corners[(e + 1) % 4];
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // An edge of 100 gets 45 steps of about 2.22. The floor of 1 keeps the division below defined
    // for a very short edge.
    const int n = std::max(1, static_cast<int>(len / 2.2f));
    const Point normal = len > 0 ? Point{-dy / len, dx / len} : Point{};
    for (int j = 0; j < n; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(n);
      // The normal points into the rectangle, so subtracting 0.9 of it pushes even points out and
      // subtracting -0.2 pulls odd ones in.
      const float d = j % 2 == 0 ? 0.9f : -0.2f;
      out.push_back({a.x + t * dx - normal.x * d, a.y + t * dy - normal.y * d});
    }
  }
  return out;
}

PostcardTitleFit postcard_title_size(Typesetter& ts, std::string_view text, const RectF& box) {
  PostcardTitleFit fit;
  fit.max_lines = is_ascii(text) ? 3 : 4;
  float widest = 0;
  // Words are measured once at size 10 and scaled: an ASCII word 60 wide there needs 204 at size
  // 34. Words with other characters set no such limit.
  for (std::string_view w : ucd::split_white_space(text))
    if (is_ascii(w)) widest = std::max(widest, ts.measure_text(w, text_style(10, FontFamily::Bahnschrift, 3)));
  auto fits = [&](int step) {
    const float z = static_cast<float>(step) / 2;
    if (box.w < widest * z / 10) return false;
    auto layout = ts.make_text_layout(text, text_style(z, FontFamily::Bahnschrift, 3), TextAlign::Centre, box.w,
                                      4 * box.h, true);
    if (!layout) return false;
    (*layout)->set_uniform_line_spacing(0.96f * z, 0.8f * z);
    const auto m = (*layout)->metrics();
    return m && m->line_count <= fit.max_lines && m->height <= box.h;
  };
  if (fits(68)) {
    fit.size = 34;
    return fit;
  }
  // Sizes are counted in half steps, 28 for 14 and 68 for 34. The search relies on smaller sizes
  // fitting whenever a larger one does, and lo starts out untested.
  int lo = 28, hi = 68;
  while (lo + 1 < hi) {
    const int mid = (lo + hi) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  fit.size = static_cast<float>(lo) / 2;
  return fit;
}

std::vector<PostcardColourRange> postcard_title_ranges(std::string_view text, size_t brushes) {
  std::vector<PostcardColourRange> out;
  if (brushes == 0) return out;
  const bool one_word = ucd::split_white_space(text).size() == 1;
  uint32_t at = 0;
  size_t index = 0;
  bool in_word = false;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    const uint32_t units = utf16_units(c);
    const bool space = ucd::is_white_space(c);
    if (!space) {
      if (one_word) {
        out.push_back({{at, units}, index++ % brushes});
      } else if (in_word) {
        // in_word is set only after a range was pushed, so back() exists here. With three brushes,
        // BLUE SKY gives {0, 4} on brush 0 and {5, 3} on brush 1.
        out.back().range.length += units;
      } else {
        out.push_back({{at, units}, index++ % brushes});
      }
    }
    in_word = !space;
    at += units;
  }
  return out;
}

std::vector<GradientStop> palette_gradient_stops(const Rgba& c) {
  const float lum =
      0.2126f * srgb_to_linear(c.r) + 0.7152f * srgb_to_linear(c.g) + 0.0722f * srgb_to_linear(c.b);
  // A colour near white can hardly be lightened, so above this luminance the middle stop is
  // darkened too and the band still shows.
  const bool light = lum > 0.75f;
  const Rgba top = lighten(c, light ? 0.4f : 0.55f);
  const Rgba mid = light ? toward_black(c, 0.12f) : c;
  const Rgba low = toward_black(c, light ? 0.34f : 0.32f);
  return {{0, top}, {0.14f, top}, {0.5f, mid}, {0.84f, low}, {1, low}};
}

std::vector<std::string> postcard_ps_candidates(const std::vector<std::string_view>& singers) {
  std::vector<std::string> names;
  for (std::string_view s : singers) {
    std::string n;
    // Spaces inside a name become no-break spaces, so that a wrapped P.S. does not split a name
    // over two lines.
    for (char ch : s) {
      if (ch == ' ')
        n += "\u00A0";
      else
        n += ch;
    }
    names.push_back(std::move(n));
  }
  const size_t d = names.size();
  switch (d) {
    case 0:
      return {"songs to keep you company"};
    case 1:
      return {"all " + names[0], "one singer, all the way"};
    case 2:
      return {names[0] + " & " + names[1], names[0] + " & 1 more", "2 singers"};
    case 3:
      return {names[0] + ", " + names[1] + " & " + names[2], names[0] + ", " + names[1] + " & 1 more",
              names[0] + " & 2 more", "3 singers"};
    default:
      return {names[0] + ", " + names[1] + " & " + std::to_string(d - 2) + " more",
              names[0] + " & " + std::to_string(d - 1) + " more", std::to_string(d) + " singers"};
  }
}

std::string postcard_cut_text(std::string_view text, size_t n) {
  const std::string_view kept = first_chars(text, n);
  // trimmed is a view into kept, so the distance between their starts restores the leading white
  // space. If nothing remains, the length is 0 and the result is the ellipsis alone.
  const std::string_view trimmed = ucd::trim_white_space(kept);
  // Only the end is trimmed: white space at the start stays.
  std::string out(kept.substr(0, trimmed.empty() ? 0 : static_cast<size_t>(trimmed.data() - kept.data()) + trimmed.size()));
  while (!out.empty() && (out.back() == ':' || out.back() == ';' || out.back() == ',' || out.back() == '.'))
    out.pop_back();
  return out + "…";
}

}  // namespace velka
