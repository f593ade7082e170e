#pragma once
// Hearts and verdicts into the history, and the history read back by the
// moment of the week: what was liked on a Friday evening counts most on the
// next Friday evening.

#include <cstdint>
#include <vector>

#include "mood/history.h"

namespace velka {

// Flips the heart of one song of record `id` and saves; nothing for an
// unknown record or an index past its songs.
void toggle_song_liked(Memory& memory, uint64_t id, size_t song);
// Thumbs up (true) or down; the same verdict again clears it. Saves.
void set_playlist_verdict(Memory& memory, uint64_t id, bool up);

// 0 hours 0-4, 1 5-7, 2 8-11, 3 12-16, 4 17-20, 5 21 and later; a ring of six.
uint8_t day_part(uint8_t hour);
// Saturday, Sunday, and Friday from 17:00.
bool in_weekend(When when);

// 1.0 for the same weekday and part of the day (with a routine, both in or
// both out of a block too); symmetric. Packed Whens.
float when_similarity(const Memory& memory, uint32_t a, uint32_t b);

struct LikedSong {
  const Heard* song = nullptr;     // valid until the memory next changes
  const Record* record = nullptr;  // the playlist the weight comes from
  float weight = 0;
  When when;
};
// Every hearted song once (songs with id 0 are never merged), with the weight
// of its best-matching playlist, highest weight first.
std::vector<LikedSong> liked_songs_by_time(const Memory& memory, uint32_t now);

}  // namespace velka
