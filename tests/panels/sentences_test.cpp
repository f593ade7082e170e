// Every sentence the program itself writes into a panel or onto a card is
// drawn whole inside its box: never trimmed to "…", never running past the
// lines its box holds. Natively on the fixed metrics of the recording
// canvas; under Wine through Direct2D, on DirectWrite's real widths.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "cards/card_data.h"
#include "cards/draw_card.h"
#include "chat/chat_reply.h"
#include "chat/chat_worker.h"
#include "digest/materials.h"
#include "mood/records.h"
#include "panels/panel_dispatch.h"
#include "panels/view_size.h"
#include "panel_fixture.h"
#include "today/plan_client.h"
#include "text_watch.h"
#include "ucd/ucd.h"

#ifdef _WIN32
#include "support/gfx_suite_win.h"
#else
#include "gfx/recording_canvas.h"
#endif

namespace velka {
namespace {

using test::WatchedText;

struct Scene {
  std::function<void(Canvas&)> paint;
  RectF bounds;  // what the text must stay inside, in canvas units
};

Scene view_scene(std::function<void(App&)> fill, IslandView view) {
  return {[fill = std::move(fill), view](Canvas& c) {
            App app;
            test::use_still_clock(app);
            app.work_height = 1000;
            fill(app);
            const PanelNow now = panel_now(app);
            const ViewSize size = island_view_size(c, app, view, now);
            paint_island_panel(c, app, view, size.width, size.height, now);
          },
          {0, 0, 0, 0}};
}

IslandView tuning_view() {
  IslandView v;
  v.kind = IslandView::Kind::SettingsItem;
  v.target = SettingsTarget{SettingsTarget::Kind::Tuning, 0};
  return v;
}

constexpr RectF kCard{16, 16, 408, 184};

// A card whose status is the message: a failure, or the line of a playlist
// playing, starting or waiting (`playing` the song sent, if any).
Scene card_scene(CardStyle style, std::string status, bool failed, std::optional<uint64_t> playing) {
  return {[style, status = std::move(status), failed, playing](Canvas& c) {
            CardData d;
            d.title = "Rainy Sunday Focus";
            d.request_label = "rainy sunday";
            d.vibe = "soft rain on the window, warm lamps";
            const char* singers[] = {"Bon Iver", "Phoebe Bridgers", "Frank Ocean"};
            for (size_t i = 0; i < 12; ++i) d.songs.push_back({"Song " + std::to_string(i + 1), singers[i % 3], ""});
            d.playing_index = playing;
            d.is_playing = playing.has_value() && !failed;
            d.status = status;
            d.status_colour = failed ? kCardFailedColour : playing ? kCardPlayingColour : kCardNoSongColour;
            d.failed = failed;
            draw_card(c, style, kCard, d);
          },
          kCard};
}

// Letter case, runs of white space and the " · " a card may turn into a
// line break set aside.
std::string folded(std::string_view s) {
  std::string text(s);
  for (size_t at; (at = text.find("\u00b7")) != std::string::npos;) text.replace(at, 2, " ");
  std::string out;
  for (char ch : ucd::collapse_white_space(text)) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  return out;
}

// The message shows whole when one drawn text is it, or a run of drawn texts
// one after the other makes it up (a card that sets a sentence on two or
// three stickers); every piece of it whole and inside the bounds.
std::string check_whole(const std::vector<WatchedText>& drawn, std::string_view message, const RectF& bounds) {
  const std::string want = folded(message);
  for (size_t i = 0; i < drawn.size(); ++i) {
    std::string joined;
    std::vector<const WatchedText*> run;
    for (size_t j = i; j < drawn.size() && joined.size() < want.size(); ++j) {
      if (!run.empty() && drawn[j].text == run.back()->text) continue;  // a shadow drawn under it
      joined += (joined.empty() ? "" : " ") + folded(drawn[j].text);
      run.push_back(&drawn[j]);
      if (want.compare(0, joined.size(), joined) != 0) break;
      if (joined != want) continue;
      for (const WatchedText* w : run) {
        if (!w->whole)
          return "\"" + w->text + "\" is cut: its box is " + std::to_string(w->metrics.layout_width) + " x " +
                 std::to_string(w->metrics.layout_height) + (w->wrap ? ", wrapped" : ", one line") + " at size " +
                 std::to_string(w->style.size());
        const RectF& r = w->ink;
        if (bounds.w > 0 && (r.x < bounds.x - 0.5f || r.y < bounds.y - 0.5f || r.x + r.w > bounds.x + bounds.w + 0.5f ||
                             r.y + r.h > bounds.y + bounds.h + 0.5f))
          return "\"" + w->text + "\" runs out of its place";
      }
      return "";
    }
  }
  std::string seen;
  for (const WatchedText& w : drawn)
    if (w.text.find('\xe2') != std::string::npos || w.text.size() > 20) seen += "\n  \"" + w.text + "\"";
  return "not drawn whole; drawn:" + seen;
}

// A message as its markdown shows it: a `code` span without its marks.
std::string unmarked(std::string_view s) {
  std::string out;
  for (char ch : s)
    if (ch != '`') out += ch;
  return out;
}

struct Row {
  std::string where;
  std::string message;
  Scene scene;
};

std::vector<Row> rows() {
  std::vector<Row> out;
  auto claude_tab = [] {
    IslandView v;
    v.kind = IslandView::Kind::Shelf;
    v.tab = ShelfTab::Claude;
    return v;
  };
  out.push_back({"Usage tab before any limit is known",
                 "Plan limits appear once the Halvoran bridge mod (velka-bridge) reports in.",
                 view_scene([](App&) {}, claude_tab())});
  for (const char* hint :
       {"Drag a slider or click a switch: it changes at once. The round arrow puts one back.",
        "The drop as a click opens, moves or closes a card", "The corner dial's purr as it turns",
        "How long every animation takes; shorter is snappier", "Resting the cursor this long opens the island",
        "How long a focus session runs", "Clips kept (pinned ones always stay)",
        "Mood playlists the next ones learn from", "Off: only your words and your likes guide them",
        "Asks Apple's iTunes search by artist and title \u00b7 after a restart",
        "Time-synced, from an open lyrics database \u00b7 after a restart", "Bars moving to what Windows plays",
        "Windows then switches language with Ctrl+Shift \u00b7 after a restart"})
    out.push_back({"Settings' sound, motion & more", hint, view_scene([](App&) {}, tuning_view())});
  using test::view_of;
  // Quick chat's errors: alone in the answer's place, and under an answer
  // that came in part.
  for (std::string_view error : {kChatBrokenOff, kChatConnectionLost, kChatEndpointInvalid, kChatEndpointNotSecure,
                                 kNoChatKey, kNoModelList})
    for (bool part : {false, true})
      out.push_back({std::string("Quick chat's error") + (part ? " under a part answer" : ""), unmarked(error),
                     view_scene(
                         [error, part](App& app) {
                           app.mode = IslandMode::Chat;
                           app.input_mode = InputMode::QuickChat;
                           app.chat_history = {{"How do I solve a quadratic?", part ? "Complete the square:" : ""}};
                           app.chat_error = std::string(error);
                         },
                         view_of(IslandView::Kind::Chat))});
  // The Today tab's header in place of the date while the planner fails.
  for (std::string_view notice : {kNoPlannerKey, kPlannerNotRunning, kPlannerKeyRefused, kBlockGone, kPlannerHasNoKey,
                                  kBlockNotMarked})
    out.push_back({"Today tab's header", std::string(notice),
                   view_scene([notice](App& app) { app.block_notice = std::string(notice); },
                              view_of(IslandView::Kind::Shelf, ShelfTab::Today))});
  // The mood view's failures the program writes.
  for (const char* failure :
       {"None of the model's songs could be found on QQ Music.", "The model's answer had no playlist in it.",
        "The model's playlist had no songs in it.", "The model's playlist wasn't valid JSON.",
        "The request couldn't be started.", "The model couldn't be reached."})
    out.push_back({"Mood view's failure", failure,
                   view_scene([failure](App& app) { app.mood.value = MoodState::Failed{failure, std::nullopt}; },
                              view_of(IslandView::Kind::Mood))});
  // The materials view: its hint for a request it cannot read, and the
  // line under a search.
  out.push_back({"Materials view's notice", std::string(digest::kMaterialsHint),
                 view_scene(
                     [](App& app) {
                       app.materials = MaterialsJob{MaterialsJob::Notice{std::string(digest::kMaterialsHint)}, 1};
                     },
                     view_of(IslandView::Kind::Materials))});
  out.push_back({"Materials view while searching", "This takes 30 to 90 seconds: Brimcott opens each folder in Teams.",
                 view_scene(
                     [](App& app) {
                       app.materials = MaterialsJob{
                           MaterialsJob::Searching{"Biology", "cells", test::kMono - std::chrono::seconds(37)}, 1};
                     },
                     view_of(IslandView::Kind::Materials))});
  out.push_back({"Materials view before a request",
                 "For example \u201cPrecalculus: chapter 3 logs and exponentials\u201d or \u201cBio: cell structure\u201d.",
                 view_scene([](App&) {}, view_of(IslandView::Kind::Materials))});
  out.push_back({"Clipboard tab with nothing copied", "Copy something and it shows up here.",
                 view_scene([](App&) {}, view_of(IslandView::Kind::Shelf, ShelfTab::Clipboard))});
  // The card statuses the program writes: its two longest failures, and a
  // playlist of twelve waiting for a song (the magazine and the console set
  // "· n of m" apart by design, so those two read the failures alone).
  for (int s = 0; s < kCardStyleCount; ++s) {
    const auto style = static_cast<CardStyle>(s);
    const std::string name = std::string(kCardStyleNames[static_cast<size_t>(s)]) + " card";
    for (const char* status : {"Open QQ Music first; the playlist plays in it.", "The song couldn't be sent to QQ Music."})
      out.push_back({name, status, card_scene(style, status, true, 4)});
    if (style == CardStyle::Magazine || style == CardStyle::Console) continue;
    out.push_back({name, "12 songs \u00b7 \u25b6 one to play from there",
                   card_scene(style, "12 songs \u00b7 \u25b6 one to play from there", false, std::nullopt)});
    out.push_back({name, "Starting song 12 of 12\u2026", card_scene(style, "Starting song 12 of 12\u2026", false, 11)});
  }
  return out;
}

#ifdef _WIN32
class Sentences : public GfxSuite {
 protected:
  std::vector<WatchedText> draw(const Scene& scene) {
    std::vector<WatchedText> drawn;
    render(600, 1100, [&](Canvas& c) {
      test::TextWatchCanvas watch(c);
      scene.paint(watch);
      drawn = watch.drawn();
    });
    return drawn;
  }
};
#else
class Sentences : public ::testing::Test {
 protected:
  std::vector<WatchedText> draw(const Scene& scene) {
    RecordingCanvas c;
    test::TextWatchCanvas watch(c);
    scene.paint(watch);
    return watch.drawn();
  }
};
#endif

TEST_F(Sentences, EveryMessageIsDrawnWholeInItsBox) {
  for (const Row& row : rows()) {
    const std::string problem = check_whole(draw(row.scene), row.message, row.scene.bounds);
    EXPECT_TRUE(problem.empty()) << row.where << " (" << row.message << "): " << problem;
  }
}

}  // namespace
}  // namespace velka
