// The report's and the Materials view's rows: how sections are built and
// folded, what each row kind shows, and that the heights the island is sized
// by are the heights the painter draws, over the fixture reports and
// generated ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "digest/fetch.h"
#include "digest/record_io.h"
#include "gfx/recording_canvas.h"
#include "json/json.h"
#include "panel_fixture.h"
#include "panels/panel_dispatch.h"
#include "panels/school_rows.h"
#include "panels/view_size.h"
#include "panels/widgets.h"
#include "support/support.h"

namespace velka {
namespace {

using digest::FileKey;
using digest::Group;
using digest::Material;
using digest::Search;
using digest::ViewItem;
using digest::Work;
using K = PanelAction::Kind;
using test::at_ago;

// Keeps the painter's order, so a comparison checks both which targets exist and the order they
// were added in.
std::vector<PanelAction::Kind> kinds_of_hits(const std::vector<HitRegion>& hits) {
  std::vector<PanelAction::Kind> out;
  for (const HitRegion& h : hits) out.push_back(h.action.kind);
  return out;
}

// The file key is built from i.title, because the title argument has already been moved from. The
// key is what gives the row a file to fetch.
ViewItem material(std::string title, uint8_t priority = 1) {
  ViewItem i;
  i.kind = "material";
  i.title = std::move(title);
  i.ext = "pdf";
  i.priority = priority;
  i.file = FileKey{"Team", "Files", {}, i.title + ".pdf"};
  return i;
}

ViewItem assignment(std::string title) {
  ViewItem i;
  i.kind = "assignment";
  i.title = std::move(title);
  i.code = "MA";
  return i;
}

// The view is engaged even for an empty list of groups, which makes "a view with no groups"
// different from a report with no view at all.
Report report_of(std::vector<Group> groups) {
  Report r;
  r.view.emplace();
  r.view->groups = std::move(groups);
  return r;
}

// The title reads g.id and not id, which is moved from by then: group("g", ...) is titled "Group
// g".
Group group(std::string id, std::vector<ViewItem> items) {
  Group g;
  g.id = std::move(id);
  g.title = "Group " + g.id;
  g.items = std::move(items);
  return g;
}

// Lays texts out as the recording canvas does, but refuses any holding
// "(refused)", as a text engine refuses what it cannot lay out.
class RefusingTypesetter final : public Typesetter {
 public:
  Checked<TextLayoutPtr, TextError> make_text_layout(std::string_view text, TextStyle style, TextAlign align,
                                                           float width, float height, bool wrap) override {
    // The refusal comes before the call to the inner canvas, so a test can make one chosen row
    // fail while its neighbours are laid out as usual.
    if (text.find("(refused)") != std::string_view::npos) return std::unexpected(TextError{1, "refused"});
    return inner_.make_text_layout(text, style, align, width, height, wrap);
  }

 private:
  RecordingCanvas inner_;
};

// Builds at a fixed width of 480, with open holding the ids of the unfolded sections. The
// typesetter lasts just for this call, while the sections returned live on in the test.
std::vector<DigestSection> build(const Report& r, const std::vector<std::string>& open = {}) {
  RefusingTypesetter c;
  return build_digest_rows(c, r, 480, open, test::fixed_now());
}

TEST(SchoolRows, BadgesInitialsAndHues) {
  const Rgba empty = subject_badge_colour("");
  EXPECT_NEAR(empty.r, 0.91f, 0.01f);
  EXPECT_NEAR(empty.g, 0.92f, 0.01f);
  EXPECT_NEAR(empty.b, 0.41f, 0.01f);
  // Leading spaces and marks are skipped, a digit counts as a character, and accented letters are
  // raised to capitals too. A subject with one usable character gives a badge of one.
  const std::pair<std::string, std::string> badges[] = {
      {"  ma-ths", "MA"}, {"3d design", "3D"}, {"", ""}, {"straße", "ST"}, {"-- é", "É"}};
  for (const auto& [subject, want] : badges) EXPECT_EQ(subject_badge_text(subject), want) << subject;
  // Initials come from the first two words that start with a letter once brackets and quotes are
  // passed over. So "Anna maria Lopez" gives AM and not AL, and "1st Ms Lee" skips "1st" and gives
  // ML.
  const std::pair<std::string, std::string> people[] = {
      {"(Bob) Smith", "BS"}, {"123 456", ""}, {"Anna maria Lopez", "AM"}, {"\"lin\"", "L"},
      {"élodie durand", "ÉD"}, {"1st Ms Lee", "ML"}, {"", ""}};
  for (const auto& [person, want] : people) EXPECT_EQ(person_initials(person), want) << person;
}

// The extension is matched without regard to case, loses its leading dot and is cut to four
// characters, so "abcde" shows as ABCD. One of dots alone leaves an empty badge, and an unknown
// one takes the secondary colour.
TEST(SchoolRows, FileRowBadges) {
  struct Case {
    std::string ext, badge;
    Rgba colour;
  } cases[] = {
      {".PDF", "PDF", palette::kRed},       {"DOCX", "DOCX", palette::kChatBlue}, {"docx", "DOCX", palette::kChatBlue},
      {"abcde", "ABCD", palette::kSecondary}, {"...", "", palette::kSecondary},   {"Key", "KEY", palette::kAmber},
      {"csv", "CSV", palette::kGreen},
  };
  RecordingCanvas c;
  for (const Case& k : cases) {
    auto row = layout_material_file_row(c, 362, k.ext, "t", "s", "why", "", 1, std::nullopt);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->badge, k.badge) << k.ext;
    EXPECT_EQ(row->badge_colour, k.colour) << k.ext;
    // A line of text at size 12 is 15 high and the rest of the row takes 57, so a one-line reason
    // makes 72.
    EXPECT_FLOAT_EQ(row->height, 15 + 57);  // one line of 12
  }
}

TEST(SchoolRows, MaterialTitlesAndDates) {
  RecordingCanvas c;
  Material m;
  m.name = "Notes.pdf";
  m.ext = ".pdf";
  m.folders = {"Unit 4", "Revision"};
  // An unreadable modified_at makes the row fall back to the modified text as it was sent.
  m.modified_at = "not a time";
  m.modified = "vor 2 Tagen";
  auto row = layout_material_entry_row(c, 362, m, test::fixed_now());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->title, "Notes");
  EXPECT_EQ(row->subline, "Unit 4 › Revision");
  EXPECT_EQ(row->date_text, "vor 2 Tagen");
  m.modified = "vor 2 Tägen";  // not ASCII
  // The extension is cut from the name exactly as given: ".pdf" leaves "Notes", while "pdf" leaves
  // the dot and gives "Notes.". With no folders the subline falls back to the channel.
  m.ext = "pdf";
  m.folders.clear();
  m.channel = "General";
  row = layout_material_entry_row(c, 362, m, test::fixed_now());
  EXPECT_EQ(row->title, "Notes.");
  EXPECT_EQ(row->subline, "General");
  EXPECT_EQ(row->date_text, "");
  // A readable timestamp wins over the text, so "Today" appears although modified is still set.
  m.modified_at = at_ago(3600);
  row = layout_material_entry_row(c, 362, m, test::fixed_now());
  EXPECT_EQ(row->date_text, "Today");
  // The key keeps the full file name and not the shortened title, since it identifies the file.
  EXPECT_EQ(row->file_key, (FileKey{"", "General", {}, "Notes.pdf"}));
}

// The flag for overdue work turns the text red, and "today" turns it amber only in lower case, as
// the "Today" row shows. Zero minutes are still shown, as an estimate that exists. Points are
// rounded to whole numbers, 9.5 to 10 and 7.4 to 7, and follow the minutes after a dot.
TEST(SchoolRows, AssignmentItems) {
  struct Case {
    std::optional<digest::Due> due;
    std::optional<uint32_t> minutes;
    std::optional<float> points;
    Rgba colour;
    std::string right_2;
  } cases[] = {
      {digest::Due{"", "3 pm", "today", true}, std::nullopt, std::nullopt, palette::kRed, ""},
      {digest::Due{"", "3 pm", "today", false}, 0u, std::nullopt, palette::kAmber, "~0 min"},
      {digest::Due{"", "3 pm", "Today", false}, std::nullopt, 9.5f, palette::kSecondary, "10 pts"},
      {std::nullopt, 25u, 7.4f, palette::kSecondary, "~25 min · 7 pts"},
  };
  RecordingCanvas c;
  for (const Case& k : cases) {
    ViewItem i = assignment("MS Forms – Quiz (25-26)");
    i.due = k.due;
    i.minutes = k.minutes;
    i.points = k.points;
    auto row = layout_digest_view_item(c, 362, i, test::fixed_now());
    ASSERT_TRUE(row);
    const auto& a = std::get<AssignmentRow>(*row);
    EXPECT_EQ(a.right_colour, k.colour);
    EXPECT_EQ(a.right_text_2, k.right_2);
    EXPECT_EQ(a.title, i.title);  // view items keep their title as sent
    EXPECT_EQ(a.right_text, k.due ? "3 pm" : "");
  }
  ViewItem msg;
  msg.kind = "message";
  msg.from = "Parents";
  // An empty who falls back to from, for the name and for the initials drawn from it.
  msg.who = "";
  msg.text = "Pick-up at 4";
  auto row = layout_digest_view_item(c, 362, msg, test::fixed_now());
  const auto& p = std::get<DigestAvatarRow>(*row);
  EXPECT_EQ(p.name, "Parents");
  EXPECT_EQ(p.initials, "P");
  EXPECT_EQ(p.name_colour, palette::kSecondary);
  EXPECT_FLOAT_EQ(p.height, 16.25f + 39);
}

TEST(ReportRows, FileGroupsFoldBehindTheirFooter) {
  struct Case {
    std::vector<ViewItem> items;
    std::optional<digest::More> more;
    bool expanded;
    size_t rows;
    std::optional<std::string> footer;
    bool link;
  };
  // Makes n materials with distinct names, so a group of n holds nothing but files and can fold.
  auto materials = [](size_t n) {
    std::vector<ViewItem> v;
    for (size_t i = 0; i < n; ++i) v.push_back(material("File " + std::to_string(i)));
    return v;
  };
  std::vector<ViewItem> mixed = materials(5);
  // One assignment among the files is enough to stop the folding: all six rows show and there is
  // no footer.
  mixed.insert(mixed.begin(), assignment("Essay"));
  const digest::More more_items{2, "2 more due", {assignment("A"), assignment("B")}};
  const digest::More more_line{4, "4 more next week", {}};
  // A closed group of files shows three, so five leave "2 more files". When a group has further
  // items of its own, they stay behind the footer until it is opened: one essay and two extras
  // make three rows. A footer with no items behind it is plain text, and opening the group changes
  // nothing. In the last case one hidden file and two extras make three.
  const Case cases[] = {
      {materials(5), std::nullopt, false, 3, "2 more files", true},
      {materials(5), std::nullopt, true, 5, "Show less", true},
      {materials(4), std::nullopt, false, 3, "1 more file", true},
      {mixed, std::nullopt, false, 6, std::nullopt, false},
      {{assignment("Essay")}, more_items, false, 1, "2 more due", true},
      {{assignment("Essay")}, more_items, true, 3, "Show less", true},
      {{assignment("Essay")}, more_line, false, 1, "4 more next week", false},
      {{assignment("Essay")}, more_line, true, 1, "4 more next week", false},
      {materials(4), more_items, false, 3, "3 more files", true},  // extras: the hidden file and more's items
  };
  for (const Case& k : cases) {
    Group g = group("g", k.items);
    g.more = k.more;
    const auto sections = build(report_of({g}), k.expanded ? std::vector<std::string>{"g"} : std::vector<std::string>{});
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].rows.size(), k.rows) << k.items.size() << " " << k.expanded;
    EXPECT_EQ(sections[0].footer, k.footer);
    EXPECT_EQ(sections[0].footer_link, k.link);
  }
  // The count is of items, not rows: a material whose row cannot be laid
  // out is still one more file.
  std::vector<ViewItem> items = materials(5);
  // The second file is among the three shown, so two rows remain. The fifth is already hidden. The
  // footer still says 5 - 3 = 2.
  items[1].text = "(refused)";
  items[4].text = "(refused)";
  const auto folded = build(report_of({group("g", items)}));
  EXPECT_EQ(folded[0].rows.size(), 2u);
  EXPECT_EQ(folded[0].footer, "2 more files");
}

// An assignment's class chip is never empty while anything names its
// class: its own code, else its group's, else its subject's first letters;
// the chip's hue follows what it shows.
TEST(ReportRows, AnAssignmentsChipNamesItsClass) {
  struct Case {
    const char* what;
    std::string item_code, subject;
    std::optional<std::string> group_code;
    std::string badge;
  } cases[] = {
      {"its own code", "MA", "Maths", std::string("BI"), "MA"},
      {"its group's code", "", "", std::string("BI"), "BI"},
      {"its group's, before its subject", "", "Biology", std::string("SC"), "SC"},
      {"its subject's letters", "", "biology", std::nullopt, "BI"},
      {"an empty group code", "", "Chemistry", std::string(""), "CH"},
      {"nothing at all", "", "", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    ViewItem item = assignment("Cell diagram");
    item.code = c.item_code;
    item.subject = c.subject;
    Group g = group("g1", {item});
    g.code = c.group_code;
    const auto sections = build(report_of({g}));
    ASSERT_EQ(sections.size(), 1u) << c.what;
    // The checks on size stop the test before it would index an empty list.
    ASSERT_EQ(sections[0].rows.size(), 1u) << c.what;
    const auto& row = std::get<AssignmentRow>(sections[0].rows[0]);
    EXPECT_EQ(row.badge, c.badge) << c.what;
    // The hue is worked out from the badge text, so an assignment that borrows its group's BI has
    // the colour of "BI" and not that of its subject or its own empty code.
    EXPECT_EQ(row.colour, subject_badge_colour(c.badge)) << c.what;
  }
}

TEST(ReportRows, GroupLooks) {
  Group g = group("g", {assignment("Essay")});
  // Tones are matched in lower case, so "Urgent" falls back to the secondary colour. 30 February
  // is no real date, so the section has no text on the right.
  g.tone = "Urgent";
  g.date = "2026-02-30";
  auto s = build(report_of({g}));
  EXPECT_EQ(s[0].colour, palette::kSecondary);
  EXPECT_EQ(s[0].right_text, std::nullopt);
  g.tone = "busy";
  g.date = "2026-12-18";
  g.note = "Bring the textbook";
  s = build(report_of({g}));
  EXPECT_EQ(s[0].colour, palette::kAmber);
  EXPECT_EQ(s[0].right_text, "Fri 18 Dec");
  ASSERT_TRUE(s[0].note);
  EXPECT_FLOAT_EQ(s[0].note_height, 16.25f);
  // The title takes 26, the note its 16.25 and a further 8, the assignment row 54, and 14 closes
  // the section: 118.25 in all.
  EXPECT_FLOAT_EQ(digest_section_height(s[0]), 26 + 16.25f + 8 + 54 + 14);
  // A view of no groups: the empty line's room.
  RecordingCanvas c;
  EXPECT_FLOAT_EQ(report_view_height(c, report_of({}), 480, {}, test::fixed_now()), 52);
}

// The title carries a prefix and a school-year suffix on purpose, so that a test can see whether
// the row strips them.
Work work(std::string subject, std::string due_at) {
  Work w;
  w.subject = std::move(subject);
  w.class_name = "10B";
  w.title = "MS Forms – Check (25-26)";
  w.due_at = std::move(due_at);
  return w;
}

TEST(ReportRows, PlainSectionsAndTheOverdueFold) {
  Report r;
  // A week is 604800 seconds. The first item is exactly that old and stays, the second is one
  // second older and folds, and the third has no readable date to judge, so it is never folded.
  r.sections.overdue = {work("History", at_ago(604800)), work("", at_ago(604801)), work("Art", "whenever")};
  auto s = build(r);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].title, "Overdue");
  ASSERT_EQ(s[0].rows.size(), 2u);  // exactly a week stays; the unreadable one always shows
  EXPECT_EQ(s[0].footer, "1 more overdue by over a week");
  const auto& first = std::get<AssignmentRow>(s[0].rows[0]);
  EXPECT_EQ(first.badge, "HI");
  // Work from the plain sections has its prefix and year cut off, unlike the items of a view,
  // which keep their title as sent.
  EXPECT_EQ(first.title, "Check");
  EXPECT_TRUE(first.right_text.starts_with("was due "));
  EXPECT_EQ(first.right_colour, palette::kRed);
  EXPECT_EQ(std::get<AssignmentRow>(s[0].rows[1]).right_text, "");

  // When the fold takes the whole list, the section stays without rows, so its footer can still
  // report the count.
  r.sections.overdue = {work("History", at_ago(700000))};
  s = build(r);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_TRUE(s[0].rows.empty());
  EXPECT_EQ(s[0].footer, "1 more overdue by over a week");

  r.sections.overdue.clear();
  // A negative age puts the due time an hour after the fixed now.
  Work w = work("", at_ago(-3600));
  w.est_minutes = 40;
  r.sections.due_today = {w};
  r.sections.announcements = {{"10B Maths", "General", "Bring a calculator", "normal", "Ms Lee"}};
  r.sections.chats = {{"Lin", "(refused)", "important"}};  // cannot be laid out: the section goes
  s = build(r);
  ASSERT_EQ(s.size(), 2u);
  const auto& due = std::get<AssignmentRow>(s[0].rows[0]);
  EXPECT_EQ(due.detail, "10B");  // the class when there is no subject
  // The class name stands in for the missing subject in the detail but not in the badge, which
  // stays empty.
  EXPECT_EQ(due.badge, "");
  EXPECT_EQ(due.right_text_2, "~40 min");
  EXPECT_EQ(s[1].title, "From your classes");
  const auto& a = std::get<DigestAvatarRow>(s[1].rows[0]);
  EXPECT_EQ(a.name, "10B Maths · General");
  // The initials are those of the sender, Ms Lee, while the name shown is the class and channel.
  EXPECT_EQ(a.initials, "ML");

  // An entry in test_prep does not by itself make a report structured, so this one is shown
  // through its markdown.
  Report prep_only;
  prep_only.sections.test_prep.push_back({});
  prep_only.markdown = "Nothing due.";
  EXPECT_FALSE(report_is_structured(prep_only));
}

// Even indexes get priority 2 and odd ones 1, so the input order differs from the order by
// priority. The two scanned counts are folders first, then files.
Search search_of(size_t n, std::optional<uint64_t> shown) {
  Search s;
  s.request.subject = "Physics";
  s.request.topic = "Waves quiz";
  s.scanned = {12, 187};
  s.teams = {"10B Physics", "Year 10"};
  s.shown = shown;
  for (size_t i = 0; i < n; ++i) {
    Material m;
    m.name = "File " + std::to_string(i);
    m.why = "why";
    m.priority = static_cast<uint8_t>(i % 2 == 0 ? 2 : 1);
    s.materials.push_back(m);
  }
  return s;
}

// Without a shown count three files are listed, and a count above the number of files is held to
// what exists, as 9 does for two. While files are hidden the footer counts them and is a link.
// When nothing is hidden, and the list was not opened to show more, it says what was read instead.
TEST(ReviewRows, ShownCountsFootersAndOrder) {
  struct Case {
    size_t n;
    std::optional<uint64_t> shown;
    bool expanded;
    size_t rows;
    std::string footer;
    bool link;
  } cases[] = {
      {5, 1, false, 1, "4 more files", true},
      {5, std::nullopt, false, 3, "2 more files", true},
      {4, std::nullopt, false, 3, "1 more file", true},
      {5, std::nullopt, true, 5, "Show less", true},
      {3, std::nullopt, false, 3, "Read 187 files in 12 folders · 10B Physics, Year 10", false},
      {0, std::nullopt, false, 0, "Read 187 files in 12 folders · 10B Physics, Year 10", false},
      {2, 9, false, 2, "Read 187 files in 12 folders · 10B Physics, Year 10", false},
  };
  RecordingCanvas c;
  for (const Case& k : cases) {
    const DigestSection s = build_review_rows(c, search_of(k.n, k.shown), 480, k.expanded, test::fixed_now());
    EXPECT_EQ(s.rows.size(), k.rows) << k.n;
    EXPECT_EQ(s.footer, k.footer) << k.n;
    EXPECT_EQ(s.footer_link, k.link) << k.n;
    EXPECT_EQ(s.id, "materials");
  }
  // One file in one folder is said in the singular.
  Search single = search_of(1, std::nullopt);
  single.scanned = {1, 1};
  single.teams = {"10B Physics"};
  EXPECT_EQ(build_review_rows(c, single, 480, false, test::fixed_now()).footer, "Read 1 file in 1 folder · 10B Physics");
  const DigestSection s = build_review_rows(c, search_of(4, std::nullopt), 480, true, test::fixed_now());
  std::vector<std::string> titles;
  for (const auto& row : s.rows) titles.push_back(std::get<DigestFileRow>(row).title);
  // Files 1 and 3 have priority 1, and 0 and 2 have priority 2. Within a priority the order sent
  // is kept.
  EXPECT_EQ(titles, (std::vector<std::string>{"File 1", "File 3", "File 0", "File 2"}));  // priority 1 first, stable
  Search dated = search_of(1, std::nullopt);
  // A readable test date is added to the title. One that cannot be read, such as "Friday", leaves
  // the subject alone.
  dated.request.test_date = "2026-12-18";
  EXPECT_EQ(build_review_rows(c, dated, 480, false, test::fixed_now()).title, "Physics · Quiz Fri 18 Dec");
  dated.request.test_date = "Friday";
  EXPECT_EQ(build_review_rows(c, dated, 480, false, test::fixed_now()).title, "Physics");
}

// ---- The painter ----

DigestSection file_section(std::vector<DigestFileRow> rows, std::optional<std::string> footer, bool link) {
  DigestSection s;
  s.id = "sec";
  s.title = "Files";
  // Each row is moved into the section's list of mixed row kinds, which is why rows is taken by
  // value.
  for (auto& r : rows) s.rows.emplace_back(std::move(r));
  s.footer = std::move(footer);
  s.footer_link = link;
  s.colour = palette::kTeamsIndigo;
  return s;
}

DigestFileRow file_row(RecordingCanvas& c, std::string name, uint8_t priority = 1) {
  // The key copies the name before the next line moves it. Its team, channel and folders must
  // equal those the test sets fetch states for, or the painter would not find the state of the
  // row.
  FileKey key{"PainterTeam", "Files", {}, name};
  // The result is dereferenced unchecked, so names passed here must be ones the recording canvas
  // can lay out.
  return *layout_material_file_row(c, 362, "pdf", std::move(name), "Unit 4", "why", "Today", priority, std::move(key));
}

TEST(SectionList, FetchStatesAndClickTargets) {
  RecordingCanvas c;
  // Fetch states are held by file key, outside the canvas and the sections, so they are set before
  // painting and can outlive this test. A team name of its own keeps them apart from the files of
  // other tests.
  digest::set_material_fetch_state(FileKey{"PainterTeam", "Files", {}, "fetching.pdf"},
                                   {digest::MaterialFetchState::Fetching{}});
  // One character over the limit: 161 come out as 159 and an ellipsis, 160 in all.
  digest::set_material_fetch_state(FileKey{"PainterTeam", "Files", {}, "failed.pdf"},
                                   {digest::MaterialFetchState::Failed{std::string(161, 'x')}});
  digest::set_material_fetch_state(FileKey{"PainterTeam", "Files", {}, "saved.pdf"},
                                   {digest::MaterialFetchState::Saved{"C:/Downloads/saved.pdf"}});
  std::vector<DigestSection> list;
  std::vector<DigestFileRow> rows;
  for (const char* name : {"fresh.pdf", "fetching.pdf", "failed.pdf", "saved.pdf"}) rows.push_back(file_row(c, name));
  rows.push_back(file_row(c, "background.pdf", 3));
  list.push_back(file_section(std::move(rows), "2 more files", true));
  list.push_back(file_section({}, "Read 3 files", false));
  std::vector<HitRegion> hits;
  const double end = paint_materials_list(c, list, 436, 100, 0, 10000, hits);
  const float row = 15 + 57;
  const float failed_row = 3 * 15 + 57;  // the reason's 160 characters take three lines
  // From the start at 100, the first section takes 26 for its title, 4 * 72 + 102 for its rows, 22
  // for the footer and 14 below, reaching 552. The second has no rows and takes 26 + 22 + 14, so
  // the end is 614.
  EXPECT_DOUBLE_EQ(end, 100 + 26 + 4 * row + failed_row + 22 + 14 + 26 + 22 + 14);
  // The four fetch targets are the fresh, failed, saved and background files, so a failed or saved
  // file can be asked for again. The fold belongs to the first footer, as the second is not a
  // link.
  ASSERT_EQ(kinds_of_hits(hits), (std::vector<K>{K::FetchFile, K::FetchFile, K::FetchFile, K::FetchFile,
                                                 K::ToggleFold}));
  EXPECT_EQ(hits[1].action.file->name, "failed.pdf");  // the fetching row has none
  EXPECT_EQ(hits[4].action.text, "sec");
  EXPECT_NE(c.find_text("Fetching…"), nullptr);
  EXPECT_NE(c.find_text("Try again"), nullptr);
  EXPECT_NE(c.find_text("In Downloads"), nullptr);
  EXPECT_EQ(c.find_text("Must read")->brush.colour, palette::kGreen);
  EXPECT_EQ(c.find_text(std::string(159, 'x') + "…")->brush.colour, palette::kAmber);
  // A file of priority 3 has its title in the secondary colour.
  EXPECT_EQ(c.find_text("background.pdf")->brush.colour, palette::kSecondary);
  EXPECT_EQ(c.find_text("Read 3 files")->brush.colour, palette::kDim);
  // Only one card: the second section has no rows.
  int cards = 0;
  // Cards are told from other rounded rectangles by their fill, white at 6 percent, and each match
  // adds one.
  for (const DrawOp* op : c.ops_of(DrawOp::Kind::FillRoundedRect)) cards += op->brush.colour == Rgba{1, 1, 1, 0.06f};
  EXPECT_EQ(cards, 1);

  // A row or footer reaching past the band is drawn but not clickable.
  hits.clear();
  c.reset();
  // The band ends at 100 + 26 + 144 - 1 = 269. The first row ends at 198 and keeps its target,
  // while failed.pdf starts at 270, outside the band.
  paint_materials_list(c, list, 436, 100, 100, 100 + 26 + 2 * row - 1, hits);
  EXPECT_EQ(kinds_of_hits(hits), std::vector<K>{K::FetchFile});
  hits.clear();
  // An empty list takes no height, so the end is the start, 42.
  EXPECT_DOUBLE_EQ(paint_materials_list(c, {}, 436, 42, 0, 100, hits), 42);
}

TEST(SectionList, AssignmentExtraNeedsRoom) {
  RecordingCanvas c;
  AssignmentRow a;
  a.badge = "MA";
  a.title = "Essay";
  a.extra = "bring notes";
  DigestSection s;
  // The extra is drawn if the detail is narrower than 238 - 40 = 198. Twenty characters take 120
  // and leave room, while 37 take 222 and do not.
  for (size_t n : {20, 37}) {
    a.detail = std::string(n, 'd');  // 6 units a character at 12
    // Without this the second round would have two rows, one from each detail length.
    s.rows.clear();
    s.rows.emplace_back(a);
    std::vector<DigestSection> list;
    list.push_back(std::move(s));
    std::vector<HitRegion> hits;
    c.reset();
    paint_materials_list(c, list, 436, 0, 0, 1000, hits);  // D = 238
    EXPECT_EQ(c.find_text("· bring notes") != nullptr, n * 6 < 238 - 40) << n;
    // The row carries no action, so it adds no click target.
    EXPECT_TRUE(hits.empty());
    // The section was moved into the list, so it is taken back for the next round.
    s = std::move(list[0]);
  }
}

// ---- Heights over a corpus ----

Report fixture_report(const std::string& name) {
  const std::string body = test::read_file(test::data_path("digest/good/" + name));
  json::Reader reader(body);
  auto r = digest::read_digest_report(reader);
  // An EXPECT is used because gtest's ASSERT macros cannot return from a function that yields a
  // value. On failure an empty report lets the rest of the corpus run.
  EXPECT_TRUE(r) << name;
  return r ? *r : Report{};
}

// Builds a report from a seed alone, so a failure named "seed 17" can be repeated. The C++
// standard fixes the numbers mt19937 yields but not those of its distributions, hence the plain
// remainder in pick, which gives 0 to n - 1.
Report generated_report(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const char* words[] = {"Essay", "a much longer line that wraps over more than one line of the card", "Quiz", "",
                         "Worksheet for unit 4 with answers"};
  Report r;
  r.at = at_ago(3600);
  r.sources.assignments_at = at_ago(1800);
  // An unreadable time, so the footer line is also measured when one of its sources cannot be
  // dated.
  if (pick(2)) r.sources.channels_at = "garbled";
  // About two reports in three get a view and the rest use the plain sections.
  if (pick(3) != 0) {
    r.view.emplace();
    r.view->title = "Wednesday";
    if (pick(2)) r.view->subhead = "Physics quiz on Friday";
    // The count n is drawn once, before the loop. Drawing it in the condition would change the
    // limit at each step. Values run from -1 to 2, and up to five figures may be added, one more
    // than the header shows.
    for (int i = 0, n = pick(6); i < n; ++i) r.view->stats.push_back({"k", "Label", pick(4) - 1, "warn"});
    for (int gi = 0, gn = pick(5); gi < gn; ++gi) {
      Group g = group("g" + std::to_string(gi), {});
      for (int i = 0, n = pick(7); i < n; ++i) {
        const int kind = pick(3);
        ViewItem item = kind == 0 ? material(words[pick(5)]) : assignment(words[pick(5)]);
        // A message starts out as an assignment and has its kind changed, so it still carries a
        // title and code.
        if (kind == 2) {
          item.kind = "message";
          item.from = "10B chat";
          item.text = words[pick(5)];
        }
        item.text = words[pick(5)];
        g.items.push_back(item);
      }
      // Half of these footers have an item behind them and half are a bare line, which covers both
      // the link and the plain form.
      if (pick(2)) g.more = digest::More{1, "More next week", pick(2) ? std::vector<ViewItem>{assignment("Later")}
                                                                        : std::vector<ViewItem>{}};
      if (pick(2)) g.note = words[pick(5)];
      r.view->groups.push_back(g);
    }
  } else {
    for (int i = 0, n = pick(4); i < n; ++i) r.sections.due_today.push_back(work("Maths", at_ago(-3600)));
    // One day overdue stays in the list, while 900000 seconds is past the 604800 of a week and
    // folds.
    for (int i = 0, n = pick(4); i < n; ++i) r.sections.overdue.push_back(work("Art", at_ago(pick(2) ? 86400 : 900000)));
    for (int i = 0, n = pick(3); i < n; ++i)
      r.sections.announcements.push_back({"10B", "General", words[pick(5)], "normal", "Ms Lee"});
    for (int i = 0, n = pick(3); i < n; ++i) r.sections.chats.push_back({"Lin", words[pick(5)], "important"});
    // If the lists above all come out empty, this markdown still gives the report something to lay
    // out.
    r.markdown = "# Title\n\nSome text with a [link](https://example.com/a).\n\n- one\n- two\n";
  }
  return r;
}

// The lowest y anything in the body reaches.
float lowest_painted_y(const RecordingCanvas& c) {
  float lowest = 0;
  for (const DrawOp& op : c.ops()) {
    // Clips limit the painting but draw nothing, so a clip as tall as the panel must not count as
    // its lowest point.
    if (op.kind == DrawOp::Kind::PushClip || op.kind == DrawOp::Kind::PopClip) continue;
    float bottom = 0;
    // Wrapped text is measured by where its lines end, since its box may be taller than the text.
    // Text on one line is measured by its box.
    if (op.kind == DrawOp::Kind::DrawText)
      bottom = op.wrap ? op.text_box.y + op.text_metrics.top + op.text_metrics.height : op.text_box.bottom();
    else if (op.kind == DrawOp::Kind::DrawLine)
      bottom = std::max(op.p0.y, op.p1.y);
    else
      bottom = geometry_bounds(op.shape).bottom();
    lowest = std::max(lowest, bottom);
  }
  return lowest;
}

// Each of the 62 reports is measured and painted twice, with its groups folded and open. Both
// passes use the same width and the same open sections, as a difference in either would change the
// wrapping or the rows and make the heights disagree.
TEST(ReportView, HeightsAgreeWithWhatIsPainted) {
  std::vector<std::pair<std::string, Report>> corpus = {{"report_full", fixture_report("report_full.json")},
                                                        {"report_markdown_only",
                                                         fixture_report("report_markdown_only.json")}};
  for (uint32_t seed = 1; seed <= 60; ++seed) corpus.emplace_back("seed " + std::to_string(seed), generated_report(seed));
  for (auto& [name, report] : corpus) {
    for (bool open : {false, true}) {
      App app;
      test::use_still_clock(app);
      // Room enough that the island is never cut to the screen, so its size is the full height and
      // nothing needs to scroll.
      app.work_height = 100000;
      app.report = report;
      if (open && report.view)
        for (const Group& g : report.view->groups) app.open_sections.push_back(g.id);
      RecordingCanvas c;
      const ViewSize size = island_view_size(c, app, test::view_of(IslandView::Kind::Report), test::fixed_now());
      const float body = report_view_height(c, report, size.width, app.open_sections, test::fixed_now());
      const auto hits = paint_island_panel(c, app, test::view_of(IslandView::Kind::Report), size.width, size.height,
                                           test::fixed_now())
                            .hits;
      // Each clip pushed must have been popped by the end, or it would cut off whatever is painted
      // next.
      EXPECT_EQ(c.open_depth(), 0) << name;
      float e = 104;
      // The space above the body: 82 + 22 = 104 for a plain header, 20 more with a subhead and 50
      // more with figures. A report with both has 102 + 50 + 22 = 174.
      if (report.view) e = (report.view->stats.empty() ? 0.0f : 50.0f) + (report.view->subhead ? 102.0f : 82.0f) + 22;
      EXPECT_FLOAT_EQ(size.height, body + e + 22) << name;
      // Nothing lies below the body's measured end; structured reports end
      // with the footer line just where the height says.
      float top = report.view && report.view->subhead ? 124 : 104;
      if (report.view && !report.view->stats.empty()) top += 50;
      const float lowest = lowest_painted_y(c);
      // The small allowance is for rounding, as the heights are sums of many floats.
      EXPECT_LE(lowest, top + body + 0.01f) << name;
      if (report_is_structured(report)) {
        const DrawOp* footer = c.find_text("Assignments read ");
        ASSERT_NE(footer, nullptr) << name;
        // The footer line takes the last 22 of the body, so it starts that far above the measured
        // end.
        EXPECT_FLOAT_EQ(footer->text_box.y, top + body - 22) << name;
      } else {
        EXPECT_EQ(c.find_text("Assignments read "), nullptr) << name;
        EXPECT_GT(body, 0) << name;
      }
      for (const HitRegion& h : hits) {
        // Targets may start up to 4 above the body, but none may reach into the header beyond that
        // or past the panel's bottom.
        EXPECT_GE(h.rect.y, top - 4) << name;
        EXPECT_LE(h.rect.bottom(), size.height) << name;
      }
    }
  }
}

TEST(ReportView, ScrollStopsAtTheOverflow) {
  App app;
  test::use_still_clock(app);
  Report r = generated_report(3);
  // Just the times of the generated report are wanted, so its view and sections are cleared and
  // twelve equal items give a known, long body.
  r.view.reset();
  r.sections = {};
  for (int i = 0; i < 12; ++i) r.sections.due_today.push_back(work("Maths", at_ago(-3600)));
  app.report = r;
  RecordingCanvas c;
  const float body = report_view_height(c, r, 480, {}, test::fixed_now());
  const float H = 300;
  // The part in view is 300 - 104 - 22 + 6 = 180 high, and whatever the body has beyond that is
  // how far it can scroll.
  const float overflow = body - (H - 104 - 22 + 6);
  // Without an overflow the three scroll positions would all look alike and prove nothing.
  ASSERT_GT(overflow, 0);
  for (float scroll : {0.0f, 50.0f, overflow + 500}) {
    app.report_scroll = scroll;
    c.reset();
    paint_island_panel(c, app, test::view_of(IslandView::Kind::Report), 480, H, test::fixed_now());
    // The heading moves up by the scroll until the overflow is used up. Asking for 500 more leaves
    // it in the same place.
    EXPECT_FLOAT_EQ(c.find_text("Due today")->text_box.y, 104 - std::min(scroll, overflow)) << scroll;
  }
  // A short report never moves.
  r.sections.due_today.resize(1);
  // The App holds its own copy of the report, so the shortened one must be assigned again.
  app.report = r;
  app.report_scroll = 200;
  c.reset();
  paint_island_panel(c, app, test::view_of(IslandView::Kind::Report), 480, H, test::fixed_now());
  EXPECT_FLOAT_EQ(c.find_text("Due today")->text_box.y, 104);
}

TEST(ReportView, HeaderStatsAndEmptyLine) {
  App app;
  test::use_still_clock(app);
  Report r = report_of({});
  r.view->tone = "Warn";
  // The figures cover each colour rule: a positive one takes its tone, zero is dim whatever its
  // tone, and a negative one with a calm tone is primary. The fifth is there to be left out.
  r.view->stats = {{"a", "A", 1, "urgent"}, {"b", "B", 0, "urgent"}, {"c", "C", -3, "calm"},
                   {"d", "D", 4, "x"},      {"e", "E", 5, "warn"}};
  r.at = "garbled";
  app.report = r;
  RecordingCanvas c;
  paint_island_panel(c, app, test::view_of(IslandView::Kind::Report), 480, 400, test::fixed_now());
  EXPECT_EQ(c.ops_of(DrawOp::Kind::FillEllipse)[0]->brush.colour, rgb8(255, 214, 10));  // "Warn" is not a tone
  EXPECT_EQ(c.find_text("1")->brush.colour, palette::kRed);
  EXPECT_EQ(c.find_text("0")->brush.colour, palette::kDim);
  EXPECT_EQ(c.find_text("B")->brush.colour, palette::kDim);
  EXPECT_EQ(c.find_text("-3")->brush.colour, palette::kPrimary);
  EXPECT_EQ(c.find_text("E"), nullptr);  // four figures at most
  EXPECT_EQ(c.find_text("written"), nullptr);
  EXPECT_NE(c.find_text("Nothing due today or tomorrow."), nullptr);
  // With no subhead the body starts at 104, and the row of figures moves it down by 50 to 154.
  EXPECT_FLOAT_EQ(c.find_text("Nothing due today or tomorrow.")->text_box.y, 154);
  // A text sent with the view replaces the standard line for an empty report.
  r.view->empty = "All clear";
  app.report = r;
  c.reset();
  paint_island_panel(c, app, test::view_of(IslandView::Kind::Report), 480, 400, test::fixed_now());
  EXPECT_NE(c.find_text("All clear"), nullptr);

  // With no view, the heading is made from the date, and a readable time adds when the report was
  // written.
  Report plain;
  plain.date = "2026-06-01";
  plain.at = at_ago(60);
  plain.markdown = "Hello";
  app.report = plain;
  c.reset();
  paint_island_panel(c, app, test::view_of(IslandView::Kind::Report), 520, 400, test::fixed_now());
  EXPECT_NE(c.find_text("Monday 1 June"), nullptr);
  EXPECT_NE(c.find_text(" · written "), nullptr);
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

TEST(ReportView, MarkdownLinksOnlyWhileWhollyInView) {
  App app;
  test::use_still_clock(app);
  Report r;
  r.date = "2026-06-01";
  std::string md = "[first](https://example.com/1)\n\n";
  // Thirty paragraphs between the links are more than the panel can show, so the two are never in
  // view together.
  for (int i = 0; i < 30; ++i) md += "Line " + std::to_string(i) + "\n\n";
  md += "[last](https://example.com/2)\n";
  r.markdown = md;
  app.report = r;
  RecordingCanvas c;
  auto hits = paint_island_panel(c, app, test::view_of(IslandView::Kind::Report), 520, 300, test::fixed_now()).hits;
  ASSERT_EQ(hits.size(), 1u);  // the last link lies below the panel
  EXPECT_EQ(hits[0].action, PanelAction::with_text(PanelAction::Kind::OpenLink, "https://example.com/1"));
  // The large scroll is held to the end of the text, as in the test above, so it need not match
  // the body's height.
  for (float scroll : {3.0f, 100000.0f}) {  // a little: the first link is cut at the top; all the way: the last shows
    app.report_scroll = scroll;
    c.reset();
    hits = paint_island_panel(c, app, test::view_of(IslandView::Kind::Report), 520, 300, test::fixed_now()).hits;
    std::vector<std::string> urls;
    for (const HitRegion& h : hits) urls.push_back(h.action.text);
    // At 3 neither link is whole in view, so no target is expected, not even for the visible part
    // of the first.
    EXPECT_EQ(urls, scroll < 10 ? std::vector<std::string>{} : std::vector<std::string>{"https://example.com/2"})
        << scroll;
  }
}

}  // namespace
}  // namespace velka
