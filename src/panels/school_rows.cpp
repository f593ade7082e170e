/*
 * Turns a report or a search for materials into sections of measured rows, ready to be painted.
 * build_digest_rows uses the groups of the report's view when it has one, and its plain sections
 * otherwise; both paths end in the same few row types, whose heights are then added up per
 * section. report_view_height builds these rows afresh to get its total, so measuring and painting
 * need the same width and open sections. A row whose text cannot be laid out is left out and the
 * rest of its section stays. File rows also consult the fetch table, so their height depends on
 * the moment they are built.
 */
#include "panels/school_rows.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "daytext/daytext.h"
#include "digest/fetch.h"
#include "digest/rules.h"
#include "panels/panel_text.h"
#include "panels/school_text.h"
#include "panels/widgets.h"
#include "md/markdown_layout.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

using digest::Material;
using digest::Search;
using digest::ViewItem;
using digest::Work;

// Seven days: 7 × 86400.
constexpr int64_t kOverdueFoldSeconds = 604800;
// Counted in code points, not bytes.
constexpr size_t kFailureShown = 160;

float laid_out_height(const TextLayout& layout) {
  const auto m = layout.metrics();
  return m ? m->height : 0;
}

// Null when the layout fails; callers then drop the row or do without the note.
TextLayoutPtr wrap_layout(Typesetter& text, std::string_view s, float size, float width) {
  auto layout = text.make_text_layout(s, text_style(size), TextAlign::Leading, width, 100000, true);
  return layout ? std::move(*layout) : nullptr;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Stops at the end of a short text, so "c" with a count of 4 gives "C". The count is of code
// points read.
std::string upper_first(std::string_view s, size_t count) {
  std::string out;
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < s.size(); ++n) ucd::append_upper(out, next_code_point(s, pos));
  return out;
}

// The exact time is preferred, since it can be set against the local day. Failing that, the text
// that came with the file is shown if it is plain ASCII, and otherwise the date stays blank.
std::string file_date_text(const std::optional<std::string>& modified_at, const std::optional<std::string>& modified,
                           const PanelNow& now) {
  if (modified_at)
    if (auto label = relative_day_label(*modified_at, now.local)) return *label;
  if (modified && is_ascii(*modified)) return *modified;
  return {};
}

Rgba tone_colour(std::string_view tone) {
  switch (digest::tone_of(tone)) {
    case digest::Tone::Urgent: return palette::kRed;
    case digest::Tone::Warn: return palette::kAmber;
    default: return palette::kSecondary;
  }
}

std::string count_more_files(size_t n) { return count_text(n, "more file", "more files"); }

// ---- Plain sections ----

using LabelFn = std::pair<std::string, Rgba> (*)(const Work&);

// label supplies the text and colour at the right, which is all that sets an overdue row apart
// from one still due.
std::vector<DigestRow> build_school_item_rows(const std::vector<const Work*>& items, LabelFn label) {
  std::vector<DigestRow> rows;
  for (const Work* w : items) {
    AssignmentRow row;
    row.badge = subject_badge_text(w->subject);
    // Taken from the badge, not the whole subject, so "Maths" and "Mandarin", both "MA", ask for
    // the same colour.
    row.colour = subject_badge_colour(row.badge);
    row.title = clean_assignment_title(w->title);
    // The class name stands in for a missing subject.
    row.detail = w->subject.empty() ? w->class_name : w->subject;
    auto [text, colour] = label(*w);
    row.right_text = std::move(text);
    row.right_colour = colour;
    if (w->est_minutes) row.right_text_2 = "~" + std::to_string(*w->est_minutes) + " min";
    rows.emplace_back(std::move(row));
  }
  return rows;
}

// The pointers lead into list, so it has to outlive them; a temporary must not be passed.
std::vector<const Work*> all_of(const std::vector<Work>& list) {
  std::vector<const Work*> out;
  for (const Work& w : list) out.push_back(&w);
  return out;
}

DigestSection plain_section(std::string title, std::vector<DigestRow> rows, std::optional<std::string> footer) {
  DigestSection s;
  s.title = std::move(title);
  s.rows = std::move(rows);
  s.footer = std::move(footer);
  s.colour = palette::kSecondary;
  return s;
}

// A footer alone is enough to keep a section. An Overdue list whose work is all folded therefore
// still appears, with just its count.
void push_digest_row(std::vector<DigestSection>& out, std::string title, std::vector<DigestRow> rows,
                     std::optional<std::string> footer = std::nullopt) {
  if (rows.empty() && !footer) return;
  out.push_back(plain_section(std::move(title), std::move(rows), std::move(footer)));
}

// Sections appear in the order in which they are pushed here.
void build_plain_sections(Typesetter& text, const digest::Sections& s, float R, const PanelNow& now,
                          std::vector<DigestSection>& out) {
  push_digest_row(out, "Due today", build_school_item_rows(all_of(s.due_today), format_due_weekday_time));
  push_digest_row(out, "Due tomorrow", build_school_item_rows(all_of(s.due_tomorrow), format_due_weekday_time));

  // Work overdue by more than a week is counted, not listed.
  const int64_t cut_off = now.unix_seconds - kOverdueFoldSeconds;
  std::vector<const Work*> shown;
  size_t folded = 0;
  for (const Work& w : s.overdue) {
    const auto due = parse_rfc3339(w.due_at);
    // Work due exactly a week ago is still listed, because the test is strict. Work whose time
    // cannot be read is listed as well, since its age is unknown.
    if (due && due->unix_seconds < cut_off)
      ++folded;
    else
      shown.push_back(&w);
  }
  std::optional<std::string> fold;
  if (folded > 0) fold = std::to_string(folded) + " more overdue by over a week";
  push_digest_row(out, "Overdue", build_school_item_rows(shown, format_was_due_day), std::move(fold));

  push_digest_row(out, "New", build_school_item_rows(all_of(s.new_assignments), format_due_weekday_time));

  // The author gives the initials and the circle's colour, while team and channel make up the name
  // line. For chats below, the conversation's title serves as both.
  std::vector<DigestRow> classes;
  for (const auto& a : s.announcements)
    if (auto row = layout_avatar_row(text, R, a.author, a.team + " · " + a.channel, palette::kSecondary, a.line))
      classes.emplace_back(std::move(*row));
  push_digest_row(out, "From your classes", std::move(classes));

  std::vector<DigestRow> chats;
  for (const auto& c : s.chats)
    if (auto row = layout_avatar_row(text, R, c.conversation_title, c.conversation_title, palette::kSecondary, c.line))
      chats.emplace_back(std::move(*row));
  push_digest_row(out, "From your chats", std::move(chats));
}

// A group made up wholly of materials shows three at first; other groups show their items in full.
// What is left, plus the items under g.more, waits behind the footer. Five materials with two
// under g.more show three and "4 more files"; once the group is open, seven rows and "Show less".
DigestSection view_group_section(Typesetter& text, const digest::Group& g, float R, float N,
                                 const std::vector<std::string>& open_sections, const PanelNow& now) {
  DigestSection s;
  s.id = g.id;
  s.title = g.title;
  // Whether a group is open is not kept in the section: it is open when its id is in the list, so
  // ids have to be unique and stay the same between paintings.
  const bool expanded = std::find(open_sections.begin(), open_sections.end(), g.id) != open_sections.end();
  // True for an empty group too, which then simply shows no rows.
  const bool all_material = std::all_of(g.items.begin(), g.items.end(), [](const ViewItem& i) {
    return i.kind == "material";
  });
  const size_t shown = all_material ? std::min<size_t>(g.items.size(), 3) : g.items.size();
  // Order matters: the group's own leftovers come before those under g.more, and they are appended
  // in that order when the group opens.
  std::vector<const ViewItem*> extras;
  for (size_t i = shown; i < g.items.size(); ++i) extras.push_back(&g.items[i]);
  if (g.more)
    for (const ViewItem& i : g.more->items) extras.push_back(&i);

  const std::string_view code = g.code ? std::string_view(*g.code) : std::string_view();
  for (size_t i = 0; i < shown; ++i)
    if (auto row = layout_digest_view_item(text, R, g.items[i], now, code)) s.rows.push_back(std::move(*row));
  if (expanded)
    for (const ViewItem* i : extras)
      if (auto row = layout_digest_view_item(text, R, *i, now, code)) s.rows.push_back(std::move(*row));

  // The first test that fits wins: an open group with extras can be closed, a closed one with
  // items of its own held back counts the extras, and otherwise the line of g.more stands, as a
  // link only if there are items behind it.
  if (expanded && !extras.empty()) {
    s.footer = "Show less";
    s.footer_link = true;
  } else if (!expanded && shown < g.items.size()) {
    s.footer = count_more_files(extras.size());
    s.footer_link = true;
  } else if (g.more) {
    s.footer = g.more->line;
    s.footer_link = !g.more->items.empty();
  }

  // A date that cannot be formatted leaves the right-hand text unset.
  if (g.date) s.right_text = format_day(*g.date, "%a %-d %b");
  s.colour = tone_colour(g.tone);
  if (g.note) {
    s.note = wrap_layout(text, *g.note, 13, N);
    // A note that failed to lay out is null here, and then adds neither its height nor the 8 below
    // it.
    if (s.note) s.note_height = laid_out_height(*s.note);
  }
  return s;
}

// Expects lower case and no leading dot; layout_material_file_row sees to both before it calls
// this.
Rgba extension_colour(std::string_view e) {
  if (e == "pdf") return palette::kRed;
  if (e == "doc" || e == "docx") return palette::kChatBlue;
  if (e == "ppt" || e == "key" || e == "pptx") return palette::kAmber;
  if (e == "xls" || e == "csv" || e == "xlsx") return palette::kGreen;
  return palette::kSecondary;
}

}  // namespace

// Avatar and file rows carry a height because their text wraps. An assignment's lines are not
// wrapped, so one constant serves for it.
float digest_row_height(const DigestRow& row) {
  if (const auto* a = std::get_if<DigestAvatarRow>(&row)) return a->height;
  if (const auto* f = std::get_if<DigestFileRow>(&row)) return f->height;
  return kAssignmentRowHeight;
}

// Follows paint_materials_list step by step. Two rows of 54 and a footer, without a note, give 26
// + 108 + 22 + 14 = 170.
float digest_section_height(const DigestSection& s) {
  float h = 26;
  if (s.note) h += s.note_height + 8;
  for (const DigestRow& row : s.rows) h += digest_row_height(row);
  if (s.footer) h += 22;
  return h + 14;
}

// Takes the first letter of up to two words and passes over words that do not start with one:
// "(Maths) 7 Teacher" gives "MT". The result is empty when no word qualifies, and the painter then
// draws a glyph.
std::string person_initials(std::string_view person) {
  std::string out;
  int taken = 0;
  for (std::string_view word : ucd::split_white_space(person)) {
    size_t pos = 0;
    char32_t c = 0;
    // Opening brackets and quotes before the letter are skipped. Setting c back to 0 makes a word
    // of nothing but these end without a letter.
    while (pos < word.size()) {
      c = next_code_point(word, pos);
      if (c != U'(' && c != U'[' && c != U'{' && c != U'"') break;
      c = 0;
    }
    // ASCII is settled by the two ranges. The Unicode test is asked only above 0xA9, and no
    // letters lie between ASCII and that point.
    const bool letter = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c > 0xA9 && ucd::is_alphabetic(c));
    if (!letter) continue;
    ucd::append_upper(out, c);
    if (++taken == 2) break;
  }
  return out;
}

// Takes the first two letters or digits wherever they stand, not one per word: "A-level" gives
// "AL" and "3D Design" gives "3D". A subject without either gives an empty badge.
std::string subject_badge_text(std::string_view subject) {
  std::string out;
  int taken = 0;
  for (size_t pos = 0; pos < subject.size() && taken < 2;) {
    const char32_t c = next_code_point(subject, pos);
    if (!ucd::is_alphabetic(c) && !ucd::is_numeric(c)) continue;
    ucd::append_upper(out, c);
    ++taken;
  }
  return out;
}

// Has the signature build_school_item_rows expects of its label, as does format_was_due_day, so
// either can be passed.
std::pair<std::string, Rgba> format_due_weekday_time(const Work& work) {
  return {format_local_instant(work.due_at, "%a %H:%M"), palette::kSecondary};
}

std::pair<std::string, Rgba> format_was_due_day(const Work& work) {
  return {format_local_instant(work.due_at, "was due %a"), palette::kRed};
}

std::optional<DigestAvatarRow> layout_avatar_row(Typesetter& text, float width, std::string_view person,
                                                 std::string name_line, const Rgba& name_colour,
                                                 std::string_view title) {
  DigestAvatarRow row;
  row.title_layout = wrap_layout(text, title, 13, width);
  if (!row.title_layout) return std::nullopt;
  // The title is painted 28 down and keeps 11 below it, hence 39. The minimum of 54 leaves room
  // for the circle, which ends 40 down: a title 34 high gives 73, one 10 high gives 54.
  row.height = std::max(laid_out_height(*row.title_layout) + 39, 54.0f);
  row.initials = person_initials(person);
  // Taken from the full name, so people with the same initials need not share a colour.
  row.avatar_colour = subject_badge_colour(person);
  row.name = std::move(name_line);
  row.name_colour = name_colour;
  return row;
}

// The painter and the row's measuring both cut the reason here, so they work on the same text.
std::string material_failure_text(std::string_view reason) { return cut_code_points(reason, kFailureShown); }

// None is returned only when the why cannot be laid out; a failure text that cannot be laid out
// just leaves the height as it was.
std::optional<DigestFileRow> layout_material_file_row(Typesetter& text, float width, std::string_view extension,
                                                      std::string title, std::string subline, std::string_view why,
                                                      std::string date_text, uint8_t priority,
                                                      std::optional<digest::FileKey> file_key) {
  DigestFileRow row;
  row.why_layout = wrap_layout(text, why, 12, width);
  if (!row.why_layout) return std::nullopt;
  // The why is painted 46 down and keeps 11 below it.
  if (auto m = row.why_layout->metrics()) row.height = m->height + 57;
  // A failed fetch says why in the why's place, on as many lines as that
  // takes (painted 4 units wider than the why).
  if (file_key) {
    // The state is read as the row is built and again when it is painted. If the fetch fails in
    // between, the reason has to fit the height set here, which is why the painter limits and
    // clips it.
    const auto state = digest::material_fetch_state(*file_key);
    if (const auto* failed = state ? std::get_if<digest::MaterialFetchState::Failed>(&state->state) : nullptr)
      if (auto layout = wrap_layout(text, material_failure_text(failed->text), 12, width + 4))
        row.height = std::max(row.height, laid_out_height(*layout) + 57);
  }
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  // Without dots and in lower case, ".PDF" and "pdf" get the same colour. The badge is then put in
  // capitals and cut to four characters, so "pages" reads "PAGE".
  std::string e(extension);
  for (char& ch : e)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  row.badge_colour = extension_colour(e);
  row.badge = upper_first(e, 4);
  row.title = std::move(title);
  row.subline = std::move(subline);
  row.date_text = std::move(date_text);
  row.priority = priority;
  // Moved only now, because the lookup above still reads it.
  row.file_key = std::move(file_key);
  return row;
}

std::optional<DigestRow> layout_digest_view_item(Typesetter& text, float width, const ViewItem& item,
                                                 const PanelNow& now, std::string_view group_code) {
  switch (digest::item_kind(item)) {
    case digest::ItemKind::Material: {
      // A file sent without a priority counts as 2, which the painter labels "Practice" while
      // there is no fetch state.
      auto row = layout_material_file_row(text, width, item.ext.value_or(""), item.title, item.from, item.text,
                                          file_date_text(item.modified_at, item.modified, now),
                                          item.priority.value_or(2), item.file);
      if (!row) return std::nullopt;
      return DigestRow(std::move(*row));
    }
    case digest::ItemKind::Assignment: {
      AssignmentRow row;
      // A chip with nothing in it says nothing: an item sent without its
      // class's code takes its group's, or its subject's letters.
      row.badge = !item.code.empty() ? item.code
                  : !group_code.empty() ? std::string(group_code)
                                        : subject_badge_text(item.subject);
      // Follows the badge chosen above, so an item that borrowed its group's code also gets that
      // code's colour.
      row.colour = subject_badge_colour(row.badge);
      row.title = item.title;
      row.detail = item.subject;
      row.extra = item.note.value_or("");
      row.right_colour = palette::kSecondary;
      // Without a due date the right-hand text stays blank and keeps the secondary colour.
      if (item.due) {
        row.right_text = item.due->label;
        switch (digest::due_mark(*item.due)) {
          case digest::DueMark::Overdue: row.right_colour = palette::kRed; break;
          case digest::DueMark::Today: row.right_colour = palette::kAmber; break;
          case digest::DueMark::Later: break;
        }
      }
      std::vector<std::string> parts;
      if (item.minutes) parts.push_back("~" + std::to_string(*item.minutes) + " min");
      // lround takes halves away from zero: 45 minutes and 12.5 points read "~45 min · 13 pts".
      if (item.points) parts.push_back(std::to_string(std::lround(*item.points)) + " pts");
      for (size_t i = 0; i < parts.size(); ++i) row.right_text_2 += (i ? " · " : "") + parts[i];
      return DigestRow(std::move(row));
    }
    case digest::ItemKind::Message: break;
  }
  // With a sender named, initials and colour are that person's and the name line reads "from ·
  // who". When who is missing or empty, from serves for both.
  const bool has_who = item.who && !item.who->empty();
  const std::string& person = has_who ? *item.who : item.from;
  std::string name = has_who ? item.from + " · " + *item.who : item.from;
  // An item without a priority does not equal 1, so its name stays in the secondary colour.
  auto row = layout_avatar_row(text, width, person, std::move(name),
                               item.priority == uint8_t{1} ? palette::kTeamsIndigo : palette::kSecondary, item.text);
  if (!row) return std::nullopt;
  return DigestRow(std::move(*row));
}

std::optional<DigestFileRow> layout_material_entry_row(Typesetter& text, float width, const Material& m,
                                                       const PanelNow& now) {
  std::string title = m.name;
  // Cut only when the name ends in exactly the extension as sent, case included: with ".pdf",
  // "Notes.pdf" becomes "Notes" and "Notes.PDF" stays whole.
  if (!m.ext.empty() && title.ends_with(m.ext)) title.resize(title.size() - m.ext.size());
  std::string subline;
  // Folders read as a path, "Unit 2 › Notes"; a file that lies in none shows its channel instead.
  for (size_t i = 0; i < m.folders.size(); ++i) subline += (i ? " › " : "") + m.folders[i];
  if (m.folders.empty()) subline = m.channel;
  return layout_material_file_row(text, width, m.ext, std::move(title), std::move(subline), m.why,
                                  file_date_text(m.modified_at, m.modified, now), m.priority,
                                  digest::material_file_key(m));
}

// A view is enough by itself, even one without groups; otherwise one filled section is. A report
// with neither is painted from its Markdown.
bool report_is_structured(const digest::Report& r) {
  const digest::Sections& s = r.sections;
  return r.view || !s.due_today.empty() || !s.due_tomorrow.empty() || !s.overdue.empty() ||
         !s.new_assignments.empty() || !s.announcements.empty() || !s.chats.empty();
}

std::vector<DigestSection> build_digest_rows(Typesetter& text, const digest::Report& report, float width,
                                             const std::vector<std::string>& open_sections, const PanelNow& now) {
  // Both follow from where the painter puts the text. At a width of 400 a row's text is 282 wide,
  // from 80 to 362, and a note 336, from 38 to 374, inside a card that spans 22 to 378.
  const float R = width - 118, N = width - 64;
  std::vector<DigestSection> out;
  if (report.view) {
    for (const digest::Group& g : report.view->groups)
      out.push_back(view_group_section(text, g, R, N, open_sections, now));
  } else {
    build_plain_sections(text, report.sections, R, now, out);
  }
  return out;
}

// The structured total starts at 22, room for the line on the sources under the last section. With
// no sections the sentence shown instead adds 30, which makes 52. The sum for Markdown includes
// the gap after the last block.
float report_view_height(Typesetter& text, const digest::Report& report, float width,
                         const std::vector<std::string>& open_sections, const PanelNow& now) {
  if (report_is_structured(report)) {
    const auto sections = build_digest_rows(text, report, width, open_sections, now);
    float h = 22;
    for (const DigestSection& s : sections) h += digest_section_height(s);
    return sections.empty() ? h + 30 : h;
  }
  float h = 0;
  for (const LaidOutBlock& block : layout_markdown(text, report.markdown)) h += block.height + block.gap;
  return h;
}

// A missing time and an unreadable one both give none, so the caller can leave that source out.
std::optional<std::string> report_written_label(const std::optional<std::string>& at) {
  if (!at || !parse_rfc3339(*at)) return std::nullopt;
  return format_local_instant(*at, "%H:%M");
}

// Here the caller says whether the list is open, instead of handing over the open sections; the
// footer's link still carries the id set below.
DigestSection build_review_rows(Typesetter& text, const Search& search, float width, bool expanded,
                                const PanelNow& now) {
  DigestSection s;
  s.id = "materials";
  s.colour = palette::kTeamsIndigo;
  std::vector<const Material*> order;
  for (const Material& m : search.materials) order.push_back(&m);
  // Being stable, the sort keeps files of equal priority in the search's own order. It moves
  // pointers, so the search itself is untouched.
  std::stable_sort(order.begin(), order.end(), [](const Material* a, const Material* b) {
    return a->priority < b->priority;
  });
  // The search can ask for fewer than three but not for more. Of eight files, three are listed and
  // five hidden by default; a shown of 2 hides six.
  const size_t initial = search.shown ? static_cast<size_t>(std::min<uint64_t>(*search.shown, 3)) : 3;
  const size_t hidden = order.size() > initial ? order.size() - initial : 0;
  const size_t listed = expanded || hidden == 0 ? order.size() : initial;
  for (size_t i = 0; i < listed; ++i)
    if (auto row = layout_material_entry_row(text, width - 118, *order[i], now)) s.rows.emplace_back(std::move(*row));

  const digest::Request& req = search.request;
  s.title = req.subject;
  // Without a test date, or with one that cannot be formatted, the title stays the bare subject.
  if (req.test_date) {
    if (auto day = format_day(*req.test_date, "%a %-d %b"))
      s.title = req.subject + " · " + test_kind_label(req.kind, req.topic) + " " + *day;
  }
  if (search.summary) {
    s.note = wrap_layout(text, *search.summary, 13, width - 64);
    if (s.note) s.note_height = laid_out_height(*s.note);
  }
  // With nothing hidden there is nothing to open, so the footer says what was read and is not a
  // link.
  if (hidden == 0) {
    std::string teams;
    for (size_t i = 0; i < search.teams.size(); ++i) teams += (i ? ", " : "") + search.teams[i];
    s.footer = "Read " + count_text(search.scanned.files, "file", "files") + " in " +
               count_text(search.scanned.folders, "folder", "folders") + " · " + teams;
  } else if (expanded) {
    s.footer = "Show less";
    s.footer_link = true;
  } else {
    s.footer = count_more_files(hidden);
    s.footer_link = true;
  }
  return s;
}

}  // namespace velka
