#pragma once
// Synced lyrics: the LRC text form, the lookup of one track in two public
// lyrics services (one short-lived thread per track change), and which line
// is being sung when.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_info.h"

namespace velka {

// Every time-stamped line of an LRC text ("[mm:ss.xx]text", several stamps
// a line allowed), sorted by start (stable); lines without a valid stamp,
// such as "[ar:...]" tags, give nothing.
std::vector<LyricLine> parse_lrc_lines(std::string_view text);

// The text lower-cased (full Unicode mapping) with only its letters and
// digits kept: "Don't Stop (Live)" gives "dontstoplive".
std::string lyrics_match_key(std::string_view text);

// Whether a song name of the second service names the title: the keys are
// equal or one holds the other; an empty title key matches nothing.
bool lyrics_title_matches(std::string_view title, std::string_view name);

// The services of a lookup: GET of an address giving the body of a 200
// reply, or nothing; and the two services' base addresses (no final "/").
struct LyricsServices {
  std::function<std::optional<std::string>(const std::string& url)> get;
  std::string synced_base;
  std::string music_base;
};

// The services the program uses, over the HTTP client.
LyricsServices public_lyrics_services();

// The lookup: the synced-lyrics service's direct get (with the duration
// when known), then its search, then the second service's search and the
// lyric of its first matching song (which counts only from three lines).
// At most four requests; an empty title makes none.
LyricsResult fetch_synced_lyrics(const LyricsServices& services, const std::string& artist, const std::string& title,
                                 std::optional<double> duration, const std::string& key);

// How many lines have begun at `position` seconds: those starting at most
// 0.15 s after it (a line that is about to start already shows).
size_t lyric_lines_begun(std::span<const LyricLine> lines, double position);

// Milliseconds until the next line begins (at least 50, plus 20), or none
// when no line is left or playback is paused (paused lyrics do not move).
std::optional<uint32_t> next_lyric_line_delay(std::span<const LyricLine> lines, const MediaTimeline& timeline,
                                              bool playing, double now);

}  // namespace velka
