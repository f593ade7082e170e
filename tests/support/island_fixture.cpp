/*
 * Turns an island's state into text and runs the island on the test's own clock, so that scenarios
 * compare plain words. A step acts on the `App`; `island_facts` then reads the `App` and its
 * `RecordingHost` into a map, and `run_scenario` checks the step's words against it.
 * `run_island_timers` reads the host's `armed` and `armed_at` maps afresh after every firing, so
 * what a handler arms or kills takes effect at once. The remaining functions read back the log or
 * a panel's picture, and build records.
 */
#include "support/island_fixture.h"

#include <filesystem>
#include <string_view>

#include "frame/island_frame.h"
#include "app/island_modes.h"
#include "frame/island_timers.h"
#include "comp/scene_frame.h"

namespace velka::test {

const char* mode_name(IslandMode mode) {
  switch (mode) {
    case IslandMode::ShelfClaude: return "Shelf0";
    case IslandMode::ShelfToday: return "Shelf1";
    case IslandMode::ShelfClipboard: return "Shelf2";
    case IslandMode::ShelfSettings: return "Shelf3";
    case IslandMode::Sliver: return "Sliver";
    case IslandMode::Home: return "Home";
    case IslandMode::Alert: return "Alert";
    case IslandMode::Ask: return "Ask";
    case IslandMode::Urgent: return "Urgent";
    case IslandMode::Digest: return "Digest";
    case IslandMode::ChatReady: return "ChatReady";
    case IslandMode::ReportReady: return "ReportReady";
    case IslandMode::Report: return "Report";
    case IslandMode::Materials: return "Materials";
    case IslandMode::MaterialsReady: return "MaterialsReady";
    case IslandMode::Mood: return "Mood";
    case IslandMode::Expanded: return "Expanded";
    case IslandMode::Chat: return "Chat";
  }
  // Reached just by a value that no case names; without a `default`, compilers can warn about a
  // mode left out above.
  return "?";
}

const char* view_name(IslandView::Kind kind) {
  // Indexed by the enumerator's value, so the order must follow the declaration of
  // `IslandView::Kind`; a kind inserted there needs its name at the same place here.
  static const char* names[] = {"Sliver",      "Home",         "Alert",        "Ask",           "Urgent",
                                "Digest",      "ChatReady",    "ReportReady",  "Report",        "Materials",
                                "MaterialsReady", "Mood",      "ClaudeExpanded", "MediaExpanded", "FocusExpanded",
                                "Shelf",       "SettingsItem", "Chat"};
  return names[static_cast<size_t>(kind)];
}

const char* panel_name(PanelKind kind) {
  static const char* names[] = {"Home",      "Claude", "Focus", "Media",    "Usage",   "Today",
                                "Clipboard", "Chat",   "Mood",  "Settings", "Session", "None"};
  return names[static_cast<size_t>(kind)];
}

namespace {

// An empty optional gives "-", while one that holds an empty string gives nothing after the "=",
// so a step can tell the two apart.
std::string opt(const std::optional<std::string>& v) { return v ? *v : "-"; }
std::string flag(bool v) { return v ? "1" : "0"; }

std::string timer(const RecordingHost& host, unsigned id) {
  auto it = host.armed.find(id);
  return it == host.armed.end() ? "off" : std::to_string(it->second);
}

}  // namespace

std::map<std::string, std::string> island_facts(const Island& island) {
  const App& app = island.app;
  std::map<std::string, std::string> f;
  f["mode"] = mode_name(app.mode);
  // Chosen anew from the `App`, not taken from the last frame, so the view facts hold even when a
  // step drew nothing.
  auto choice = choose_island_view(app);
  f["view"] = view_name(choice.view.kind);
  f["kind"] = panel_name(choice.kind.kind);
  f["t4"] = timer(*island.host, kNoticeTimer);
  f["t6"] = timer(*island.host, kChatRepaintTimer);
  f["t7"] = timer(*island.host, kFocusTimer);
  f["t10"] = timer(*island.host, kTransientTimer);
  f["pending.ask"] = opt(app.pending_ask);
  f["pending.digest"] = opt(app.pending_digest);
  f["pending.chat"] = flag(app.chat_ready_pending);
  f["pending.report"] = flag(app.pending_report);
  f["pending.materials"] = flag(app.pending_materials);
  f["shown.ask"] = opt(app.shown_ask);
  f["shown.urgent"] = opt(app.shown_urgent);
  f["unseen"] = opt(app.unseen_digest);
  f["entry"] = std::to_string(app.shown_digest_index);
  f["notice"] = app.shown_notice ? app.shown_notice->name : "-";
  f["ended"] = flag(app.focus_just_ended);
  f["focus"] = app.focus ? app.focus->label : "-";
  f["input"] = std::to_string(static_cast<int>(app.input_mode));
  f["waiting"] = flag(app.chat_reply_waiting);
  f["expanded"] = flag(app.sessions_expanded);
  f["selected"] = opt(app.selected_session);
  return f;
}

bool RecordingHost::make_watch_bubble(const App&, const std::string& key, WatchBubble& made) {
  if (!bubbles_open) return false;
  auto scene = comp_init(std::make_shared<FixedTypesetter>(), 1.0f);
  if (!scene) return false;
  made.scene = std::move(*scene);
  made.key = key;
  // A made-up handle, counted before the key is recorded: 0x100 for the first bubble, 0x101 for
  // the second, all distinct from the host's input window at 0x10.
  made.hwnd = reinterpret_cast<WindowHandle>(0x100 + made_bubbles.size());
  made.pos = {1864, 270};
  made.shape_rect = {1864, 270, 1910, 316};
  made_bubbles.push_back(key);
  return true;
}

std::vector<std::string> log_lines(const Island& island, std::string_view prefix) {
  std::vector<std::string> out;
  const auto log = island.profile.path() / "Local" / "Velka" / "velka.log";
  if (!std::filesystem::exists(log)) return out;
  const std::string text = read_file(log);
  constexpr size_t kStamp = 20;  // "2026-12-25 10:07:00 "
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The length test comes first because `substr` throws when it starts past the end; a line with
    // nothing after its stamp is dropped.
    if (line.size() > kStamp && line.substr(kStamp).starts_with(prefix)) out.emplace_back(line.substr(kStamp));
    at = end + 1;
  }
  return out;
}

RecordingCanvas panel_drawing(const App& app) {
  RecordingCanvas canvas;
  if (!app.scene || !app.frame.last_frame) return canvas;
  const std::string key = panel_layer_key(app.frame.last_frame->shown, app.frame.shown_kind);
  // Searched from the back, so the latest layer with this key wins; retired layers and those
  // without a picture are passed over.
  for (auto it = app.scene->layers.rbegin(); it != app.scene->layers.rend(); ++it) {
    if (it->retired || it->key != key || !it->surface->picture()) continue;
    it->surface->picture()->replay(canvas, Matrix{});
    break;
  }
  return canvas;
}

FrameCount run_island_timers(App& app, RecordingHost& host, double seconds, const std::function<RectF()>& draw) {
  using std::chrono::milliseconds;
  const Instant end = host.mono + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds));
  auto advance_to = [&](Instant t) {
    // `advance` moves both clocks by whole milliseconds; the next line gives `mono` the fraction
    // that was cut off. For a gap of 1.6 ms, `unix_ms` gains 1 and `mono` lands exactly on `t`. A
    // time already past moves neither.
    if (t > host.mono) host.advance(std::chrono::duration_cast<milliseconds>(t - host.mono));
    host.mono = std::max(host.mono, t);
  };
  FrameCount n;
  // The bound ends the run even if a timer with a period of 0 ms keeps the clock from moving.
  for (int guard = 0; guard < 1'000'000; ++guard) {
    std::optional<std::pair<Instant, unsigned>> next;
    for (auto [id, ms] : host.armed) {
      const Instant at = host.armed_at[id] + milliseconds(ms);
      // The strict comparison leaves a tie to the lower id, as the map is walked in ascending
      // order.
      if (!next || at < next->first) next = {at, id};
    }
    if (!next || next->first > end) break;
    advance_to(next->first);
    const unsigned id = next->second;
    // Restarted before the handler runs, so that the handler's own arming or killing has the last
    // word. A 100 ms timer left alone fires at 100 and 200 in a run of 0.25 s.
    host.armed_at[id] = host.mono;
    if (id != kFrameTimer) {
      on_island_timer(app, id);
      continue;
    }
    // Unlike the others, the frame timer fires once: it stays off unless `draw` or the delay
    // computed below arms it again.
    host.armed.erase(id);
    if (!app.scene) continue;
    // Read before `draw`, because drawing may change the answer and the delay is worked out from
    // the state before the frame.
    const bool moving = app.scene->compositor->frame_expected();
    const RectF area = draw();
    ++n.drawn;
    if (!(area.w > 0 && area.h > 0)) ++n.empty;
    n.damaged += static_cast<double>(area.w) * area.h;
    if (auto delay = comp_after_frame_delay_ms(*app.scene, moving)) host.arm_timer(kFrameTimer, *delay);
  }
  advance_to(end);
  return n;
}

void run_scenario(Island& island, const std::vector<Step>& steps) {
  for (const auto& step : steps) {
    island.host->sounds.clear();
    step.run(island);
    auto facts = island_facts(island);
    std::string sounds;
    for (const auto& s : island.host->sounds) sounds += (sounds.empty() ? "" : ",") + s;
    facts["sounds"] = sounds.empty() ? "-" : sounds;
    std::istringstream words(step.expect);
    std::string word;
    // Words split at whitespace, so an expected value cannot contain a space; several sounds are
    // joined by commas for that reason, as in "sounds=a,b". A word without "=" or with an unknown
    // key ends the whole scenario, while a wrong value is reported and the checks go on.
    while (words >> word) {
      auto eq = word.find('=');
      ASSERT_NE(eq, std::string::npos) << word;
      std::string key = word.substr(0, eq);
      ASSERT_TRUE(facts.contains(key)) << "no fact " << key;
      EXPECT_EQ(facts[key], word.substr(eq + 1)) << "step \"" << step.what << "\", fact " << key;
    }
  }
}

// This builder and the three after it leave every field they do not set at its type's default.
ClaudeSession live_session(std::string id) {
  ClaudeSession s;
  s.id = std::move(id);
  s.working = true;
  return s;
}

Digest digest_entry(std::string id, std::string at, std::string importance, std::string category) {
  Digest d;
  d.id = std::move(id);
  d.at = std::move(at);
  d.importance = std::move(importance);
  d.category = std::move(category);
  return d;
}

Alert urgent_alert(std::string id, std::string expires_at) {
  Alert a;
  a.id = std::move(id);
  a.expires_at = std::move(expires_at);
  return a;
}

Ask agent_ask(std::string id) {
  Ask a;
  a.id = std::move(id);
  return a;
}

}  // namespace velka::test
