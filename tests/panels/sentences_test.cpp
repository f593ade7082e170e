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
#include "app/today_app.h"
#include "cards/card_data.h"
#include "cards/draw_card.h"
#include "chat/chat_reply.h"
#include "chat/chat_worker.h"
#include "digest/materials.h"
#include "mood/model_call.h"
#include "mood/records.h"
#include "settings/config.h"
#include "mood/road.h"
#include "digest/fetch.h"
#include "digest/rules.h"
#include "panels/claude_panel.h"
#include "panels/panel_dispatch.h"
#include "panels/panel_text.h"
#include "panels/school_text.h"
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
// With an outside tail, the run's last text may go on past the message
// with that outside text.
std::string check_whole(const std::vector<WatchedText>& drawn, std::string_view message, const RectF& bounds,
                        bool outside_tail = false) {
  const std::string want = folded(message);
  for (size_t i = 0; i < drawn.size(); ++i) {
    std::string joined;
    std::vector<const WatchedText*> run;
    for (size_t j = i; j < drawn.size() && joined.size() < want.size(); ++j) {
      if (!run.empty() && drawn[j].text == run.back()->text) continue;  // a shadow drawn under it
      joined += (joined.empty() ? "" : " ") + folded(drawn[j].text);
      run.push_back(&drawn[j]);
      if (outside_tail && joined.size() > want.size() && joined.compare(0, want.size(), want) == 0)
        joined.resize(want.size());
      if (want.compare(0, joined.size(), joined) != 0) break;
      if (joined != want) continue;
      // The same words drawn somewhere else altogether (a card's status
      // line above a song's row): this is not the place being checked.
      const RectF& first = run.front()->ink;
      if (bounds.w > 0 && (first.x > bounds.x + bounds.w || first.x + first.w < bounds.x ||
                           first.y > bounds.y + bounds.h || first.y + first.h < bounds.y))
        break;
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
  // The message is the program's own sentence that a quoted outside text
  // (a server's message) follows, which may be shortened.
  bool outside_tail = false;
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
  out.push_back({"Usage tab with bridge_port 0", "Plan limits appear once Claude Code can report.",
                 view_scene([](App& app) { app.claude.bridge_trouble = BridgeTrouble{BridgeTrouble::Kind::NoPort, 0}; },
                            claude_tab())});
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
  // Below the block whose done mark did not take, every reason, and below
  // a task whose tick did not save.
  using BF = BlockDoneFailure;
  for (const BF failure : {BF{BF::NoKey}, BF{BF::InTheClear}, BF{BF::NotSent}, BF{BF::Unreachable},
                           BF{BF::Status, 401}, BF{BF::Status, 409}, BF{BF::Status, 503}, BF{BF::Status, 500}}) {
    const std::string why = block_done_failure_text(failure);
    out.push_back({"Today tab below a refused block", why,
                   view_scene(
                       [why](App& app) {
                         app.today.emplace();
                         PlanBlock b;
                         b.key = "k";
                         b.title = "Persuasive essay outline";
                         b.start = "16:00";
                         b.end = "16:45";
                         app.plan = std::vector<PlanBlock>{b};
                         app.block_notice = App::TodayNotice{why, "k"};
                       },
                       view_of(IslandView::Kind::Shelf, ShelfTab::Today))});
  }
  out.push_back({"Today tab below a task that did not save", std::string(kNoteNotSaved),
                 view_scene(
                     [](App& app) {
                       app.today.emplace();
                       app.today->tasks.push_back({"Return library books", 0, false, false});
                       app.block_notice = App::TodayNotice{std::string(kNoteNotSaved), std::nullopt, 0};
                     },
                     view_of(IslandView::Kind::Shelf, ShelfTab::Today))});
  // What nothing opened, under the view it was pressed in, with the longest
  // paths it names: a note under tools/run.sh's profile, a Teams link.
  const std::string wine_note =
      "Z:\\work\\velka\\build\\run\\profile\\drive_c\\users\\student\\Documents\\Halvoran\\Today\\2026-12-25.md";
  const std::string teams =
      "https://teams.microsoft.com/l/message/19:abcdefabcdefabcdefabcdefabcdefab@thread.tacv2/1718000000000?tenantId=x";
  struct Pressed {
    const char* where;
    std::string sentence;
    std::function<void(App&)> fill;
    IslandView view;
  };
  const Pressed pressed[] = {
      {"Today tab after Daily note", open_failure_sentence(wine_note, "no program is set to open .md files"),
       [](App& app) { app.today.emplace(); }, view_of(IslandView::Kind::Shelf, ShelfTab::Today)},
      {"Alert view after Open Teams", open_failure_sentence("msteams:", "no program is set to open Teams links"),
       [](App& app) {
         app.digests = {test::make_entry("d", 600, "Essay not handed in", "not-turned-in")};
         app.shown_digest_index = 0;
       },
       view_of(IslandView::Kind::Alert)},
      {"Quick chat after a link", open_failure_sentence(teams, "Windows couldn't open it (error 8)"),
       [](App& app) {
         app.mode = IslandMode::Chat;
         app.input_mode = InputMode::QuickChat;
         app.chat_history = {{"Where is the homework?", "In [Teams](" + std::string() + ")."}};
       },
       view_of(IslandView::Kind::Chat)},
  };
  for (const Pressed& p : pressed)
    out.push_back({p.where, breakable_at_separators(p.sentence), view_scene(
                                                                     [p](App& app) {
                                                                       p.fill(app);
                                                                       app.open_failure = App::OpenFailureNotice{
                                                                           p.sentence, p.view};
                                                                     },
                                                                     p.view)});
  // A settings file that did not read, above the Settings tab, with the
  // longest problem a wrong form gives.
  for (const char* problem : {"expected ',' or '}' at line 3, column 5",
                              "\"focus_minutes\" at line 11, column 20 must be a whole number from 0 to 4294967295"})
    out.push_back({"Settings tab with config.json unread", config_unreadable_sentence(problem) + ".",
                   view_scene([problem](App& app) { app.config_problem = problem; },
                              view_of(IslandView::Kind::Shelf, ShelfTab::Settings))});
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
  for (const char* notice :
       {"The search is taking too long; it may still finish on the Mac.",
        "Brimcott is busy reading Teams; try again in a minute.", "No Brimcott token: see the README.",
        "Brimcott didn't start the search.", "Brimcott turned the token away.", "Brimcott answered 503."})
    out.push_back({"Materials view's notice", notice,
                   view_scene([notice](App& app) { app.materials = MaterialsJob{MaterialsJob::Notice{notice}, 1}; },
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
  out.push_back({"Clipboard tab with no match", "No matches.", view_scene(
                                                                 [](App& app) {
                                                                   app.clipboard.items = {test::clip(ClipKind::Text, "hello", 1)};
                                                                   app.input_mode = InputMode::ClipboardSearch;
                                                                   app.input_text.text = "zebra";
                                                                 },
                                                                 view_of(IslandView::Kind::Shelf, ShelfTab::Clipboard))});
  // The mood view's failure from a model that answered with an error: the
  // program's sentence whole, the server's own message after it may be
  // shortened. The longest message a server can send is 120 characters.
  // One word longer than the line, which Wine's layout never breaks.
  const std::string unbroken =
      "https://status.opencode.example/incidents/inference-gateway-capacity-degraded-for-claude-haiku-models-in-"
      "eu-central-and-us-east-regions-since-0915utc";
  for (const char* said :
       {unbroken.c_str(), "Rate limit reached for requests per minute on this model. Please wait a moment and try again, or upgrade your plan now.",
        "\u8bf7\u6c42\u8fc7\u4e8e\u9891\u7e41\uff0c\u8bf7\u7a0d\u540e\u518d\u8bd5\u3002\u60a8\u7684\u8d26\u6237\u5df2\u8fbe\u5230\u6bcf\u5206\u949f\u8bf7\u6c42\u4e0a\u9650\uff0c\u8bf7\u964d\u4f4e\u8bf7\u6c42\u9891\u7387\u6216\u8054\u7cfb\u7ba1\u7406\u5458\u63d0\u9ad8\u914d\u989d\u3002"
        "\u8bf7\u6c42\u8fc7\u4e8e\u9891\u7e41\uff0c\u8bf7\u7a0d\u540e\u518d\u8bd5\u3002\u60a8\u7684\u8d26\u6237\u5df2\u8fbe\u5230\u6bcf\u5206\u949f\u8bf7\u6c42\u4e0a\u9650\uff0c\u8bf7\u964d\u4f4e\u8bf7\u6c42\u9891\u7387\u6216\u8054\u7cfb\u7ba1\u7406\u5458\u63d0\u9ad8\u914d\u989d\u3002"
        "\u8bf7\u6c42\u8fc7\u4e8e\u9891\u7e41\uff0c\u8bf7\u7a0d\u540e\u518d\u8bd5\u3002\u60a8\u7684\u8d26\u6237\u5df2\u8fbe\u5230\u6bcf\u5206\u949f\u8bf7\u6c42\u4e0a\u9650\uff0c"}) {
    HttpResponse reply;
    reply.status = 429;
    reply.body = std::string("{\"error\":{\"message\":\"") + said + "\"}}";
    const std::string failure = read_mood_chat_reply(reply).error();
    Scene scene = view_scene([failure](App& app) { app.mood.value = MoodState::Failed{failure, std::nullopt}; },
                             view_of(IslandView::Kind::Mood));
    scene.bounds = {22, 190, 540 - 44, 40};  // the failure's box in the view 540 wide
    out.push_back({"Mood view's failure with the server's message", "The model answered with an error (429):",
                   std::move(scene), true});
  }
  for (std::string_view failure :
       {std::string_view("No OpenCode Go key is set up."), std::string_view("The model wrote no brief."),
        std::string_view("The model answered with an error (503)"),
        std::string_view("The model answered with an error (500)"), kChatEndpointNotSecure})
    out.push_back({"Mood view's failure", std::string(failure),
                   view_scene(
                       [failure](App& app) { app.mood.value = MoodState::Failed{std::string(failure), std::nullopt}; },
                       view_of(IslandView::Kind::Mood))});
  // A song that did not play says why in its row, in place of its reason:
  // the program's sentences whole, the system's words after them shortened.
  auto failed_song = [](std::string failure) {
    Scene scene = view_scene(
        [failure](App& app) {
          Playlist p;
          p.title = "Rainy Sunday Focus";
          for (const char* name : {"Blue Hour", "Plastic Love", "Ride on Time"}) {
            PlaylistSong& song = p.songs.emplace_back();
            song.name = name;
            song.singer = "Mariya Takeuchi";
            song.reason = "Unhurried piano.";
          }
          app.mood.value = MoodState::Ready{p};
          app.mood_playback.qq_status.value = QqStatus::Failed{failure, 1};
        },
        view_of(IslandView::Kind::Mood));
    const float t = (540 - 32) * 184.0f / 408 + 28 + 42;
    scene.bounds = {54, t + 48 + 23, 540 - 140, 17};  // the second row's reason line
    return scene;
  };
  for (const char* failure :
       {"Open QQ Music first; the playlist plays in it.", "The song couldn't be sent to QQ Music.",
        "The QQ Music helper didn't finish in time.", "QQ Music didn't take the song.",
        "QQ Music didn't take the song: QQMusicApi.dll didn't load: 126"})
    out.push_back({"Mood view's song that did not play", failure, failed_song(failure)});
  for (std::string_view own : {kQqHelperDidntRun, kQqHelperNotWritten, kQqDidntTakeSong})
    out.push_back({"Mood view's song that did not play, quoting the system", std::string(own.substr(0, own.size() - 1)),
                   failed_song(std::string(own) +
                               "The specified executable is not a valid application for this OS platform. (0x800700C1)"),
                   true});
  // The Today tab with nothing planned, and its review row once a search
  // failed.
  out.push_back({"Today tab with nothing planned", "Nothing planned yet. Add the first thing.",
                 view_scene([](App& app) { app.today.emplace(); }, view_of(IslandView::Kind::Shelf, ShelfTab::Today))});
  // Where the plan would be, why it could not be read: on Home and on the
  // Today tab, with and without the plan read before it (drawn as not
  // current).
  for (const PlanFailure failure : {PlanFailure{PlanFailure::Unreachable}, PlanFailure{PlanFailure::Status, 503},
                                    PlanFailure{PlanFailure::Unreadable}}) {
    const std::string why = plan_failure_text(failure);
    auto failed = [failure](bool kept) {
      return [failure, kept](App& app) {
        app.today.emplace();
        app.today->tasks.push_back({"Return library books", 0, false, false});
        app.plan_failure = failure;
        if (!kept) return;
        PlanBlock b;
        b.key = "k";
        b.title = "Persuasive essay outline";
        b.subject_name = "English";
        b.start = "16:00";
        app.plan = std::vector<PlanBlock>{b};
        CivilTime read = app.host->local_now();
        read.hour = 14;
        read.minute = 5;
        app.plan_read_at = read;
      };
    };
    out.push_back({"Home's plan row when the plan can't be read", why, view_scene(failed(false), view_of(IslandView::Kind::Home))});
    out.push_back({"Today tab when the plan can't be read", why,
                   view_scene(failed(false), view_of(IslandView::Kind::Shelf, ShelfTab::Today))});
    out.push_back({"Today tab with the plan kept from earlier", why + " The plan below is from 14:05.",
                   view_scene(failed(true), view_of(IslandView::Kind::Shelf, ShelfTab::Today))});
    out.push_back({"Home's plan row with the plan kept from earlier",
                   "16:00 · not current: " + plan_failure_brief(failure),
                   view_scene(failed(true), view_of(IslandView::Kind::Home))});
  }
  out.push_back({"Today tab's review row after a failed search", "Find review materials",
                 view_scene(
                     [](App& app) {
                       app.today.emplace();
                       app.materials = MaterialsJob{MaterialsJob::Notice{std::string(digest::kMaterialsHint)}, 1};
                     },
                     view_of(IslandView::Kind::Shelf, ShelfTab::Today))});
  // The Claude view: a session's page, its overview with subagents running,
  // and a subagent's detail, each with the longest activity the program
  // writes.
  auto claude_app = [](App& app, std::optional<std::string> activity, int agents) {
    app.claude.clocks.mono = [] { return test::kMono; };
    app.claude.bridge_heard = true;
    ClaudeSession& s = app.claude.sessions.emplace_back();
    s.id = "sess";
    s.name = "velka";
    s.working = true;
    s.turn_started = test::kMono - std::chrono::seconds(432);
    s.activity = activity;
    s.tool_kind = ToolKind::Message;
    for (int i = 0; i < agents; ++i) {
      SubAgent a;
      a.id = "agent-" + std::to_string(i);
      a.kind = "Explore";
      a.description = "Find the callers";
      a.started_at = test::kMono - std::chrono::seconds(48);
      s.agents.push_back(a);
    }
  };
  for (const char* activity : {"Compacting the conversation", "Working on another machine", "Messaging another session",
                               "Asking the language server", "Waiting for your answer"}) {
    out.push_back({"Claude overview with subagents running", std::string("12 subagents running \u00b7 ") + activity,
                   view_scene([=](App& app) { claude_app(app, activity, 12); }, view_of(IslandView::Kind::ClaudeExpanded))});
    out.push_back({"Claude session page", activity, view_scene(
                                                        [=](App& app) {
                                                          claude_app(app, activity, 0);
                                                          app.session_view = true;
                                                        },
                                                        view_of(IslandView::Kind::ClaudeExpanded))});
  }
  out.push_back({"Claude overview thinking", "12 subagents running \u00b7 Daydreaming productively\u2026",
                 view_scene(
                     [=](App& app) {
                       claude_app(app, std::nullopt, 12);
                       app.claude.sessions[0].word_index = 22;
                     },
                     view_of(IslandView::Kind::ClaudeExpanded))});
  out.push_back({"Claude session's card while idle", "Waiting for you",
                 {[=](Canvas& c) {
                    App app;
                    claude_app(app, std::nullopt, 0);
                    ClaudeSession& s = app.claude.sessions[0];
                    s.working = false;
                    ClaudePanelInputs in;
                    in.width = 400;
                    in.in_watch_window = true;
                    in.now = test::kMono;
                    paint_claude_expanded(c, s, in);
                  },
                  {0, 0, 0, 0}}});
  // While the bridge cannot listen: in the Claude tab's header, the
  // overview's activity line and a session's page, each trouble at the
  // widest port.
  for (BridgeTrouble::Kind kind : {BridgeTrouble::Kind::Taken, BridgeTrouble::Kind::Refused,
                                   BridgeTrouble::Kind::NoPort, BridgeTrouble::Kind::Other}) {
    const BridgeTrouble trouble{kind, kind == BridgeTrouble::Kind::NoPort ? uint16_t{0} : uint16_t{65535}};
    const std::string sentence = bridge_trouble_sentence(trouble);
    out.push_back({"Claude tab's header without the bridge", sentence,
                   view_scene([=](App& app) { app.claude.bridge_trouble = trouble; }, claude_tab())});
    out.push_back({"Claude overview without the bridge", sentence, view_scene(
                                                                        [=](App& app) {
                                                                          claude_app(app, "Reading app.h", 12);
                                                                          app.claude.bridge_trouble = trouble;
                                                                        },
                                                                        view_of(IslandView::Kind::ClaudeExpanded))});
    out.push_back({"Claude session page without the bridge", sentence, view_scene(
                                                                            [=](App& app) {
                                                                              claude_app(app, "Reading app.h", 0);
                                                                              app.session_view = true;
                                                                              app.claude.bridge_trouble = trouble;
                                                                            },
                                                                            view_of(IslandView::Kind::ClaudeExpanded))});
  }
  out.push_back({"Claude subagent before its first tool", "No tool calls yet",
                 view_scene(
                     [=](App& app) {
                       claude_app(app, std::nullopt, 1);
                       app.selected_subagent = "agent-0";
                     },
                     view_of(IslandView::Kind::ClaudeExpanded))});
  // The ask view: who drives it, and the warning while WeChat is logged out.
  auto ask_app = [](App& app) {
    Ask ask = test::make_ask("ask-1", "May I send the reply to the group chat?", test::at_ago(-242));
    ask.chat = {"wechat:family", "Family"};
    app.asks = {ask, test::make_ask("ask-2", "Another one?")};
    app.shown_ask = "ask-1";
    Digest out = test::make_entry("w", 3600, "WeChat logged out", "wechat-logged-out");
    app.digests.push_back(out);
  };
  for (const char* line : {"WeChat on the Mac is logged out: log in to send", "Driven by an agent", "Waiting for you"})
    out.push_back({"Ask view", line, view_scene(ask_app, view_of(IslandView::Kind::Ask))});
  // A file's fetch that failed, in a list of found materials: the program's
  // own reasons.
  for (const char* failure :
       {"Couldn't run ssh: the ssh host setting is not a plain host name.", "The Mac took too long to hand the file over.",
        "Couldn't run ssh: no ssh program was found.", "Brimcott didn't understand which file.",
        "Brimcott can't fetch files right now.", "Teams took too long to fetch it.", "No Brimcott token is set up."})
    out.push_back({"Materials list with a failed fetch", failure,
                   view_scene(
                       [failure](App& app) {
                         MaterialsJob::Found f;
                         f.search.status = "done";
                         f.search.request = {"Physics", "Waves and sound", "2026-06-12", "quiz"};
                         f.search.teams = {"10B Physics"};
                         digest::Material m;
                         m.team = "SentencesTeam";
                         m.channel = "Files";
                         m.name = "Waves " + std::to_string(std::string_view(failure).size()) + ".pdf";
                         m.ext = ".pdf";
                         m.why = "Written for this quiz";
                         m.priority = 1;
                         f.search.materials = {m};
                         digest::set_material_fetch_state(digest::material_file_key(m),
                                                          {digest::MaterialFetchState::Failed{failure}});
                         app.materials = MaterialsJob{f, 1};
                       },
                       view_of(IslandView::Kind::Materials))});
  // The report view with nothing due, alone and with the times its sources
  // were read.
  for (bool read : {false, true})
    out.push_back({read ? "Report view's footer" : "Report view with nothing due",
                   read ? "Assignments read 13:30 \u00b7 channels 13:45" : "Nothing due today or tomorrow.",
                   view_scene(
                       [read](App& app) {
                         Report r;
                         r.date = "2026-06-01";
                         r.at = test::at_ago(3600);
                         if (read) {
                           r.sources.assignments_at = "2026-06-01T13:30:00Z";
                           r.sources.channels_at = "2026-06-01T13:45:00Z";
                         }
                         r.view.emplace();
                         r.view->title = "Monday";
                         r.view->headline = "A quiet day";
                         app.report = r;
                       },
                       view_of(IslandView::Kind::Report))});
  // The report kept from an earlier cycle once one could not refresh it.
  for (const digest::DigestUnread& unread :
       {digest::DigestUnread{"the digest service answered 500", test::kNow - 3600},
        digest::DigestUnread{"couldn't reach the digest service", test::kNow - 60},
        digest::DigestUnread{"couldn't reach the digest service", test::kNow - 3 * 86400},
        digest::DigestUnread{"no digest token is set up", std::nullopt},
        digest::DigestUnread{"digest_url is not https", std::nullopt}})
    out.push_back({"Report view not refreshed", digest_unread_text(unread, local_time(test::kNow)),
                   view_scene(
                       [unread](App& app) {
                         Report r;
                         r.date = "2026-06-01";
                         r.at = test::at_ago(3600);
                         r.view.emplace();
                         r.view->title = "Monday";
                         r.view->headline = "A quiet day";
                         r.view->subhead = "Nothing due tomorrow either";
                         app.report = r;
                         app.digest_unread = unread;
                       },
                       view_of(IslandView::Kind::Report))});
  // The alert of an assignment marked done but not handed in.
  for (const char* line : {"Marked done, not handed in", "Not turned in"})
    out.push_back({"Alert view", line, view_scene(
                                           [](App& app) {
                                             Digest d = test::make_entry("d", 600, "Essay not handed in",
                                                                         "not-turned-in");
                                             d.alert->due_at = test::at_ago(26 * 3600);
                                             app.digests = {d};
                                             app.shown_digest_index = 0;
                                           },
                                           view_of(IslandView::Kind::Alert))});
  // The digest view's line for the chats it folds away.
  out.push_back({"Digest view's quiet chats", "Also chatter in 12 chats",
                 view_scene(
                     [](App& app) {
                       Digest d = test::make_entry("d", 600, "Trip forms and the chemistry room change");
                       d.importance = "important";
                       d.category = "admin";
                       for (int i = 0; i < 12; ++i) {
                         digest::DigestChatItem item;
                         item.conversation_id = item.conversation_title = "Chat " + std::to_string(i);
                         item.importance = "background";
                         item.line = "Snacks?";
                         d.items.push_back(item);
                       }
                       app.digests = {d};
                       app.shown_digest_index = 0;
                     },
                     view_of(IslandView::Kind::Digest))});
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

// Drawn through the device, the rows take a minute on a loaded machine: a
// case of its own draws every sixth, so that each stays short.
constexpr size_t kRowShares = 6;

class EveryRow : public Sentences, public testing::WithParamInterface<size_t> {};

TEST_P(EveryRow, EveryMessageIsDrawnWholeInItsBox) {
  const std::vector<Row> all = rows();
  ASSERT_GT(all.size(), kRowShares);
  for (size_t i = GetParam(); i < all.size(); i += kRowShares) {
    const Row& row = all[i];
    const std::string problem = check_whole(draw(row.scene), row.message, row.scene.bounds, row.outside_tail);
    EXPECT_TRUE(problem.empty()) << row.where << " (" << row.message << "): " << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(Sentences, EveryRow, testing::Range<size_t>(0, kRowShares));

// A problem too long for the band gives up its last words to "…"; the
// program's own sentence around it stays whole, and the file's name and
// place come first.
TEST_F(Sentences, AnUnreadSettingsFileKeepsItsOwnWordsWhole) {
  std::string problem = "\"chat_endpoint\" at line 9, column 3 must be";
  for (int i = 0; i < 200; ++i) problem += " text";
  const Scene scene = view_scene([&](App& app) { app.config_problem = problem; },
                                 test::view_of(IslandView::Kind::Shelf, ShelfTab::Settings));
  const std::vector<WatchedText> drawn = draw(scene);
  const WatchedText* notice = nullptr;
  for (const WatchedText& w : drawn)
    if (w.text.starts_with("config.json could not be read (")) notice = &w;
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->whole);
  EXPECT_TRUE(notice->text.starts_with("config.json could not be read (\"chat_endpoint\" at line 9, column 3 must be"))
      << notice->text;
  EXPECT_TRUE(notice->text.ends_with(" text\u2026); every setting is at its default until the file is mended."))
      << notice->text;
}

}  // namespace
}  // namespace velka
