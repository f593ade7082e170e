#include "media/media_info.h"

#include <algorithm>
#include <chrono>

namespace velka {

std::string media_track_key(const MediaInfo& media) {
  std::string key = media.source_app;
  key += '|';
  key += media.title;
  key += '|';
  key += media.artist;
  return key;
}

double media_position_at(const MediaTimeline& timeline, bool playing, double now) {
  double p = timeline.position;
  if (playing) p += timeline.rate * std::max(now - timeline.updated, 0.0);
  return std::clamp(p, 0.0, std::max(timeline.length, 0.0));
}

double unix_now_secs() {
  // The system clock is the precise one on both platforms (on Windows it
  // reads GetSystemTimePreciseAsFileTime).
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const double s = std::chrono::duration<double>(since).count();
  return s > 0 ? s : 0.0;
}

}  // namespace velka
