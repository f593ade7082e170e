#pragma once
// The island's side of the mood road: requests started from the Mood view
// and its input, play commands for QQ Music, supervision after media
// updates and on timer 17, and the hearts, verdicts and copy of the
// playlist on show. All of it runs on the interface thread.

#include <cstdint>
#include <optional>

#include "app/app.h"

namespace velka {

// The local moment of the island's clock, packed as the mood records keep it.
uint32_t mood_now_when(const App& app);

// Starts a request: the playback of the last playlist is closed, the state
// becomes Thinking, timer 17 stops, the song list scrolls to the top and the
// worker thread starts. A worker that cannot start fails the request at once.
void start_mood(App& app, MoodRequest request);

// Enter in the mood input: the typed text trimmed and cut to 200 characters
// (an empty one keeps the input as it is).
void submit_mood_request(App& app);
// "For now" and "Surprise me": the view's songs and energy, no text.
void request_mood_for_now(App& app);
void request_mood_surprise(App& app);
// "New songs": the request on show again with today's choices; nothing
// without one.
void renew_mood_playlist(App& app);

// A worker's update of the current request: applied, its log line written,
// a failed request's mood put back in the field being typed in, and a
// playlist that became ready played from its first song.
void take_mood_update(App& app, MoodUpdate update);
// The input line holds the mood of the request that failed (empty in any
// other state), the caret after it, so that Enter asks again.
void keep_failed_mood(App& app);

// Plays song `index` of the ready playlist in QQ Music on a thread of its
// own; nothing for another state or an index past the songs. A play thread
// that cannot start fails the song as QQ Music refusing it would.
void play_mood_song(App& app, uint64_t index);
// Next (forward) or previous within the ready playlist; past its ends and
// without one the system media session gets the key.
void step_mood_playlist(App& app, bool forward);
// One supervision run over the media session as the island last heard it.
void supervise_mood_playlist(App& app);

// The heart of song `index` and the playlist's verdict, in the history
// record of the playlist on show; nothing without one. Both log the change
// as it now stands.
void toggle_mood_song_heart(App& app, uint64_t index);
void rate_mood_playlist(App& app, bool up);
// The ready playlist as text on the clipboard and at the front of its history.
void copy_mood_playlist(App& app);

}  // namespace velka
