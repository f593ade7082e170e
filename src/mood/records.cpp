/*
 * Converts between the mood records and plain text: style and design names, the model's JSON reply
 * and the colours of a palette, and reads the request out of a state. Both name lookups go through
 * from_name, so they forgive the same differences in case and outer space. Colours are read one at
 * a time with a cursor that the caller keeps.
 */
#include "mood/records.h"

#include "mood/tables.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Trimmed and with ASCII letters lower-cased; other bytes stay as they are.
std::string folded_name(std::string_view text) {
  std::string out(ucd::trim_white_space(text));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Only the given text is folded, so the table's names must already be lower-case. Their order must
// be that of the enum, since the index becomes the value.
template <typename E, size_t N>
std::optional<E> from_name(const std::array<std::string_view, N>& names, std::string_view text) {
  const std::string folded = folded_name(text);
  for (size_t i = 0; i < N; ++i)
    if (names[i] == folded) return static_cast<E>(i);
  return std::nullopt;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The remainder keeps any number inside the table, so 12 would give the name of style 0. The
// divisors here and below have to follow the table sizes.
std::string_view card_style_name(CardStyle style) { return kCardStyleNames[static_cast<size_t>(style) % 12]; }
std::string_view cover_design_name(CoverDesign design) { return kCoverDesignNames[static_cast<size_t>(design) % 28]; }
std::optional<CardStyle> card_style_from_name(std::string_view text) {
  return from_name<CardStyle>(kCardStyleNames, text);
}
std::optional<CoverDesign> cover_design_from_name(std::string_view text) {
  return from_name<CoverDesign>(kCoverDesignNames, text);
}

// Visit needs an overload for each state; std::visit does not compile when a new state lacks one.
std::optional<MoodRequest> current_mood_request(const MoodState& state) {
  struct Visit {
    std::optional<MoodRequest> operator()(const MoodState::Idle&) const { return std::nullopt; }
    std::optional<MoodRequest> operator()(const MoodState::Thinking& s) const { return s.request; }
    std::optional<MoodRequest> operator()(const MoodState::Searching& s) const { return s.request; }
    std::optional<MoodRequest> operator()(const MoodState::Ready& s) const { return s.playlist.request; }
    std::optional<MoodRequest> operator()(const MoodState::Failed& s) const { return s.request; }
  };
  return std::visit(Visit{}, state.value);
}

// The empty result stands both for a state that has not failed and for a failure that holds no
// request.
std::string_view failed_mood_text(const MoodState& state) {
  const auto* failed = std::get_if<MoodState::Failed>(&state.value);
  if (!failed || !failed->request) return {};
  return failed->request->text;
}

json::Result<Reply> read_reply(std::string_view text) {
  json::Reader reader(text);
  // The engine can also read a struct from an array, so the kind is checked first to accept
  // nothing but an object.
  if (auto k = json::engine::expect_kind(reader, json::Kind::Object, "struct Reply"); !k)
    return std::unexpected(k.error());
  Reply reply;
  if (auto r = json::engine::read_into(reader, reply); !r) return std::unexpected(r.error());
  if (auto end = reader.expect_end(); !end) return std::unexpected(end.error());
  return reply;
}

// The cursor moves past each text tried, good or bad, so the next call goes on from there. With
// "#12" and "ff8000" the first is passed over, the second is returned and the cursor stands at 2.
std::optional<Rgba> next_palette_colour(const std::vector<std::string>& texts, size_t& cursor) {
  while (cursor < texts.size()) {
    std::string_view t = ucd::trim_white_space(texts[cursor++]);
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    // Short forms such as "#fff" are passed over, not widened.
    if (t.size() != 6) continue;
    uint32_t v = 0;
    bool ok = true;
    for (char c : t) {
      int d = hex_digit(c);
      if (d < 0) ok = false;
      v = v * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
    }
    if (!ok) continue;
    // "ff8000" has become 0xff8000 by now, which splits into 255, 128 and 0.
    return rgb8(static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff));
  }
  return std::nullopt;
}

std::vector<Rgba> playlist_palette(const std::vector<std::string>& texts) {
  std::vector<Rgba> out;
  size_t cursor = 0;
  while (out.size() < 3) {
    auto c = next_palette_colour(texts, cursor);
    if (!c) break;
    out.push_back(*c);
  }
  // Gaps are filled by place: with one colour read, the second and third defaults follow it and
  // the first is not used. The result therefore has three colours even for an empty list.
  for (size_t place = out.size(); place < 3; ++place) out.push_back(kDefaultMoodPalette[place]);
  return out;
}

}  // namespace velka
