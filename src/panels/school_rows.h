#pragma once
// The rows of the school views: the report's sections (its view groups, or
// its plain lists of work, announcements and chat lines) and the Materials
// view's one section of class files, each a titled list of assignment,
// person and file rows. Built fresh at every paint and size query from the
// App's records, so the painter and the island's size always agree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "digest/records.h"
#include "gfx/canvas.h"
#include "island/panel_action.h"
#include "panels/panel_now.h"

namespace velka {

// A class assignment with its coloured code chip; always 54 high.
struct AssignmentRow {
  std::string badge;
  std::string title;
  std::string detail;  // drawn in `colour`
  std::string extra;   // after the detail, may be empty
  std::string right_text;
  std::string right_text_2;
  Rgba colour;
  Rgba right_colour;
};

// A message or announcement with an initials disc.
struct DigestAvatarRow {
  std::string initials;  // empty: a person glyph
  std::string name;
  TextLayoutPtr title_layout;
  Rgba avatar_colour;
  Rgba name_colour;
  float height = 54;
};

// A class file with its extension chip; clickable when it has a key.
struct DigestFileRow {
  std::string badge;
  std::string title;
  std::string subline;
  std::string date_text;
  std::optional<digest::FileKey> file_key;
  TextLayoutPtr why_layout;
  Rgba badge_colour;
  float height = 57;
  uint8_t priority = 0;  // 1 must read, 2 practice, else background
};

using DigestRow = std::variant<AssignmentRow, DigestAvatarRow, DigestFileRow>;

inline constexpr float kAssignmentRowHeight = 54;
float digest_row_height(const DigestRow& row);

struct DigestSection {
  std::string id;  // the footer link toggles it among the open sections
  std::string title;
  std::vector<DigestRow> rows;
  std::optional<std::string> right_text;
  std::optional<std::string> footer;
  bool footer_link = false;
  Rgba colour;
  TextLayoutPtr note;
  float note_height = 0;
};

// The height paint_materials_list gives one section: the heading (and
// note), the rows, the footer line and the gap after it.
float digest_section_height(const DigestSection& section);

// ---- Rows ----

std::optional<DigestAvatarRow> layout_avatar_row(Typesetter& text, float width, std::string_view person,
                                                 std::string name_line, const Rgba& name_colour,
                                                 std::string_view title);
std::optional<DigestFileRow> layout_material_file_row(Typesetter& text, float width, std::string_view extension,
                                                      std::string title, std::string subline, std::string_view why,
                                                      std::string date_text, uint8_t priority,
                                                      std::optional<digest::FileKey> file_key);
// An assignment's class chip shows its own code, else the code of the group
// it is listed in, else the first letters of its subject.
std::optional<DigestRow> layout_digest_view_item(Typesetter& text, float width, const digest::ViewItem& item,
                                                 const PanelNow& now, std::string_view group_code = {});
std::optional<DigestFileRow> layout_material_entry_row(Typesetter& text, float width, const digest::Material& m,
                                                       const PanelNow& now);

// The initials of a person: the first letters of up to two words.
std::string person_initials(std::string_view person);
// Up to two letters or digits of a subject, upper-cased.
std::string subject_badge_text(std::string_view subject);

// The two due labels of plain work rows.
std::pair<std::string, Rgba> format_due_weekday_time(const digest::Work& work);
std::pair<std::string, Rgba> format_was_due_day(const digest::Work& work);

// ---- Sections ----

// The report is drawn as rows (a view, or any of its six plain lists),
// else as its Markdown.
bool report_is_structured(const digest::Report& report);

std::vector<DigestSection> build_digest_rows(Typesetter& text, const digest::Report& report, float width,
                                             const std::vector<std::string>& open_sections, const PanelNow& now);
// The body height of the Report view (rows or Markdown).
float report_view_height(Typesetter& text, const digest::Report& report, float width,
                         const std::vector<std::string>& open_sections, const PanelNow& now);
// The local "%H:%M" of an RFC 3339 time; none when absent or unreadable.
std::optional<std::string> report_written_label(const std::optional<std::string>& at);

DigestSection build_review_rows(Typesetter& text, const digest::Search& search, float width, bool expanded,
                                const PanelNow& now);

// The Materials view's section while the job holds a finished search, told
// whether the user unfolded it.
struct App;
std::optional<DigestSection> materials_review_section(Typesetter& text, const App& app, float width,
                                                      const PanelNow& now);

// A failed fetch's reason as a file row shows it: a reason the service
// wrote may be long, and is shortened.
std::string material_failure_text(std::string_view reason);

// ---- Painter ----

// Paints the sections from y0 down, cards W wide from x 22; footer links
// and file rows wholly inside [visible_top, visible_bottom] become click
// targets. Returns the y below the last section (y0 when there is none).
double paint_materials_list(Canvas& c, const std::vector<DigestSection>& sections, float width, float y0,
                            float visible_top, float visible_bottom, std::vector<HitRegion>& hits);

}  // namespace velka
