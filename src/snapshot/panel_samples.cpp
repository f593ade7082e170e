/*
 * Fills Apps with sample data and paints them through the same panel dispatcher for Home, the
 * shelf tabs, the ring settings, the rule editor and the tuning page. Each entry point sets a
 * still clock, adds the data its state calls for, builds an IslandView and ends in
 * paint_sample_view, which measures before it paints. All changes to the App must therefore come
 * before that call. The fill helpers are shared, so a change to one shows up in several pictures.
 */
#include "snapshot/panel_samples.h"

#include <chrono>

#include "app/app.h"
#include "base/time.h"
#include "panels/panel_dispatch.h"
#include "panels/view_size.h"
#include "panels/widgets.h"

namespace velka {

namespace {

// A fixed afternoon, so the pictures do not change from run to run.
constexpr int64_t kSampleNow = 1'781'013'600;  // 2026-06-09T14:00:00Z

// The monotonic partner of kSampleNow. The 1000 hours keep times such as "9 minutes ago" after the
// clock's epoch.
const Instant kSampleMono = Instant{} + std::chrono::hours(1000);

// A negative argument gives a time ahead: ago(-185) is 14:03:05Z, which leaves the ask in
// fill_busy just over 3 minutes before it expires.
std::string ago(int64_t seconds) { return format_rfc3339_utc(kSampleNow - seconds); }

void paint_view(Canvas& c, App& app, const IslandView& view) { paint_sample_view(c, app, view); }

void fill_busy(App& app) {
  const Instant mono = kSampleMono;
  app.claude.five_hour = {true, 83.4f, std::nullopt};
  app.claude.seven_day = {true, 41, std::nullopt};
  Ask ask;
  ask.id = "ask-1";
  ask.line = "May I run the migration on the staging database?";
  ask.expires_at = ago(-185);
  app.asks = {ask};
  Ask chat;
  chat.session = "velka-ui";
  chat.chat.title = "Design review";
  app.active_asks = {chat};
  // The two digests differ in kind: this one carries an alert and no summary, the next a summary
  // and no alert.
  Digest warning;
  warning.id = "d-1";
  warning.at = ago(5 * 3600);
  warning.alert.emplace();
  warning.alert->kind = "not-turned-in";
  warning.alert->source_id = "essay-4";
  warning.alert->title = "MS Forms – Persuasive essay draft (24-25)";
  warning.alert->subject = "English";
  Digest news;
  news.id = "d-2";
  news.at = ago(25 * 60);
  news.summary = "Chemistry lab moved to room 204 tomorrow";
  app.digests = {warning, news};
  // Has to match the id of a digest in the list above, here the news entry and not the warning.
  app.unseen_digest = "d-2";
  // The reference from emplace_back is used only within its own pass, so the vector may move its
  // elements when the second session is added.
  for (const char* name : {"velka", "brimcott-api"}) {
    ClaudeSession& s = app.claude.sessions.emplace_back();
    s.id = name;
    s.name = name;
    s.working = true;
    s.activity = "Editing src/panels/home_view.cpp";
    s.turn_started = mono - std::chrono::minutes(7);
  }
  app.media.has_session = app.media.playing = true;
  app.media.title = "Clair de lune";
  app.media.artist = "Claude Debussy";
  // Nine minutes into a 25-minute session, so 16 are left at the sample time.
  app.focus = FocusTimer{"Persuasive essay", mono - std::chrono::minutes(9), std::chrono::minutes(25)};
  app.report.emplace();
  // The date goes through local_time and not straight from UTC, which matters near midnight:
  // 14:00Z on 9 June is already 10 June at UTC+10.
  app.report->date = format_time("%Y-%m-%d", local_time(kSampleNow));
  app.report->headline = "Two things due tomorrow, one test on Friday";
  PlanBlock block;
  block.title = "Maths problem set";
  block.minutes = 40;
  block.start = "16:30";
  app.plan = std::vector<PlanBlock>{block};
}

void fill_clipboard(App& app) {
  // Items run from newest to oldest, 20 seconds to 3 days, and the last is the pinned one. The
  // first starts with a line break and spaces, to show how a row copes with leading white space.
  app.clipboard.items = {
      {ClipKind::Text, "\n  Meet at the library after the test, then dinner at six?", static_cast<uint64_t>(kSampleNow - 20), false, {}},
      {ClipKind::Link, "https://example.org/notes/chemistry-lab-safety", static_cast<uint64_t>(kSampleNow - 300), false, {}},
      {ClipKind::Code, "for (auto& row : rows) {\n  paint(row);\n}", static_cast<uint64_t>(kSampleNow - 5400), false, {}},
      {ClipKind::Image, "Image 1280 × 720", static_cast<uint64_t>(kSampleNow - 7200), false, {}},
      {ClipKind::Text, "Flat 4B, 12 Harbour Street", static_cast<uint64_t>(kSampleNow - 3 * 86400), true, {}},
  };
}

IslandView shelf_view(ShelfTab tab) {
  IslandView v;
  v.kind = IslandView::Kind::Shelf;
  v.tab = tab;
  return v;
}

}  // namespace

// The pill takes its size and corner radius from island_view_size, and the panel is painted with
// that same size and the same now, so the content fits the shape behind it. The caller's app must
// be complete by this point.
void paint_sample_view(Canvas& c, App& app, const IslandView& view) {
  const PanelNow now = panel_now(app);
  const ViewSize size = island_view_size(c, app, view, now);
  c.clear({0.16f, 0.20f, 0.26f, 1});
  SavedTransform saved(c);
  c.set_transform(Matrix::translation(10, 10));
  c.fill_rounded_rect({0, 0, size.width, size.height}, size.radius, size.radius, Rgba{0.04f, 0.04f, 0.05f, 0.97f});
  paint_island_panel(c, app, view, size.width, size.height, now);
}

void paint_home_sample(Canvas& canvas, float, float, std::string_view state) {
  App app;
  app.host = still_clock_host(kSampleNow, kSampleMono);
  if (state == "busy") fill_busy(app);
  IslandView v;
  v.kind = IslandView::Kind::Home;
  paint_view(canvas, app, v);
}

// Fills the data for all tabs whatever the state, so only the chosen tab differs between pictures.
// A state that matches none of the names shows the Claude tab.
void paint_shelf_sample(Canvas& canvas, float, float, std::string_view state) {
  App app;
  app.host = still_clock_host(kSampleNow, kSampleMono);
  fill_busy(app);
  fill_clipboard(app);
  // 3725 seconds is 1 h 2 min 5 s, a turn long enough to need hours.
  app.last_notice = TurnNotice{"velka", std::chrono::seconds(3725), 0.4};
  ShelfTab tab = ShelfTab::Claude;
  if (state == "today") tab = ShelfTab::Today;
  if (state == "clipboard") tab = ShelfTab::Clipboard;
  if (state == "settings") tab = ShelfTab::Settings;
  paint_view(canvas, app, shelf_view(tab));
}

void paint_clipboard_sample(Canvas& canvas, float, float, std::string_view state) {
  App app;
  app.host = still_clock_host(kSampleNow, kSampleMono);
  if (state != "empty") fill_clipboard(app);
  // The items stay filled here, so the empty result comes from the search: none of them contains
  // "passport".
  if (state == "nomatch") {
    app.input_mode = InputMode::ClipboardSearch;
    app.input_text.text = "passport";
  }
  paint_view(canvas, app, shelf_view(ShelfTab::Clipboard));
}

namespace {

IslandView settings_item_view(SettingsTarget target) {
  IslandView v;
  v.kind = IslandView::Kind::SettingsItem;
  v.target = target;
  return v;
}

// Gives the settings painters a default App whose only change is the still clock.
App sample_app() {
  App app;
  app.host = still_clock_host(kSampleNow, kSampleMono);
  return app;
}

}  // namespace

void paint_centre_settings_sample(Canvas& canvas, float, float, std::string_view state) {
  App app = sample_app();
  app.work_height = 1000;
  app.claude.five_hour = {true, 83.4f, std::nullopt};
  app.config.ring_sets = {{"Exam week", centre_preset_rules(2)}, {"Late night", centre_preset_rules(3)}};
  // Moves the rule at index 7 to the front and switches off the one at index 2. This relies on the
  // default list having at least eight rules.
  if (state == "custom" || state == "undo") {
    std::swap(app.config.ring_centre.rules[0], app.config.ring_centre.rules[7]);
    app.config.ring_centre.rules[2].on = false;
  }
  if (state == "custom") {
    app.media.has_session = app.media.playing = true;
    app.accent = rgb8(94, 92, 230);
  }
  if (state == "asking") app.centre_status = {CentreStatus::Kind::Asking, "music first, hide Teams"};
  if (state == "failed") app.centre_status = {CentreStatus::Kind::Failed, "The model couldn't be reached."};
  // Must run after the swap above, because it saves the changed rules as a set. That is what
  // separates it from "custom", where no set holds them. Two sets exist already, so the new one
  // lands at index 2, the value given to undo.index.
  if (state == "undo") {
    app.config.ring_sets.push_back({"Music First", app.config.ring_centre});
    app.centre_status = {CentreStatus::Kind::Done, "Saved as \u201cMusic First\u201d: Music now comes first and the Brief is off."};
    CentreUndo undo;
    undo.previous = default_centre_rules();
    undo.index = 2;
    app.centre_undo = undo;
  }
  if (state == "drag") {
    DragState drag;
    // Both flags are set so that the row counts as pressed and already moved, and not as a plain
    // click.
    drag.row_press = drag.row_moved = true;
    drag.row = 0;
    drag.row_dy = 80;
    app.drag = drag;
  }
  if (state == "naming") {
    app.input_mode = InputMode::SetName;
    // 8 is the length of "Revision" and has to change with it.
    app.input_text = InputLine{"Revision", 8, false};
  }
  paint_view(canvas, app, shelf_view(ShelfTab::Settings));
}

void paint_rule_editor_sample(Canvas& canvas, float, float, std::string_view state) {
  App app = sample_app();
  app.claude.five_hour = {true, 83.4f, std::nullopt};
  // Index 0 is the starting point, so "limit" needs no branch of its own; the 83.4 percent above
  // is the data for it. The later branches only replace the index or the kind.
  SettingsTarget target{SettingsTarget::Kind::Rule, 0};
  // "behind" shares the working session and rule 4 with "claude", and then adds an unseen digest
  // so that an earlier rule applies too.
  if (state == "claude" || state == "behind") {
    ClaudeSession& s = app.claude.sessions.emplace_back();
    s.id = s.name = "velka";
    s.working = true;
    s.turn_started = kSampleMono - std::chrono::minutes(7);
    target.rule_index = 4;
  }
  if (state == "behind") app.unseen_digest = "d-1";  // the Brief comes first
  if (state == "done") target.rule_index = 5;
  if (state == "off") {
    target.rule_index = 3;
    app.config.ring_centre.rules[3].on = false;
  }
  // Changes only the kind; rule_index stays 0 from the start.
  if (state == "otherwise") {
    target.kind = SettingsTarget::Kind::Otherwise;
    app.config.ring_centre.otherwise = 1;
  }
  paint_view(canvas, app, settings_item_view(target));
}

void paint_tuning_sample(Canvas& canvas, float, float, std::string_view state) {
  App app = sample_app();
  app.work_height = 1000;
  // Any other state keeps the default config, so the two pictures can be compared setting by
  // setting.
  if (state == "changed") {
    app.config.card_sounds = false;
    app.config.dial_volume = 0.15f;
    app.config.motion_scale = 0.75f;
    app.config.hover_ms = 100;
    app.config.clipboard_limit = 500;
    app.config.beat = false;
  }
  paint_view(canvas, app, settings_item_view(SettingsTarget{SettingsTarget::Kind::Tuning, 0}));
}

}  // namespace velka
