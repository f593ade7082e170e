#pragma once
// Finding a proposed track in QQ Music's catalogue, and the title rules the
// search and the playlist supervision share.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mood/records.h"

namespace velka {

// The catalogue search reply, as far as it is read.
struct SmartSong {
  std::string name;
  std::string id;  // decimal digits
  std::string singer;
};
struct SmartSongs {
  std::vector<SmartSong> itemlist;
};
struct SmartData {
  SmartSongs song;
};
struct Smartbox {
  SmartData data;
};
json::Result<Smartbox> read_smartbox(std::string_view text);

struct CatalogueHit {
  std::string name;
  std::string singer;
  uint64_t id = 0;
  bool operator==(const CatalogueHit&) const = default;
};

inline constexpr std::string_view kCatalogueSearchBase = "https://c.y.qq.com";
inline constexpr std::string_view kCatalogueSearchPath = "/splcloud/fcgi-bin/smartbox_new.fcg";
inline constexpr std::string_view kCatalogueReferer = "https://y.qq.com/";
inline constexpr uint32_t kCatalogueTimeoutMs = 4000;

// Where the searches go: the end-to-end cases' fake named by the test
// switch VELKA_MOOD_CATALOGUE_URL (`test_base`) when it is a loopback URL,
// else QQ Music's catalogue; a switch ignored is logged once.
std::string mood_catalogue_base(const std::optional<std::string>& test_base,
                                const std::function<void(std::string_view)>& log);

// Alphanumeric characters (Alphabetic, or a numeric category) in their full
// lower case; everything else dropped.
std::string normalize_title(std::string_view text);
// a (normalized already) and the normalized b are non-empty and one holds
// the other.
bool titles_match(std::string_view normalized, std::string_view raw);

// The search URL for one track: "{title} {artist}" form-encoded.
std::string catalogue_search_url(std::string_view base, std::string_view title, std::string_view artist);
// The hit chosen from a reply body for the title and artist, or none.
std::optional<CatalogueHit> pick_catalogue_hit(std::string_view body, std::string_view title, std::string_view artist);

// A GET of that URL with the Referer header: the body of a 200 answer, or
// none (no answer, another status).
using CatalogueFetch = std::function<std::optional<std::string>(const std::string& url)>;
CatalogueFetch http_catalogue_fetch();

// One lookup: the trimmed title and artist, or none on any failure.
std::optional<CatalogueHit> find_catalogue_song(const CatalogueFetch& fetch, std::string_view base,
                                                std::string_view title, std::string_view artist);

// An artist named in the request may fill the playlist; any other is found
// once, counted by the first-named artist of the catalogue's singer texts.
bool mood_artist_allowed(std::string_view request_text, const std::vector<PlaylistSong>& found,
                         std::string_view artist);

}  // namespace velka
