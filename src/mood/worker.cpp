/*
 * Turns one mood request into a finished playlist with two model calls and a run of catalogue
 * searches. The first call condenses the request and the listener's taste into a brief, the second
 * answers with JSON tracks, and each track is then looked up until enough songs are found. The
 * prompt builders only assemble text, so the two calls are joined by the brief string alone.
 * Network, clock and reporting come in as callbacks; progress goes out as posted updates that
 * carry the request id, and a run ends in either a Failed or a Ready update.
 */
#include "mood/worker.h"

#include <chrono>

#include "base/fnv.h"
#include "mood/model_call.h"
#include "mood/road.h"
#include "base/utf.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Widely played names the model should not reach for by reflex.
constexpr std::string_view kFocusReflexFour = "Ludovico Einaudi, Yiruma, Max Richter, Ólafur Arnalds";
// The first four names repeat kFocusReflexFour: the brief prompt quotes the short list and the
// playlist prompt this longer one, so a change to the shared names belongs in both.
constexpr std::string_view kFocusReflexEight =
    "Ludovico Einaudi, Yiruma, Max Richter, Ólafur Arnalds, Nils Frahm, Brian Eno, Bonobo, Tycho";
// Spliced into both system prompts as a pick to avoid, and in the playlist prompt also as the
// example of a named artist who overrides the standing preference.
constexpr std::string_view kMandopopReflex = "Jay Chou";

// Returns a string of its own, so the result stays valid after the text that was passed in is
// gone.
std::string trimmed(std::string_view text) { return std::string(ucd::trim_white_space(text)); }

// Takes any range whose elements convert to string_view and puts one space between names: "a", "b"
// gives "a b". An empty range gives an empty string.
std::string join_names(const auto& names) {
  std::string out;
  for (std::string_view n : names) {
    if (!out.empty()) out += ' ';
    out += n;
  }
  return out;
}

// Weekday and part of the day as words. It reaches the model only through mood_playlist_user_text,
// and there only when nothing was typed and no surprise was asked for.
std::string moment_of(const MoodRequest& request) {
  return std::string(mood_weekday_name(request.when.day)) + " " + std::string(mood_day_part_name(request.when.hour));
}

}  // namespace

// The taste is inserted as it stands, as the last thing in the prompt, between the tags the
// instructions refer to. No line break is added after it, so the closing tag starts its own line
// only if the taste ends with one.
std::string mood_brief_system_text(std::string_view taste) {
  std::string s;
  s += "You are a music director who briefs a playlist maker. You know popular and independent music from China, "
       "Taiwan, Hong Kong, Japan, Korea and the West across every decade and genre, and you know how tempo, "
       "texture, vocals and language make a playlist feel.\n"
       "\n"
       "Your job is to merge two things into one brief:\n"
       "1. The listener's request, typed just now. It is the heart of the brief and nothing may change it. Restate "
       "it precisely: its emotion, activity, energy, and any genre, artist, language or era it names. If it says "
       "\"pump it up\", the brief is about high energy, whatever the time or anything below says.\n"
       "2. Their taste, from the playlists they gave a thumbs up and the songs they hearted (in <taste> below). Use "
       "it only to colour the request: which styles, eras, languages and production they like, as long as these "
       "fit what they asked for. Leave out anything from their taste that doesn't fit the request. Steer away from "
       "what their thumbs-down playlists had in common.\n"
       "\n"
       "With no request typed and the time given, choose a mood for the moment from the time, the day and the note "
       "on what the moment is for (a work block wants focus music; just before one, settling in; after one or in "
       "free time, whatever suits), then colour it with their taste at similar times. Asked to surprise them, with "
       "no time given: choose a mood from their likes and standing preference alone, something they'd enjoy but "
       "might not have asked for, and never mention the time of day.\n"
       "\n"
       "How to brief well:\n"
       "- Translate the request into sound: tempo range (BPM), energy, instrumentation, vocals or instrumental, "
       "production style, era, and which languages. Be concrete (\"120-140 BPM, punchy drums, big choruses, "
       "Mandarin and English\") rather than vague (\"upbeat\").\n"
       "- Language and vocals: the listener's standing preference (given with the request) decides them every "
       "time, whatever language the request is typed in; only a language, scene or artist the request names "
       "overrides it. State it plainly in the brief (for example \"English-language songs and instrumentals, about "
       "half instrumental; no Chinese\"). With no preference, the request's language.\n"
       "- When their taste names artists, give them as reference points (\"in the spirit of X\"), and ask for "
       "similar but different artists. Never ask for the same artists again and again.\n";
  // The literal is broken off here so that the reflex names come from the constants rather than
  // being typed into the prompt a second time.
  s += "- Ask for variety outright: many different artists, a spread of eras, about half well known and half deeper "
       "cuts. Warn against the reflex picks for the mood (for focus, ";
  s += kFocusReflexFour;
  s += "; for Chinese pop, ";
  s += kMandopopReflex;
  s += " every time).\n";
  s += "- When they have liked nothing yet, say so and brief from the request alone. Do not invent a taste.\n"
       "- Don't list songs to play; the maker chooses them.\n"
       "\n"
       "Write plain text, no headings or markdown, at most 170 words, in this order: the mood and energy in sound "
       "terms; the languages; what to lean toward (traits, and a few reference artists only if their taste gives "
       "some that fit); what to avoid; the arc of the list; the variety note.\n"
       "\n"
       "<taste>\n";
  s += taste;
  s += "</taste>";
  return s;
}

// The per-request half of the brief call. Surprise is tested first, so typed text is not sent when
// both are set; this order matches mood_playlist_user_text, and the two must agree or the brief
// and the playlist would answer different requests.
std::string mood_brief_user_text(const MoodJob& job) {
  const MoodRequest& r = job.request;
  std::string s;
  if (r.surprise)
    s = "Request: none. Surprise them: choose a mood from what they liked and their standing preference alone; the "
        "time of day plays no part.";
  else if (!r.text.empty())
    s = "Request: " + r.text;
  else
    s = "Request: none. Make one for right now.";
  // Without the flag the number is withheld, so the model never takes an energy the listener
  // didn't set for a wish.
  if (r.energy_given) s += "\nEnergy asked for: " + std::to_string(r.energy) + " of 5";
  // Trimmed before the test, so a preference of nothing but white space adds no line.
  if (std::string pref = trimmed(job.preference); !pref.empty()) s += "\nStanding preference: " + pref;
  return s;
}

// The JSON shape spelled out here must keep the keys of the Reply and ReplyTrack field tables.
// Unknown keys are skipped and absent ones stay empty, so a key renamed on one side alone would
// raise no error; its field would just arrive empty.
std::string mood_playlist_system_text(uint64_t wanted) {
  std::string s;
  s += "You are an expert music curator and DJ who builds playlists for QQ Music (QQ音乐). You know Mandopop, "
       "Cantopop, Chinese indie and folk, rock, hip-hop and R&B from Taiwan, Hong Kong and the mainland, J-pop and "
       "city pop, K-pop and K-indie, and Western pop, rock, indie, electronic, hip-hop, R&B, soul, jazz, folk, "
       "classical, ambient and soundtracks, across every decade. You pick songs the way a great radio DJ does: for "
       "how they feel and how they flow together, not for how famous they are.\n"
       "\n"
       "Reply with JSON only, no prose and no code fences:\n"
       "{\"title\": \"...\", \"vibe\": \"...\", \"card\": \"...\", \"design\": \"...\", \"palette\": [\"#RRGGBB\", "
       "\"#RRGGBB\", \"#RRGGBB\"], \"tracks\": [{\"title\": \"...\", \"artist\": \"...\", \"reason\": \"...\"}]}\n"
       "\n"
       "## What decides the playlist\n"
       "1. The mood the listener typed is the playlist. Take it literally first: its emotion, activity, setting, "
       "energy and any genre, language, era or artist it names. \"Something to pump it up\" means high energy, "
       "driving, loud and exciting, whatever time it is. \"Not too sad\" rules out ballads. A named artist or genre "
       "must be there.\n"
       "2. The brief, when given, comes from the listener's own thumbs-up and hearts and, with no mood typed, the "
       "time. Use it to choose between songs that fit the mood equally well. Where it disagrees with the mood, the "
       "mood wins.\n"
       "3. Energy, when given, is a dial from 1 (still) to 5 (intense). Respect it over your own reading of the "
       "mood.\n"
       "\n"
       "## Reading a mood\n"
       "- Activity: focus or study wants steady, low-distraction music (instrumental or soft vocals in an "
       "unfamiliar language, 60-110 BPM, no sudden drops). Working out or \"pump it up\" wants 120-150 BPM, big "
       "hooks, bass, momentum. Running, 150-180 BPM. Commuting or driving, a rolling groove. Cooking or cleaning, "
       "upbeat and sunny. Sleep or winding down, under 80 BPM, soft and warm, no sharp highs. Parties, danceable, "
       "recognisable, 100-128 BPM.\n"
       "- Setting and weather: rain (下雨天) suits hazy, mellow, reflective; sunshine suits bright, open, major keys; "
       "late night suits intimate, slow, spacious; morning suits fresh, light, rising.\n"
       "- Emotion: heartbreak wants songs that hold the feeling before lifting it; nostalgia wants songs from the "
       "era the listener likely grew up with, and warm production; anger or venting wants rock, punk, rap; calm "
       "wants space, acoustic, soft synths.\n"
       "- Chinese slang: 发呆 is idle daydreaming (dreamy, slow, unobtrusive); 燃 is fired up, epic; emo is moody "
       "and melancholic; 治愈 is healing, gentle and warm; 网抑云 is the melancholic NetEase-comment mood; 摸鱼 is "
       "slacking off at work (light, breezy); 氛围感 is atmospheric.\n"
       "\n"
       "## Language and vocals\n";
  s += "- The listener's standing preference, when given, decides the language and how much is instrumental, "
       "whatever language the mood is typed in: they set it once and mean it every time. Only a language, scene or "
       "artist named in the mood (\"Japanese city pop\", \"粤语老歌 (Cantonese oldies)\", \"";
  s += kMandopopReflex;
  s += "\") overrides it, for that playlist.\n";
  s += "- A preference for instrumentals means a good share of the list (about half or more) has no vocals: "
       "post-rock, electronic, jazz, soundtrack, piano, guitar, beats, orchestral, chosen to fit the mood's energy. "
       "Instrumentals can be loud and driving too.\n"
       "- With no preference: songs in the language the mood is written in (written in Chinese: mostly Mandarin "
       "and Cantonese; in English: mostly English).\n"
       "\n"
       "## Craft\n"
       "- Variety: every song by a different artist unless the mood names one. Spread across eras and sub-genres. "
       "No two adjacent songs should sound alike (same artist type, same tempo, same instrumentation).\n"
       "- Familiar and new: about half the songs well known, half deeper cuts and lesser-known artists that fit "
       "just as well. Never fill a list with only the most famous names of a genre.\n";
  s += "- Avoid the reflex picks unless the mood truly calls for them: for focus, ";
  s += kFocusReflexEight;
  s += "; for Chinese pop, ";
  s += kMandopopReflex;
  s += " on every list; for chill, the same lo-fi names. A list may hold at most one of these. Find their less "
       "obvious peers instead.\n";
  s += "- Artists listed as recently played: leave them out, so each playlist brings new music.\n"
       "- Flow: open with something inviting that sets the mood at once, build toward the strongest songs about "
       "two thirds of the way in, and land softly (or, for a workout, end on a high). Move between neighbouring "
       "tempos and keys rather than jumping.\n"
       "- Real songs only, ones QQ Music carries. If you are not sure a song exists by that exact title and "
       "artist, pick another you are sure of.\n"
       "- Give each title and artist exactly as QQ Music lists them: Chinese songs in Chinese characters, others in "
       "their original language, no \"(Live)\", \"Remastered\" or \"feat.\" unless that is part of the name. For "
       "several artists, the main one.\n";
  // Asks for more songs than the playlist will hold, because some fail the catalogue search or the
  // artist rule. The spares must come last: make_mood_playlist takes tracks in order and stops at
  // the wanted count, so they are used only to fill gaps.
  s += "- Give " + std::to_string(wanted + kMoodSpareTracks) + " songs: " + std::to_string(wanted) +
       " for the playlist and " + std::to_string(kMoodSpareTracks) +
       " spares at the end in case some can't be found. Don't mark the spares; write them like the rest.\n";
  s += "\n"
       "## What to write\n"
       "- title: a short, evocative name for the playlist. vibe: one sentence on its feel. reason: why the song "
       "fits, under 15 words. Write these in the mood's language (with no mood, the listener's language as the "
       "brief names it).\n";
  // The choices are generated from the name arrays, so a name added there is offered to the model
  // without touching this text. An answer that isn't recognized falls back to a choice made from
  // the title.
  s += "- card: what the playlist's card looks like, one of: " + join_names(kCardStyleNames) +
       ". Pick the object that suits the listening (cassette or vinyl for nostalgia, ticket or setlist for a live, "
       "loud feel, boarding for travel and drives, receipt or console for focus, postcard or polaroid for warm "
       "memories, film for cinematic, magazine for bold pop, radio for late-night), and vary it between "
       "playlists.\n";
  s += "- design: the card's art, one of: " + join_names(kCoverDesignNames) +
       ". Pick the one whose imagery matches the feel (rain for rainy moods, synthwave for retro night drives, "
       "embers for warm intensity). palette: three colours for it that match the feel, each bright enough to read "
       "on black; the first leads.";
  return s;
}

// The mood line comes first since the system prompt ranks it above everything else. Energy, brief,
// preference and recent artists each get a line only when there is something to say; the brief is
// empty when its call failed but the listener had typed a mood.
std::string mood_playlist_user_text(const MoodJob& job, std::string_view brief) {
  const MoodRequest& r = job.request;
  std::string mood;
  if (r.surprise)
    mood = "none: surprise them, from the music they liked and their standing preference (not from the time of day)";
  else if (!r.text.empty())
    mood = r.text;
  else
    mood = "none, a playlist for right now (" + moment_of(r) + ")";
  std::string s = "Mood: " + mood + "\nLength: " + std::to_string(r.songs) + " songs";
  if (r.energy_given) s += "\nEnergy: " + std::to_string(r.energy) + " of 5 (1 calm, 5 intense)";
  if (!brief.empty()) s += "\nBrief: " + std::string(brief);
  if (std::string pref = trimmed(job.preference); !pref.empty()) s += "\nStanding preference: " + pref;
  if (!job.recent_artists.empty()) {
    s += "\nRecently played artists (leave them out): ";
    // The comma goes before every name but the first, so "A" and "B" give "A, B" with nothing
    // trailing.
    for (size_t i = 0; i < job.recent_artists.size(); ++i) s += (i ? ", " : "") + job.recent_artists[i];
  }
  return s;
}

// Flattens the answer's line breaks and runs of spaces, which keeps the brief on the single
// "Brief:" line of the next prompt. An answer of white space alone comes out empty, and the caller
// treats that as a failed brief.
std::string tidy_mood_brief(std::string_view answer) {
  return ucd::collapse_white_space(answer, kMoodBriefChars);
}

// The prompt tells the model not to mark spares, but a mark that slips in would show up in the
// song's reason. "Spare: soft piano" gives "soft piano". Only one leading mark is removed, and
// only in the spellings listed.
std::string strip_spare_mark(std::string_view reason) {
  std::string_view r = ucd::trim_white_space(reason);
  // Sizes are in bytes, and the shortest marks, "Spare:" and "spare:", have six, so a shorter text
  // cannot start with any of them.
  if (r.size() > 5) {
    for (std::string_view mark : {"Spare:", "spare:", "Spare -", "备选：", "备选:"}) {
      if (r.starts_with(mark)) return trimmed(r.substr(mark.size()));
    }
  }
  return std::string(r);
}

// A recognized name from the model wins. Otherwise the title's hash decides, so the same title
// gets the same design each time, and an empty title gets a fixed one.
CoverDesign choose_cover_design(const Reply& reply) {
  if (auto d = cover_design_from_name(reply.design)) return *d;
  if (reply.title.empty()) return CoverDesign::Petals;
  // The remainder, 0 to 27, is cast straight to the enum, so every value in that range must be a
  // design. Keep the number in step with CoverDesign.
  return static_cast<CoverDesign>(fnv1a32(reply.title) % 28);
}

CardStyle choose_card_style(const Reply& reply) {
  if (auto c = card_style_from_name(reply.card)) return *c;
  if (reply.title.empty()) return CardStyle::Magazine;
  // Division comes first, then the remainder: a hash of 100 gives 100 / 7 = 14 and 14 % 12 = 2,
  // while the design for the same hash is 100 % 28 = 16. The results 0 to 11 must all be card
  // styles.
  return static_cast<CardStyle>(fnv1a32(reply.title) / 7 % 12);
}

// Runs the whole job in the calling thread, one service call after another. The job is taken by
// value because request below is a reference into it and is used until the last update.
void make_mood_playlist(MoodJob job, const MoodWorkerServices& services) {
  const MoodRequest& request = job.request;
  const uint64_t id = job.request_id;
  // Posts the failure with a copy of the request. It returns nothing, so "return fail(...)" both
  // reports and ends the run.
  auto fail = [&](std::string message) { services.post({MoodUpdate::Failed{request, std::move(message)}}, id); };

  // The brief.
  std::string brief;
  {
    auto answer = services.chat(job.endpoint, job.model, mood_brief_system_text(job.taste), mood_brief_user_text(job));
    std::string error;
    if (answer) {
      brief = tidy_mood_brief(*answer);
      if (brief.empty()) error = "The model wrote no brief.";
    } else {
      error = answer.error();
    }
    // A missing brief is fatal only when nothing was typed, since the brief then carries the
    // choice of mood. With typed text the playlist call still has the mood itself and goes on with
    // an empty brief.
    if (!error.empty() && request.text.empty()) return fail(error);
    // Sent even when the brief failed, with the error beside the empty text, so the receiver can
    // tell that case from a normal brief.
    services.post({MoodUpdate::Brief{brief, error.empty() ? std::nullopt : std::optional<std::string>(error)}}, id);
  }

  // The playlist.
  auto answer = services.chat(job.endpoint, job.model, mood_playlist_system_text(request.songs),
                              mood_playlist_user_text(job, brief));
  if (!answer) return fail(answer.error());
  // Taking the span from the first opening to the last closing brace drops prose or code fences
  // the model put around the JSON.
  const size_t open = answer->find('{'), close = answer->rfind('}');
  if (open == std::string::npos || close == std::string::npos) return fail("The model's answer had no playlist in it.");
  // When the only closing brace comes before the opening one, as in "} {", the length close - open
  // + 1 would wrap to a huge unsigned number; the parser gets an empty text instead.
  auto reply = read_reply(close < open ? std::string_view() : std::string_view(*answer).substr(open, close - open + 1));
  if (!reply) return fail("The model's playlist wasn't valid JSON.");
  // These point into reply->tracks, so the reply must stay put and unchanged until the search loop
  // is over.
  std::vector<const ReplyTrack*> candidates;
  for (const ReplyTrack& t : reply->tracks)
    if (!ucd::trim_white_space(t.title).empty()) candidates.push_back(&t);
  if (candidates.empty()) return fail("The model's playlist had no songs in it.");
  services.post({MoodUpdate::Progress{request, 0, request.songs}}, id);

  // The songs.
  std::vector<PlaylistSong> found;
  for (const ReplyTrack* track : candidates) {
    // Checked before each search, so no lookups are made once the list is full. With 10 songs
    // wanted and two of the first ten rejected, the eleventh and twelfth tracks are tried.
    if (found.size() >= request.songs) break;
    const std::string title = trimmed(track->title), artist = trimmed(track->artist);
    // Asked first with the model's artist, which spares a catalogue search for a track that would
    // be refused anyway. The songs accepted so far are passed along, so the answer can change as
    // the list grows.
    if (!mood_artist_allowed(request.text, found, artist)) continue;
    auto hit = services.find_song(title, artist);
    if (!hit) continue;
    bool known = false;
    // Two differently written titles can lead to the same catalogue song; comparing ids keeps it
    // from entering the list twice.
    for (const PlaylistSong& s : found) known = known || s.id == hit->id;
    // The artist rule is applied again to the singer the catalogue gives, since that name may
    // differ from the one the model wrote.
    if (known || !mood_artist_allowed(request.text, found, hit->singer)) continue;
    // Keeps the model's wording next to the catalogue's name, singer and id. Supervision later
    // matches what QQ Music reports against the name and singer. The values are positional and
    // must follow the field order of PlaylistSong.
    found.push_back({title, artist, strip_spare_mark(track->reason), hit->name, hit->singer, hit->id});
    services.post({MoodUpdate::Progress{request, found.size(), request.songs}}, id);
  }
  // Only an empty result fails; a list shorter than requested is still delivered.
  if (found.empty()) return fail("None of the model's songs could be found on QQ Music.");

  Playlist playlist;
  playlist.request = request;
  playlist.title = trimmed(reply->title);
  playlist.vibe = trimmed(reply->vibe);
  playlist.palette = playlist_palette(reply->palette);
  // Empties found, so the emptiness check and the progress counts above have to come before it.
  playlist.songs = std::move(found);
  playlist.brief = brief;
  std::tie(playlist.created_seconds, playlist.created_nanos) = services.now();
  // Both choices read the reply's own title, not the trimmed copy in the playlist, so white space
  // around it changes the hash.
  playlist.card = choose_card_style(*reply);
  playlist.design = choose_cover_design(*reply);
  services.post({MoodUpdate::Ready{std::move(playlist)}}, id);
}

// Wires the worker to the real model, catalogue and clock. Each callback owns what it needs by
// capture, so the returned services do not depend on this function's arguments staying alive, and
// the same chat and fetch objects serve every call.
MoodWorkerServices real_mood_worker_services(std::function<void(MoodUpdate, uint64_t)> post,
                                             std::function<void(std::string_view)> log, std::string catalogue_base) {
  MoodWorkerServices s;
  s.chat = [chat = real_mood_chat_services()](std::string_view endpoint, std::string_view model,
                                              std::string_view system, std::string_view user) {
    return mood_chat_completion(chat, endpoint, model, system, user);
  };
  s.find_song = [fetch = http_catalogue_fetch(), base = std::move(catalogue_base)](std::string_view title,
                                                                                   std::string_view artist) {
    return find_catalogue_song(fetch, base, title, artist);
  };
  s.post = std::move(post);
  s.log = std::move(log);
  s.now = [] {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives a negative count, which would become an enormous number in the
    // unsigned seconds; it is reported as zero instead.
    if (since.count() < 0) return std::pair<uint64_t, uint32_t>{0, 0};
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    // Only the part beyond the whole seconds is kept: 12.5 s gives 12 and 500000000. It stays
    // below one billion and so fits in 32 bits.
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    return std::pair<uint64_t, uint32_t>{static_cast<uint64_t>(secs.count()), static_cast<uint32_t>(nanos.count())};
  };
  return s;
}

}  // namespace velka
