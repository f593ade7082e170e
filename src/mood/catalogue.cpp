/*
 * Looks a track up by title and artist in a search service and picks one hit from the JSON reply.
 * find_catalogue_song builds the URL, hands it to the fetch function it was given and passes the
 * body to pick_catalogue_hit, which compares normalized texts and reads the hit's id as a number.
 * A failed step ends the lookup with no value, so callers cannot tell a network failure from a
 * missing song. mood_artist_allowed stands apart and decides whether an artist may be added to the
 * songs found.
 */
#include "mood/catalogue.h"

#include "base/utf.h"
#include "mood/tables.h"
#include "net/http.h"
#include "net/url.h"
#include "ucd/ucd.h"

namespace velka {

json::Result<Smartbox> read_smartbox(std::string_view text) {
  json::Reader reader(text);
  if (auto k = json::engine::expect_kind(reader, json::Kind::Object, "struct Smartbox"); !k)
    return std::unexpected(k.error());
  Smartbox box;
  if (auto r = json::engine::read_into(reader, box); !r) return std::unexpected(r.error());
  if (auto end = reader.expect_end(); !end) return std::unexpected(end.error());
  return box;
}

// Lower-cased first: a letter's lower case may add a mark that is neither
// letter nor digit ("İ" gives "i" and a combining dot), which the filter
// then drops, so a normalized title normalizes to itself.
std::string normalize_title(std::string_view text) {
  const std::string lower = ucd::to_lower(text);
  std::string kept;
  size_t pos = 0;
  while (pos < lower.size()) {
    size_t start = pos;
    char32_t c = next_code_point(lower, pos);
    if (ucd::is_alphabetic(c) || ucd::is_numeric(c)) kept.append(lower, start, pos - start);
  }
  return kept;
}

namespace {

// Empty texts are ruled out first because find reports an empty string at position 0 of every
// text, which would make it match everything.
bool one_holds_the_other(std::string_view a, std::string_view b) {
  return !a.empty() && !b.empty() && (a.find(b) != std::string_view::npos || b.find(a) != std::string_view::npos);
}

// An optional "+" and decimal digits only, within 64 bits.
std::optional<uint64_t> read_song_id(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so v never wraps. With v at 1844674407370955161, a digit 5 gives
    // exactly UINT64_MAX and passes, while a 6 lowers the limit to 1844674407370955160 and is
    // refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// The main name of an artist text: before the first "/", trimmed, lower-cased.
std::string main_artist_name(std::string_view artist) {
  return ucd::to_lower(ucd::trim_white_space(artist.substr(0, artist.find('/'))));
}

}  // namespace

bool titles_match(std::string_view normalized, std::string_view raw) {
  return one_holds_the_other(normalized, normalize_title(raw));
}

std::string mood_catalogue_base(const std::optional<std::string>& test_base,
                                const std::function<void(std::string_view)>& log) {
  if (test_base &&
      loopback_switch_acts(*test_base, "mood: VELKA_MOOD_CATALOGUE_URL is not a loopback URL and is ignored", log))
    return *test_base;
  return std::string(kCatalogueSearchBase);
}

std::string catalogue_search_url(std::string_view base, std::string_view title, std::string_view artist) {
  std::string query = std::string(title) + " " + std::string(artist);
  return std::string(base) + std::string(kCatalogueSearchPath) + "?format=json&key=" + form_urlencode(query);
}

std::optional<CatalogueHit> pick_catalogue_hit(std::string_view body, std::string_view title, std::string_view artist) {
  auto box = read_smartbox(body);
  if (!box) return std::nullopt;
  const auto& hits = box->data.song.itemlist;
  // A title without letters or digits normalizes to nothing and matches no hit. An artist like
  // that fails the first pass only, leaving the choice to the title.
  const std::string t = normalize_title(title), a = normalize_title(artist);
  const SmartSong* chosen = nullptr;
  for (const SmartSong& hit : hits) {
    if (titles_match(t, hit.name) && one_holds_the_other(a, normalize_title(hit.singer))) {
      chosen = &hit;
      break;
    }
  }
  if (!chosen) {
    // The second pass runs after the whole list failed on title and artist together, so a later
    // full match wins over an earlier title match.
    for (const SmartSong& hit : hits) {
      if (titles_match(t, hit.name)) {
        chosen = &hit;
        break;
      }
    }
  }
  if (!chosen) return std::nullopt;
  // An unreadable id ends the search; no other hit is tried.
  auto id = read_song_id(chosen->id);
  if (!id) return std::nullopt;
  return CatalogueHit{chosen->name, chosen->singer, *id};
}

CatalogueFetch http_catalogue_fetch() {
  return [](const std::string& url) -> std::optional<std::string> {
    auto response =
        http_request("GET", url, {{"Referer", std::string(kCatalogueReferer)}}, std::nullopt, kCatalogueTimeoutMs);
    if (!response || response->status != 200 || response->incomplete) return std::nullopt;
    return std::move(response->body);
  };
}

std::optional<CatalogueHit> find_catalogue_song(const CatalogueFetch& fetch, std::string_view base,
                                                std::string_view title, std::string_view artist) {
  auto body = fetch(catalogue_search_url(base, title, artist));
  if (!body) return std::nullopt;
  return pick_catalogue_hit(*body, title, artist);
}

bool mood_artist_allowed(std::string_view request_text, const std::vector<PlaylistSong>& found,
                         std::string_view artist) {
  const std::string main = main_artist_name(artist);
  // The request is checked before the songs found, so a named artist may repeat. An empty main
  // name is found in every request and is allowed.
  if (ucd::to_lower(request_text).find(main) != std::string::npos) return true;
  for (const PlaylistSong& song : found)
    if (main_artist_name(song.singer) == main) return false;
  return true;
}

}  // namespace velka
