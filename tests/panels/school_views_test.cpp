// The school views: which layout a feed entry takes, the ask's countdown,
// the urgent ages and pager, the digest view's groups, and their click
// targets, on the recording canvas at a fixed clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/notices.h"
#include "daytext/daytext.h"
#include "gfx/recording_canvas.h"
#include "panel_fixture.h"
#include "panels/panel_dispatch.h"
#include "panels/school_items.h"
#include "panels/school_text.h"
#include "panels/view_size.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {
namespace {

using K = PanelAction::Kind;
using test::at_ago;
using test::kNow;

// Sizes the island for the view first and then paints at that very size, with the same canvas and
// the same fixed clock, so the positions checked below are those of an island fitted to its
// content.
std::vector<HitRegion> paint(RecordingCanvas& c, App& app, IslandView::Kind kind) {
  const IslandView view = test::view_of(kind);
  const ViewSize size = island_view_size(c, app, view, test::fixed_now());
  return paint_island_panel(c, app, view, size.width, size.height, test::fixed_now()).hits;
}

// Keeps the order of the targets, so comparing the result with a list checks their number and
// their order at once.
std::vector<K> kinds_of(const std::vector<HitRegion>& hits) {
  std::vector<K> out;
  for (const HitRegion& h : hits) out.push_back(h.action.kind);
  return out;
}

// Each row isolates one step of the choice. The kind not-turned-in wins even over a background
// importance, but with capitals it no longer matches and the importance decides. "Background" with
// a capital is not background either, and falls to the standard layout.
TEST(AlertView, LayoutIsChosenByExactWords) {
  struct Case {
    std::string alert_kind, importance;
    AlertLayout want;
  } cases[] = {
      {"not-turned-in", "background", AlertLayout::Assignment},
      {"Not-Turned-In", "important", AlertLayout::Important},
      {"", "background", AlertLayout::Quiet},
      {"", "Background", AlertLayout::Standard},
      {"", "important", AlertLayout::Important},
      {"wechat-logged-out", "", AlertLayout::Standard},
  };
  for (const Case& c : cases) {
    Digest d = test::make_entry("d", 60, "s", c.alert_kind);
    d.importance = c.importance;
    EXPECT_EQ(alert_layout_of(d), c.want) << c.alert_kind << "/" << c.importance;
  }
}

TEST(AlertView, AssignmentDrawsItsDueTextAndOnlyTarget) {
  App app;
  test::use_still_clock(app);
  // Arguments of at_ago and make_entry count seconds back from kNow, so a negative number gives a
  // time ahead of the clock.
  Digest d = test::make_entry("d", -30, "s", "not-turned-in");  // a time ahead reads "now"
  d.alert->subject = "";
  d.alert->class_name = "10B English";
  d.alert->teams_status = "overdue";
  // The date alone would not count as late: three days ahead of the clock. The red brush expected
  // below therefore has to come from the Teams status.
  d.alert->due_at = at_ago(-3 * 86400);  // ahead, but overdue in Teams
  app.digests = {d};
  RecordingCanvas c;
  const auto hits = paint(c, app, IslandView::Kind::Alert);
  // Asserted before hits[0] is read, and it also shows that this layout offers no other target
  // than the one into Teams.
  ASSERT_EQ(kinds_of(hits), std::vector<K>{K::OpenTeams});
  EXPECT_FLOAT_EQ(hits[0].rect.y, 86);
  ASSERT_NE(c.find_text("Not turned in"), nullptr);
  ASSERT_NE(c.find_text("10B English"), nullptr);  // the class stands in for the empty subject
  // find_text matches a part of a drawn text, so the lead-in is enough and the date after it need
  // not be spelled out.
  const DrawOp* due = c.find_text("· due ");
  ASSERT_NE(due, nullptr);
  EXPECT_EQ(due->brush.colour, palette::kRed);
  ASSERT_NE(c.find_text("now"), nullptr);
  // The empty code's badge is on hue 61.
  EXPECT_EQ(c.ops_of(DrawOp::Kind::FillRoundedRect)[0]->brush.colour, subject_badge_colour("").with_alpha(0.2f));
}

// The header names the category, then " · " and the source; an entry with
// no category shows the source alone, never a leading separator.
TEST(AlertView, SourceFollowsTheCategoryOrStandsAlone) {
  // A category of blanks only counts as none, as the third row shows. The fourth row shows that
  // the alert's kind, not the category, turns the source into WeChat.
  struct Case {
    std::string category, importance, alert_kind;
    IslandView::Kind view;
    const char* source;
  } cases[] = {
      {"admin", "", "", IslandView::Kind::Alert, " · Teams"},
      {"", "", "", IslandView::Kind::Alert, "Teams"},
      {"  ", "important", "", IslandView::Kind::Alert, "Teams"},
      {"", "important", "wechat-logged-out", IslandView::Kind::Alert, "WeChat"},
      {"social", "", "", IslandView::Kind::Digest, " · Teams"},
      {"", "", "", IslandView::Kind::Digest, "Teams"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.category + "/" + k.importance + "/" + k.source);
    App app;
    test::use_still_clock(app);
    Digest d = test::make_entry("d", 60, "Trip money is due", k.alert_kind);
    d.category = k.category;
    d.importance = k.importance;
    app.digests = {d};
    RecordingCanvas c;
    paint(c, app, k.view);
    // The whole list of texts is compared for equality here, because a search by part would find
    // "Teams" inside " · Teams" and could not tell the two forms apart.
    const std::vector<std::string> texts = c.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), k.source), texts.end());
    // Only the rows whose source stands alone get this second check: the same source with the
    // separator in front must not have been drawn.
    if (k.source[0] != ' ') {
      EXPECT_EQ(std::find(texts.begin(), texts.end(), " · " + std::string(k.source)), texts.end());
    }
  }
}

TEST(AlertView, NothingPastTheEnd) {
  App app;
  test::use_still_clock(app);
  app.digests = {test::make_entry("d", 60, "s")};
  // With one entry the valid index is 0, so 1 is the first index past the end. The view is called
  // directly with a size of its own, which keeps the sizing step out of the test.
  app.shown_digest_index = 1;
  RecordingCanvas c;
  EXPECT_TRUE(paint_alert_view(c, app, 380, 84, test::fixed_now()).empty());
  EXPECT_TRUE(c.ops().empty());
}

// A missing due time and one that can't be read both give an empty text. Otherwise the wording
// turns on the side of the clock: 60 seconds back reads "was due", eight days ahead reads "due".
TEST(AlertView, DueTexts) {
  struct Case {
    std::optional<std::string> due;
    std::string want_prefix;
  } cases[] = {
      {std::nullopt, ""},
      {"not a time", ""},
      {at_ago(60), "was due "},
      {at_ago(-8 * 86400), "due "},
  };
  for (const Case& c : cases) {
    const std::string text = alert_due_text(c.due, kNow);
    EXPECT_TRUE(text.starts_with(c.want_prefix)) << text;
    // Every string starts with an empty prefix, so the rows that want no text need this exact
    // comparison to prove anything.
    if (c.want_prefix.empty()) {
      EXPECT_EQ(text, "");
    }
  }
}

// The countdown turns red below 300 seconds: 299 gives a red "4:59 left", 300 a plain "5:00 left".
// Minutes don't roll over into hours, so 3605 seconds read "60:05 left". Part of a second is
// dropped: with 400 ms to go no whole second remains, and the text is already "lapsing", as it is
// after the expiry.
TEST(AskView, Countdown) {
  struct Case {
    std::string expires;
    int64_t now_ms;
    std::string text;
    bool red;
  } cases[] = {
      {"", kNow * 1000, "", false},
      {at_ago(-299), kNow * 1000, "4:59 left", true},
      {at_ago(-300), kNow * 1000, "5:00 left", false},
      {at_ago(-3600 - 5), kNow * 1000, "60:05 left", false},
      {at_ago(0), kNow * 1000 - 400, "lapsing", true},
      {at_ago(10), kNow * 1000, "lapsing", true},
  };
  for (const Case& c : cases) {
    const Countdown got = ask_countdown(c.expires, c.now_ms);
    EXPECT_EQ(got.text, c.text) << c.expires;
    EXPECT_EQ(got.red, c.red) << c.expires;
  }
}

TEST(AskView, RowsMoveDownForPromptAndWeChat) {
  App app;
  test::use_still_clock(app);
  // The expiry lies 240 seconds ahead, which gives the red "4:00 left" below.
  Ask ask = test::make_ask("a1", "Send the draft?", at_ago(-240));
  app.asks = {ask};
  app.shown_ask = "a1";
  RecordingCanvas c;
  auto hits = paint(c, app, IslandView::Kind::Ask);
  ASSERT_EQ(kinds_of(hits), (std::vector<K>{K::OpenAsksPanel, K::Dismiss}));
  // One line of 13 is 16.25 high: y0 = 60.25, the countdown row 28 lower.
  EXPECT_FLOAT_EQ(hits[0].rect.y, 60.25f + 28);
  EXPECT_NE(c.find_text("Driven by an agent"), nullptr);
  EXPECT_EQ(c.find_text("4:00 left")->brush.colour, palette::kRed);
  // The search matches a part, while the comparison covers the whole text, so this shows that a
  // single ask is drawn without a count.
  EXPECT_EQ(c.find_text(" · Brimcott")->text, " · Brimcott");

  // Adds both optional lines at once: the quoted prompt, whose runs of blanks and tabs shrink to
  // single spaces, and the WeChat notice. The notice needs a chat id beginning "wechat:" and a
  // logout that is recent enough; 6 h 29 min is one minute inside the limit.
  ask.text = "  please   check\tthis ";
  ask.agent = "Planner";
  ask.chat.id = "wechat:family";
  Digest out = test::make_entry("w", 6 * 3600 + 29 * 60, "logged out", "wechat-logged-out");
  app.digests = {out};
  // The App holds its own copy of the ask, so the changes above reach the view only through this
  // assignment.
  app.asks = {ask, test::make_ask("a2", "b"), test::make_ask("a3", "c")};
  c.reset();
  hits = paint(c, app, IslandView::Kind::Ask);
  // The two extra lines take 20 and 22, so the first target moves from 88.25 down to 130.25.
  EXPECT_FLOAT_EQ(hits[0].rect.y, 60.25f + 28 + 20 + 22);
  EXPECT_NE(c.find_text("\u201cplease check this\u201d"), nullptr);
  EXPECT_NE(c.find_text("logged out: log in to send"), nullptr);
  EXPECT_EQ(c.find_text(" · Brimcott")->text, " · Brimcott · 3 asks");
  // The island is sized for both extra lines.
  EXPECT_FLOAT_EQ(island_view_size(c, app, test::view_of(IslandView::Kind::Ask), test::fixed_now()).height,
                  16.25f + 60 + 20 + 22 + 58);

  // An id that matches no ask leaves the view without targets, even though asks are waiting.
  app.shown_ask = "A1";  // ids match exactly
  c.reset();
  EXPECT_TRUE(paint(c, app, IslandView::Kind::Ask).empty());
}

// The limit is 6.5 hours, or 23400 seconds, and is itself outside: 23340 counts, 23400 does not. A
// logout stamped ahead of the clock counts as recent. Of the WeChat entries the latest decides, so
// a later login cancels a logout, while an entry of another kind after the logout changes nothing.
TEST(AskView, WeChatLoginState) {
  struct Case {
    std::string chat;
    std::vector<std::pair<std::string, int64_t>> entries;  // kind, seconds ago; oldest first
    bool want;
  } cases[] = {
      {"wechat:x", {{"wechat-logged-out", 6 * 3600 + 29 * 60}}, true},
      {"wechat:x", {{"wechat-logged-out", 23400}}, false},
      {"wechat:x", {{"wechat-logged-out", -60}}, true},
      {"wechat", {{"wechat-logged-out", 60}}, false},
      {"Wechat:x", {{"wechat-logged-out", 60}}, false},
      {"wechat:x", {{"wechat-logged-out", 600}, {"wechat-logged-in", 300}}, false},
      {"wechat:x", {{"wechat-logged-in", 600}, {"wechat-logged-out", 300}, {"not-turned-in", 10}}, true},
  };
  for (const Case& c : cases) {
    App app;
    // Entries are appended in the order listed, because the function under test relies on the
    // newest being last.
    for (auto& [kind, ago] : c.entries) app.digests.push_back(test::make_entry("e", ago, "s", kind));
    EXPECT_EQ(wechat_logged_out_recently(app, c.chat, kNow), c.want) << c.chat << " " << c.entries.size();
  }
}

// Ages are cut to whole minutes, and hours never become days: 26 h 5 min stays as it is. Zero
// minutes are left out, so 120 minutes read "2 h ago". An unreadable time gives no text, an
// unmatched kind is labelled "Teams", and the source line trims its names and doesn't repeat a
// chat named after its author.
TEST(UrgentView, AgesKindsAndSources) {
  struct Age {
    int64_t ago;
    std::string want;
  } ages[] = {{-30, "just now"}, {59, "just now"}, {60, "1 min ago"}, {61 * 60, "1 h 1 min ago"},
              {120 * 60, "2 h ago"}, {26 * 3600 + 5 * 60, "26 h 5 min ago"}};
  for (const Age& a : ages) EXPECT_EQ(urgent_age_text(at_ago(a.ago), kNow), a.want) << a.ago;
  EXPECT_EQ(urgent_age_text("yesterday", kNow), "");
  EXPECT_EQ(urgent_kind_label("school-now"), "School, now");
  EXPECT_EQ(urgent_kind_label("Safety"), "Teams");
  EXPECT_EQ(urgent_source_line(" Ms Lee ", "Ms Lee"), "Ms Lee");
  EXPECT_EQ(urgent_source_line("Ms Lee", "10B"), "Ms Lee in 10B");
  EXPECT_EQ(urgent_source_line("", " 10B "), "in 10B");
  EXPECT_EQ(urgent_source_line(" ", ""), "Teams");
}

// An alert posted 90 seconds ago that lapses in an hour. It leaves the action, the reason and the
// excerpt alone, so a test adds just the parts whose effect it measures.
Alert urgent(std::string id, std::string headline = "Bring your lab coat") {
  Alert a;
  a.id = std::move(id);
  a.at = at_ago(90);
  a.headline = std::move(headline);
  a.expires_at = at_ago(-3600);
  return a;
}

TEST(UrgentView, PagerAndTargets) {
  App app;
  test::use_still_clock(app);
  app.urgent_alerts = {urgent("u1")};
  app.shown_urgent = "u1";
  RecordingCanvas c;
  auto hits = paint(c, app, IslandView::Kind::Urgent);
  ASSERT_EQ(kinds_of(hits), (std::vector<K>{K::OpenUrgentLink, K::DismissUrgent}));
  EXPECT_EQ(hits[0].action.text, "u1");
  // A single alert has no pager, neither the "n of m" text nor a ShowUrgent target.
  EXPECT_EQ(c.find_text(" of "), nullptr);

  app.urgent_alerts = {urgent("u1"), urgent("u2"), urgent("u3")};
  c.reset();
  hits = paint(c, app, IslandView::Kind::Urgent);  // the oldest shown: the last of the reversed list
  ASSERT_EQ(kinds_of(hits), (std::vector<K>{K::OpenUrgentLink, K::DismissUrgent, K::ShowUrgent}));
  EXPECT_EQ(c.find_text(" of ")->text, "3 of 3");
  // At the end of the list just one neighbour exists, so there is one pager target, and it carries
  // the id of the alert it leads to. The list is newest first: u3, u2, u1.
  EXPECT_EQ(hits[2].action.text, "u2");

  app.shown_urgent = "u3";
  c.reset();
  hits = paint(c, app, IslandView::Kind::Urgent);
  EXPECT_EQ(c.find_text(" of ")->text, "1 of 3");
  ASSERT_EQ(kinds_of(hits), (std::vector<K>{K::OpenUrgentLink, K::DismissUrgent, K::ShowUrgent}));
  EXPECT_EQ(hits[2].action.text, "u2");
  // The target's place depends on the measured width of the counter, so a longer text such as "10
  // of 12" would push it to the right.
  EXPECT_FLOAT_EQ(hits[2].rect.x, c.measure_text("1 of 3", text_style(12)) + 90);
}

// Follows the height as parts are added. With a headline of one line it is 21.25 + 58 + 64 =
// 143.25, and an action or a reason made of blanks adds nothing. A real action and an excerpt add
// 16.25 + 36 + 28, which makes 223.5.
TEST(UrgentView, HeightFollowsTheTexts) {
  RecordingCanvas c;
  Alert a = urgent("u", "");
  EXPECT_FLOAT_EQ(layout_urgent_item(c, a).height, 80 + 64);
  a.headline = "Fire drill";
  EXPECT_FLOAT_EQ(layout_urgent_item(c, a).height, 21.25f + 58 + 64);
  a.action = "   ";
  a.why = " \t ";
  EXPECT_FLOAT_EQ(layout_urgent_item(c, a).height, 21.25f + 58 + 64);
  a.action = "Go to the field";
  a.excerpt = "Everyone out";
  EXPECT_FLOAT_EQ(layout_urgent_item(c, a).height, 21.25f + 58 + 16.25f + 36 + 28 + 64);

  // The buttons sit below the last line drawn, whatever is present.
  App app;
  test::use_still_clock(app);
  app.urgent_alerts = {a};
  app.shown_urgent = "u";
  c.reset();
  const auto hits = paint(c, app, IslandView::Kind::Urgent);
  const float H = island_view_size(c, app, test::view_of(IslandView::Kind::Urgent), test::fixed_now()).height;
  // The first button's top lies 48 above the island's bottom edge, so the painting and the height
  // computed for it can't drift apart unnoticed.
  EXPECT_FLOAT_EQ(hits[0].rect.y + 30 + 18, H);
  EXPECT_NE(c.find_text("\u2192 Go to the field"), nullptr);
}

// One line of a digest entry. Without an id, lines are grouped by the chat's title instead.
digest::DigestChatItem chat_item(std::optional<std::string> id, std::string title, std::string category,
                         std::string importance, std::string line = "a line") {
  digest::DigestChatItem i;
  i.conversation_id = std::move(id);
  i.conversation_title = std::move(title);
  i.category = std::move(category);
  i.importance = std::move(importance);
  i.line = std::move(line);
  return i;
}

TEST(DigestView, GroupsPrefixesQuietChatsAndEarlierEntries) {
  App app;
  test::use_still_clock(app);
  Digest e = test::make_entry("d0", 60, "Trip forms due");
  e.category = "admin";
  e.importance = "important";
  e.messages = 1;
  e.conversations = 3;
  e.items = {chat_item("c1", "Form tutor", "admin", "important"), chat_item("c1", "Tutor group", "homework", "normal"),
             chat_item(std::nullopt, "Band", "social", "background"),
             chat_item(std::nullopt, "Band", "social", "background"),
             chat_item(std::nullopt, "Chess", "social", "background")};
  std::vector<Digest> earlier;
  // Goes from 360 seconds ago for e1 to 120 for e5, so the list is oldest first. They take the
  // indexes 0 to 4, the unreadable entry 5 and the shown one 6.
  for (int i = 1; i <= 5; ++i) earlier.push_back(test::make_entry("e" + std::to_string(i), 60 + (6 - i) * 60, "Earlier"));
  app.digests = earlier;
  app.digests.push_back(test::make_entry("bad", 10, "no time"));
  app.digests.back().at = "soon";
  app.digests.push_back(e);
  app.shown_digest_index = app.digests.size() - 1;

  RecordingCanvas c;
  const auto layout = layout_digest_view(c, app, test::fixed_now());
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->groups.size(), 1u);  // one chat by id, titled by its first line
  EXPECT_EQ(layout->groups[0].title, "Form tutor");
  // The two lines of the chat differ in category, so each has to name its own; the prefix length
  // covers "Admin" alone, without the separator after it.
  EXPECT_EQ(layout->groups[0].lines[0].prefix_len, 5u);  // "Admin"
  // Band appears twice but is one chat by its title, so with Chess there are two quiet chats.
  EXPECT_EQ(layout->quiet_chats, 2u);
  // Five earlier entries qualify, but the list stops at three.
  EXPECT_EQ(layout->same_day, (std::vector<uint64_t>{4, 3, 2}));  // newest first, current and unreadable skipped

  const auto hits = paint(c, app, IslandView::Kind::Digest);
  ASSERT_EQ(kinds_of(hits), (std::vector<K>{K::OpenPanel, K::OpenDigestEntry, K::OpenDigestEntry,
                                            K::OpenDigestEntry}));
  EXPECT_EQ(hits[1].action.index, 4u);
  EXPECT_NE(c.find_text("Also chatter in 2 chats"), nullptr);
  EXPECT_EQ(c.find_text("1 message in 3 chats")->text, "1 message in 3 chats");  // no range: no separator
  // This changes the local entry only. The App and the painting above keep the entry without a
  // range, and the line is built here by a direct call.
  e.from = at_ago(3600);
  e.to = at_ago(60);
  EXPECT_EQ(digest_counts_line(e), format_time_range(e) + " · 1 message in 3 chats");
  EXPECT_NE(c.find_text("Admin · a line"), nullptr);
  EXPECT_EQ(c.open_depth(), 0);
}

TEST(DigestView, SharedCategoryAndQuietEntry) {
  App app;
  test::use_still_clock(app);
  Digest e = test::make_entry("d0", 60, "Quiet");
  e.category = "social";
  e.importance = "background";
  e.items = {chat_item(std::nullopt, "Band", "social", "background"),
             chat_item(std::nullopt, "Band", "social", "background")};
  app.digests = {e};
  RecordingCanvas c;
  auto layout = layout_digest_view(c, app, test::fixed_now());
  ASSERT_TRUE(layout);
  // The entry itself is background here, so its background lines are shown as a group rather than
  // folded into the count of quiet chats. Both lines share one category, which is why neither
  // carries a prefix.
  ASSERT_EQ(layout->groups.size(), 1u);  // equal titles without ids are one chat
  EXPECT_EQ(layout->groups[0].lines.size(), 2u);
  EXPECT_EQ(layout->groups[0].lines[0].prefix_len, 0u);
  EXPECT_EQ(layout->quiet_chats, 0u);

  // An entry without lines still gets a layout: 21.25 + 124 = 145.25 high.
  app.digests[0].items.clear();
  layout = layout_digest_view(c, app, test::fixed_now());
  EXPECT_FLOAT_EQ(layout->height, 21.25f + 124);
  EXPECT_EQ(digest_counts_line(app.digests[0]).find(" in "), std::string::npos);
}

}  // namespace
}  // namespace velka
