/*
 * Fills an App with fixed school data and paints one view of it. The state string picks both the
 * view kind and the data that is added; a string that matches none gives the Alert view over the
 * digests alone. Times are offsets from kNow, or from kMono for the running search, and the App's
 * host is made from the same two values, so data and clock agree. The small builders above
 * paint_school_sample each make one record with the fields that a sample needs.
 */
#include "snapshot/school_samples.h"

#include <chrono>

#include "app/app.h"
#include "base/time.h"
#include "digest/fetch.h"
#include "digest/rules.h"
#include "panels/panel_now.h"
#include "snapshot/panel_samples.h"

namespace velka {

namespace {

using digest::ViewItem;

constexpr int64_t kNow = 1'781'013'600;  // 2026-06-09T14:00:00Z, a Tuesday
// Lies 1000 hours after the clock's zero, which leaves room to subtract a start time from it.
const Instant kMono = Instant{} + std::chrono::hours(1000);

// A negative argument gives a time in the future: ago(-3 * 3600) is 17:00 UTC on the sample day.
// Due and expiry times are made this way.
std::string ago(int64_t seconds) { return format_rfc3339_utc(kNow - seconds); }

// chat is copied into the id before it is moved into the title, so these two assignments must keep
// their order. Lines with the same chat name share an id, as the two from "Form tutor" do.
digest::DigestChatItem line(std::string chat, std::string category, std::string importance, std::string text) {
  digest::DigestChatItem i;
  i.conversation_id = chat;
  i.conversation_title = std::move(chat);
  i.category = std::move(category);
  i.importance = std::move(importance);
  i.line = std::move(text);
  return i;
}

// The entry covers the three hours up to its own time: an age of 20 minutes gives 13:40 UTC for at
// and to, and 10:40 for from.
Digest entry(std::string id, int64_t age, std::string importance, std::string category, std::string summary) {
  Digest d;
  d.id = std::move(id);
  d.at = ago(age);
  d.from = ago(age + 3 * 3600);
  d.to = d.at;
  d.importance = std::move(importance);
  d.category = std::move(category);
  d.summary = std::move(summary);
  return d;
}

// Lists the digests oldest first: 3 hours, 2 hours, 45 minutes and 20 minutes old.
// paint_school_sample selects by position, 2 for the essay and 3 for the main digest, so a new
// entry placed before them needs those indices changed too.
void fill_digests(App& app) {
  Digest main = entry("d-main", 20 * 60, "important", "admin", "Trip forms and the chemistry room change");
  main.messages = 14;
  main.conversations = 4;
  main.items = {line("Form tutor", "admin", "important", "Trip forms are due on Friday; bring the signed slip"),
                line("Form tutor", "admin", "normal", "Payments go through the school app"),
                line("10B Chemistry", "schedule", "important", "Tomorrow's lab is in room 204"),
                line("Band", "social", "background", "Rehearsal snacks?")};
  Digest essay = entry("d-essay", 45 * 60, "important", "homework", "Essay not handed in");
  // The alert is optional and must be created before its fields are written.
  essay.alert.emplace();
  essay.alert->kind = "not-turned-in";
  essay.alert->title = "MS Forms – Persuasive essay draft (25-26)";
  essay.alert->subject = "English";
  essay.alert->teams_status = "overdue";
  essay.alert->due_at = ago(26 * 3600);
  app.digests = {entry("d-band", 3 * 3600, "background", "social", "Band rehearsal moved to Thursday"),
                 entry("d-maths", 2 * 3600, "normal", "homework", "Maths homework posted: exercise 4B"), essay, main};
}

// title and ext are copied, not moved, because the file key reads them again: "Sound worksheet"
// and "docx" give "Sound worksheet.docx". The extension has no dot here, unlike the materials in
// found_search.
ViewItem file(std::string title, std::string ext, std::string why, uint8_t priority) {
  ViewItem i;
  i.kind = "material";
  i.title = title;
  i.from = "10B Physics · Files";
  i.text = std::move(why);
  i.ext = ext;
  i.priority = priority;
  i.modified_at = ago(2 * 86400);
  i.file = digest::FileKey{"10B Physics", "Files", {"Unit 4"}, title + "." + ext};
  return i;
}

// due_in counts seconds from kNow and is negative for a time gone by. overdue is not derived from
// it, so the caller must keep the two in step; a task that is not overdue is labelled "today"
// whatever its due_in.
ViewItem task(std::string title, std::string subject, std::string code, int64_t due_in, bool overdue) {
  ViewItem i;
  i.kind = "assignment";
  i.title = std::move(title);
  i.subject = std::move(subject);
  i.code = std::move(code);
  i.due = digest::Due{ago(-due_in), format_time("%H:%M", local_time(kNow + due_in)), overdue ? "" : "today", overdue};
  i.minutes = 25;
  return i;
}

Report view_report() {
  Report r;
  r.date = "2026-06-09";
  r.at = ago(2 * 3600);
  r.sources.assignments_at = ago(1800);
  r.sources.channels_at = ago(900);
  // Setting view is what sets this report apart from plain_report, which leaves it empty and fills
  // sections instead.
  r.view.emplace();
  r.view->title = "Tuesday";
  r.view->headline = "A busy day: two things due";
  r.view->subhead = "Physics quiz on Friday";
  r.view->tone = "busy";
  // These counts are literals and are not computed from the groups below.
  r.view->stats = {{"due", "Due today", 2, "warn"}, {"overdue", "Overdue", 1, "urgent"}, {"new", "New", 1, "calm"},
                   {"chats", "Chats", 0, "calm"}};
  digest::Group due;
  due.id = "due";
  due.title = "Due today";
  due.tone = "warn";
  due.date = "2026-06-09";
  due.items = {task("Quadratics check", "Mathematics", "MA", 3 * 3600, false),
               task("Source analysis", "History", "HI", -2 * 86400, true)};
  digest::Group quiz;
  quiz.id = "quiz";
  quiz.title = "For Friday's quiz";
  quiz.tone = "calm";
  quiz.note = "Start with the revision sheet, then the worksheet.";
  quiz.items = {file("Waves revision sheet", "pdf", "Written for this quiz: every question type is here", 1),
                file("Sound worksheet", "docx", "Practice questions with answers at the back", 2),
                file("Unit 4 slides", "pptx", "The lesson slides, with the diagrams", 2),
                file("Results table", "xlsx", "Last year's marks by question", 3)};
  digest::Group chats;
  chats.id = "chats";
  chats.title = "From your chats";
  chats.tone = "urgent";
  ViewItem lin;
  lin.kind = "message";
  lin.from = "10B class chat";
  lin.who = "Lin Wei";
  lin.text = "Bring the workbook tomorrow, the test moved to period 2!";
  lin.priority = 1;
  chats.items = {lin};
  r.view->groups = {due, quiz, chats};
  return r;
}

// The caller chooses the list that a piece of work goes into; nothing here sorts by time. 27 hours
// from kNow is 17:00 UTC on the next day, hence due_tomorrow. Without minutes the estimate stays
// absent.
digest::Work work(std::string subject, std::string title, int64_t due_in, std::optional<uint32_t> minutes) {
  digest::Work w;
  w.subject = subject;
  w.class_name = "10B " + subject;
  w.title = std::move(title);
  w.due_at = ago(-due_in);
  w.est_minutes = minutes;
  return w;
}

Report plain_report() {
  Report r;
  r.date = "2026-06-09";
  r.at = ago(3600);
  r.sources.assignments_at = ago(1800);
  r.sections.due_today = {work("Mathematics", "MS Forms - Quadratics check 25-26", 3 * 3600, 25),
                          work("English", "Poetry annotation", 8 * 3600, std::nullopt)};
  r.sections.due_tomorrow = {work("Chemistry", "Lab write-up: titration", 27 * 3600, 60)};
  r.sections.overdue = {work("History", "Source analysis", -2 * 86400, std::nullopt),
                        work("Art", "Sketchbook", -9 * 86400, std::nullopt)};
  // Initialised by position, so reordering the string fields of these structs would still compile
  // and put texts in the wrong places.
  r.sections.announcements = {{"10B Maths", "General", "Calculators are allowed in Friday's test", "normal", "Mr Okafor"}};
  r.sections.chats = {{"Lin Wei", "Can you send me the worksheet photos?", "important"}};
  return r;
}

// The expiry is six hours after kNow whatever the age, so no sample alert has run out at the
// sample time.
Alert urgent(std::string id, int64_t age, std::string kind, std::string headline) {
  Alert a;
  a.id = std::move(id);
  a.at = ago(age);
  a.kind = std::move(kind);
  a.headline = std::move(headline);
  a.author = "Ms Okafor";
  a.conversation_title = "Year 10 notices";
  a.why = "The office asked every form tutor to read this out before first period.";
  a.action = "Tell your parents if you will be late";
  a.excerpt = "Please make sure every student knows where to go";
  a.expires_at = ago(-6 * 3600);
  return a;
}

// Also has an effect beyond its result: the fetch states are recorded through a separate call,
// keyed by file, and are not part of the returned job.
MaterialsJob found_search() {
  MaterialsJob::Found f;
  f.search.status = "done";
  f.search.request = {"Physics", "Waves and sound", "2026-06-12", "quiz"};
  f.search.teams = {"10B Physics", "Year 10 Science"};
  f.search.scanned = {12, 187};
  f.search.summary = "Unit 4 covers the quiz. Start with the revision sheet, then the two worksheets.";
  f.search.shown = 3;
  // Joins name and extension into the full file name, so "Old slides" and "pptx" become "Old
  // slides.pptx".
  auto material = [](std::string name, std::string ext, std::string why, uint8_t priority) {
    digest::Material m;
    m.team = "10B Physics";
    m.channel = "Files";
    m.folders = {"Unit 4", "Revision"};
    m.name = name + "." + ext;
    m.ext = "." + ext;  // as the service sends it
    m.why = std::move(why);
    m.priority = priority;
    m.modified_at = ago(86400);
    return m;
  };
  f.search.materials = {material("Waves revision", "pdf", "Written for this quiz", 1),
                        material("Sound worksheet", "docx", "Practice questions with answers", 2),
                        material("Old slides", "pptx", "Older slides on the same unit", 3)};
  // The keys are made from the stored materials, so the list must be filled first. The first file
  // is marked saved and the second failed; the third gets no state here.
  digest::set_material_fetch_state(digest::material_file_key(f.search.materials[0]),
                                   {digest::MaterialFetchState::Saved{"C:/Users/me/Downloads/Waves revision.pdf"}});
  digest::set_material_fetch_state(
      digest::material_file_key(f.search.materials[1]),
      {digest::MaterialFetchState::Failed{"Brimcott couldn't reach the Teams folder. Try again in a minute."}});
  return MaterialsJob{f, 1};
}

// Sets the kind alone. Which digest, ask or alert is meant comes from the App's shown_ fields.
IslandView view_of(IslandView::Kind kind) {
  IslandView v;
  v.kind = kind;
  return v;
}

}  // namespace

// The two sizes are unnamed because they are not used; only the state affects the picture.
void paint_school_sample(Canvas& canvas, float, float, std::string_view state) {
  App app;
  app.host = still_clock_host(kNow, kMono);
  app.work_height = 2000;
  fill_digests(app);
  IslandView::Kind kind = IslandView::Kind::Alert;
  if (state == "alert") app.shown_digest_index = 3;
  if (state == "assignment") app.shown_digest_index = 2;
  if (state == "digest") {
    kind = IslandView::Kind::Digest;
    app.shown_digest_index = 3;
  }
  if (state == "ask") {
    kind = IslandView::Kind::Ask;
    Ask ask;
    ask.id = "ask-1";
    ask.line = "May I send the reply to the group chat now that the trip details are confirmed?";
    ask.agent = "Chat helper";
    ask.chat = {"wechat:family", "Family"};
    ask.text = "reply to mum about the trip";
    // 242 seconds after kNow, just over four whole minutes, so the time left still counts as four
    // minutes when rounded down.
    ask.expires_at = ago(-4 * 60 - 2);
    app.asks = {ask};
    app.shown_ask = "ask-1";
    Digest out = entry("w", 3600, "background", "admin", "WeChat logged out");
    out.alert.emplace().kind = "wechat-logged-out";
    // Appended at index 4, which leaves the positions of the other digests as they were.
    app.digests.push_back(out);
  }
  if (state == "urgent") {
    kind = IslandView::Kind::Urgent;
    app.urgent_alerts = {urgent("u1", 75 * 60, "school-now", "Lockdown drill at 10:30: stay in your classroom"),
                         urgent("u2", 50 * 60, "deadline", "The science fair entry closes at 17:00 today"),
                         urgent("u3", 25 * 60, "safety", "Fire alarm test this afternoon, no evacuation")};
    // Chosen by id, not by index: the middle one of the three, which are listed oldest first.
    app.shown_urgent = "u2";
  }
  if (state == "report" || state == "report-plain") {
    kind = IslandView::Kind::Report;
    app.report = state == "report" ? view_report() : plain_report();
  }
  if (state == "materials") {
    kind = IslandView::Kind::Materials;
    app.materials = found_search();
  }
  if (state == "review") kind = IslandView::Kind::Materials;  // before a request
  if (state == "searching") {
    kind = IslandView::Kind::Materials;
    // The start is on the monotonic clock, 37 seconds before kMono, unlike the text timestamps
    // that ago makes from kNow.
    app.materials = MaterialsJob{MaterialsJob::Searching{"Biology", "cells", kMono - std::chrono::seconds(37)}, 1};
  }
  paint_sample_view(canvas, app, view_of(kind));
}

}  // namespace velka
