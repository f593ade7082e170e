/*
 * Ties each digest record to its JSON form: a table gives the record's name and a tuple pairing
 * each JSON key with the member that holds its value. The templates in record_io.cpp pass records
 * to the engine, which uses the same table for reading and for writing, so the two directions
 * can't drift apart. A record nested in another, such as the view in a report, goes through its
 * own table. The tables are compile-time constants without state. A specialisation has to be
 * visible before the engine is first used on its record, which including this header ensures.
 */
#pragma once
// The field tables of the digest records: each record's name (as reading
// errors give it) and its fields in declaration order, which is the order of
// the array form and the key order of the written form. A new record is a
// struct in records.h, a table here and a line in the instantiation list of
// record_io.cpp.

#include "json/record_engine.h"
#include "digest/records.h"

namespace velka::json::engine {

// One field a line, in declaration order, so a table reads as one.
// clang-format off

template <>
struct Table<digest::Counts> {
  // Used in error texts, such as "expected struct Counts"; changing it has no effect on which keys
  // are accepted.
  static constexpr std::string_view name = "Counts";
  // In array form the first two elements go to due_today and due_tomorrow. An array of just those
  // two leaves overdue and the rest empty, while a seventh element is an error.
  static constexpr auto fields = std::tuple{
      field("dueToday", &digest::Counts::due_today),
      field("dueTomorrow", &digest::Counts::due_tomorrow),
      field("overdue", &digest::Counts::overdue),
      field("newAssignments", &digest::Counts::new_assignments),
      field("announcements", &digest::Counts::announcements),
      field("importantChats", &digest::Counts::important_chats),
  };
};

// The key "class" is a C++ keyword, so the member has to be called class_name; the string alone
// decides what stands in the JSON.
template <>
struct Table<digest::Work> {
  static constexpr std::string_view name = "Work";
  // A new field belongs at the end. One put before dueAt would move dueAt from fifth to sixth
  // place, and arrays in the old order would then be read into the wrong members.
  static constexpr auto fields = std::tuple{
      field("sourceId", &digest::Work::source_id),
      field("subject", &digest::Work::subject),
      field("class", &digest::Work::class_name),
      field("title", &digest::Work::title),
      field("dueAt", &digest::Work::due_at),
      field("status", &digest::Work::status),
      field("points", &digest::Work::points),
      field("estMinutes", &digest::Work::est_minutes),
  };
};

template <>
struct Table<digest::Announcement> {
  static constexpr std::string_view name = "Announcement";
  // Here importance is fourth, after line, with author last; in ChatLine it is third. Arrays of
  // the two records can't be exchanged.
  static constexpr auto fields = std::tuple{
      field("team", &digest::Announcement::team),
      field("channel", &digest::Announcement::channel),
      field("line", &digest::Announcement::line),
      field("importance", &digest::Announcement::importance),
      field("author", &digest::Announcement::author),
  };
};

template <>
struct Table<digest::ChatLine> {
  static constexpr std::string_view name = "ChatLine";
  // DigestChatItem has these three keys in the same order but puts conversationId in front. An
  // array made for this record and read as that one would place the title in conversation_id.
  static constexpr auto fields = std::tuple{
      field("conversationTitle", &digest::ChatLine::conversation_title),
      field("line", &digest::ChatLine::line),
      field("importance", &digest::ChatLine::importance),
  };
};

template <>
struct Table<digest::TestPrep> {
  static constexpr std::string_view name = "TestPrep";
  // Key case matters: "testdate" would be skipped as an unknown key and leave test_date empty,
  // without an error.
  static constexpr auto fields = std::tuple{
      field("subject", &digest::TestPrep::subject),
      field("topic", &digest::TestPrep::topic),
      field("testDate", &digest::TestPrep::test_date),
      field("status", &digest::TestPrep::status),
      field("searchId", &digest::TestPrep::search_id),
      field("kind", &digest::TestPrep::kind),
  };
};

template <>
struct Table<digest::Sections> {
  static constexpr std::string_view name = "Sections";
  // The first five keys are those of Counts. They don't clash, since keys are looked up in the
  // table of the object being read, and the two records are separate objects.
  static constexpr auto fields = std::tuple{
      field("dueToday", &digest::Sections::due_today),
      field("dueTomorrow", &digest::Sections::due_tomorrow),
      field("overdue", &digest::Sections::overdue),
      field("newAssignments", &digest::Sections::new_assignments),
      field("announcements", &digest::Sections::announcements),
      field("chats", &digest::Sections::chats),
      field("testPrep", &digest::Sections::test_prep),
  };
};

template <>
struct Table<digest::Sources> {
  static constexpr std::string_view name = "Sources";
  // Both {} and [] read as a Sources with its two fields empty, so a successful read doesn't show
  // that either time was sent.
  static constexpr auto fields = std::tuple{
      field("assignmentsAt", &digest::Sources::assignments_at),
      field("channelsAt", &digest::Sources::channels_at),
  };
};

template <>
struct Table<digest::Stat> {
  static constexpr std::string_view name = "Stat";
  // The first field's JSON name is literally "key"; it is an ordinary member like the others.
  static constexpr auto fields = std::tuple{
      field("key", &digest::Stat::key),
      field("label", &digest::Stat::label),
      field("value", &digest::Stat::value),
      field("tone", &digest::Stat::tone),
  };
};

template <>
struct Table<digest::Due> {
  static constexpr std::string_view name = "Due";
  // For an optional due, null gives none but {} gives a Due with empty members, so code that finds
  // one present can't count on at or label being filled.
  static constexpr auto fields = std::tuple{
      field("at", &digest::Due::at),
      field("label", &digest::Due::label),
      field("relative", &digest::Due::relative),
      field("overdue", &digest::Due::overdue),
  };
};

// write_file_key_json uses this table for the body of a file request, so a changed key or a new
// field also changes what is sent to the service.
template <>
struct Table<digest::FileKey> {
  static constexpr std::string_view name = "FileKey";
  // The same four fields, in the same order, open the Material table.
  static constexpr auto fields = std::tuple{
      field("team", &digest::FileKey::team),
      field("channel", &digest::FileKey::channel),
      field("folders", &digest::FileKey::folders),
      field("name", &digest::FileKey::name),
  };
};

template <>
struct Table<digest::ViewItem> {
  static constexpr std::string_view name = "ViewItem";
  // modifiedAt comes last, after file, and not beside modified. Moving it next to modified would
  // swap the sixteenth and seventeenth elements of the array form and change the written key
  // order.
  static constexpr auto fields = std::tuple{
      field("kind", &digest::ViewItem::kind),
      field("title", &digest::ViewItem::title),
      field("subject", &digest::ViewItem::subject),
      field("code", &digest::ViewItem::code),
      field("due", &digest::ViewItem::due),
      field("minutes", &digest::ViewItem::minutes),
      field("points", &digest::ViewItem::points),
      field("status", &digest::ViewItem::status),
      field("note", &digest::ViewItem::note),
      field("priority", &digest::ViewItem::priority),
      field("from", &digest::ViewItem::from),
      field("who", &digest::ViewItem::who),
      field("text", &digest::ViewItem::text),
      field("ext", &digest::ViewItem::ext),
      field("modified", &digest::ViewItem::modified),
      field("file", &digest::ViewItem::file),
      field("modifiedAt", &digest::ViewItem::modified_at),
  };
};

template <>
struct Table<digest::More> {
  static constexpr std::string_view name = "More";
  // Reading doesn't compare count with the length of items; both are taken as sent, so neither may
  // be used as a bound for the other.
  static constexpr auto fields = std::tuple{
      field("count", &digest::More::count),
      field("line", &digest::More::line),
      field("items", &digest::More::items),
  };
};

template <>
struct Table<digest::Group> {
  static constexpr std::string_view name = "Group";
  // This order matters for arrays and for writing. In an object the keys may come in another
  // order, such as more before items.
  static constexpr auto fields = std::tuple{
      field("id", &digest::Group::id),
      field("title", &digest::Group::title),
      field("tone", &digest::Group::tone),
      field("items", &digest::Group::items),
      field("more", &digest::Group::more),
      field("note", &digest::Group::note),
      field("date", &digest::Group::date),
      field("code", &digest::Group::code),
  };
};

template <>
struct Table<digest::View> {
  static constexpr std::string_view name = "View";
  // An error deep inside, such as a number given as the label of one stat, fails the whole View
  // and with it the report being read.
  static constexpr auto fields = std::tuple{
      field("title", &digest::View::title),
      field("headline", &digest::View::headline),
      field("subhead", &digest::View::subhead),
      field("tone", &digest::View::tone),
      field("stats", &digest::View::stats),
      field("groups", &digest::View::groups),
      field("empty", &digest::View::empty),
  };
};

// The report kept in digest.json is written through this table as well, so a renamed key affects
// stored reports: the old key is skipped on loading and the member stays empty.
template <>
struct Table<digest::Report> {
  static constexpr std::string_view name = "Report";
  static constexpr auto fields = std::tuple{
      field("id", &digest::Report::id),
      field("date", &digest::Report::date),
      field("at", &digest::Report::at),
      field("headline", &digest::Report::headline),
      field("counts", &digest::Report::counts),
      field("sections", &digest::Report::sections),
      field("sources", &digest::Report::sources),
      field("view", &digest::Report::view),
      field("markdown", &digest::Report::markdown),
  };
};

template <>
struct Table<digest::DigestChatItem> {
  // Error texts say "expected struct Item", not the C++ name, so that is the name to search for
  // when tracing one.
  static constexpr std::string_view name = "Item";
  // In array form category is the fifth and last element; an array of four leaves it empty.
  static constexpr auto fields = std::tuple{
      field("conversationId", &digest::DigestChatItem::conversation_id),
      field("conversationTitle", &digest::DigestChatItem::conversation_title),
      field("line", &digest::DigestChatItem::line),
      field("importance", &digest::DigestChatItem::importance),
      field("category", &digest::DigestChatItem::category),
  };
};

template <>
struct Table<digest::AssignmentAlert> {
  // digest::Alert gives the same name, so "expected struct Alert" doesn't tell which record
  // failed; the line and column in the error do.
  static constexpr std::string_view name = "Alert";
  // The array form starts with kind and since, while that of digest::Alert starts with id and at,
  // so the shared name doesn't make the two interchangeable.
  static constexpr auto fields = std::tuple{
      field("kind", &digest::AssignmentAlert::kind),
      field("since", &digest::AssignmentAlert::since),
      field("sourceId", &digest::AssignmentAlert::source_id),
      field("title", &digest::AssignmentAlert::title),
      field("class", &digest::AssignmentAlert::class_name),
      field("subject", &digest::AssignmentAlert::subject),
      field("dueAt", &digest::AssignmentAlert::due_at),
      field("teamsStatus", &digest::AssignmentAlert::teams_status),
      field("markedDoneAt", &digest::AssignmentAlert::marked_done_at),
  };
};

template <>
struct Table<digest::Digest> {
  static constexpr std::string_view name = "Digest";
  // The compiler can't tell whether a key stands beside the right member: if from and to have one
  // type, swapping their member pointers still builds and silently exchanges the values.
  static constexpr auto fields = std::tuple{
      field("id", &digest::Digest::id),
      field("at", &digest::Digest::at),
      field("from", &digest::Digest::from),
      field("to", &digest::Digest::to),
      field("summary", &digest::Digest::summary),
      field("importance", &digest::Digest::importance),
      field("category", &digest::Digest::category),
      field("items", &digest::Digest::items),
      field("messages", &digest::Digest::messages),
      field("conversations", &digest::Digest::conversations),
      field("alert", &digest::Digest::alert),
  };
};

template <>
struct Table<digest::Alert> {
  static constexpr std::string_view name = "Alert";
  // An array of ten elements ends at excerpt and leaves expires_at and teams_url empty without an
  // error.
  static constexpr auto fields = std::tuple{
      field("id", &digest::Alert::id),
      field("at", &digest::Alert::at),
      field("conversationId", &digest::Alert::conversation_id),
      field("conversationTitle", &digest::Alert::conversation_title),
      field("author", &digest::Alert::author),
      field("kind", &digest::Alert::kind),
      field("headline", &digest::Alert::headline),
      field("why", &digest::Alert::why),
      field("action", &digest::Alert::action),
      field("excerpt", &digest::Alert::excerpt),
      field("expiresAt", &digest::Alert::expires_at),
      field("teamsUrl", &digest::Alert::teams_url),
  };
};

template <>
struct Table<digest::Chat> {
  static constexpr std::string_view name = "Chat";
  // The array [a, b] and an object with title b and id a give the same Chat; the writer produces
  // only the object, with id first.
  static constexpr auto fields = std::tuple{
      field("id", &digest::Chat::id),
      field("title", &digest::Chat::title),
  };
};

template <>
struct Table<digest::Ask> {
  static constexpr std::string_view name = "Ask";
  // An absent expiresAt is no error and leaves expires_at empty, so code that compares the time
  // has to handle that case.
  static constexpr auto fields = std::tuple{
      field("id", &digest::Ask::id),
      field("intent", &digest::Ask::intent),
      field("status", &digest::Ask::status),
      field("line", &digest::Ask::line),
      field("session", &digest::Ask::session),
      field("agent", &digest::Ask::agent),
      field("chat", &digest::Ask::chat),
      field("purpose", &digest::Ask::purpose),
      field("text", &digest::Ask::text),
      field("createdAt", &digest::Ask::created_at),
      field("expiresAt", &digest::Ask::expires_at),
  };
};

template <>
struct Table<digest::Material> {
  static constexpr std::string_view name = "Material";
  // Read as a FileKey, a Material in object form gives its first four fields and the other keys
  // are skipped. In array form it fails, because the fifth element lies beyond FileKey's last
  // field.
  static constexpr auto fields = std::tuple{
      field("team", &digest::Material::team),
      field("channel", &digest::Material::channel),
      field("folders", &digest::Material::folders),
      field("name", &digest::Material::name),
      field("ext", &digest::Material::ext),
      field("modified", &digest::Material::modified),
      field("modifiedAt", &digest::Material::modified_at),
      field("by", &digest::Material::by),
      field("why", &digest::Material::why),
      field("priority", &digest::Material::priority),
  };
};

template <>
struct Table<digest::Request> {
  static constexpr std::string_view name = "Request";
  // TestPrep has all four keys too, but its fourth place is status where this record has kind, so
  // only the object forms agree.
  static constexpr auto fields = std::tuple{
      field("subject", &digest::Request::subject),
      field("topic", &digest::Request::topic),
      field("testDate", &digest::Request::test_date),
      field("kind", &digest::Request::kind),
  };
};

template <>
struct Table<digest::Scanned> {
  static constexpr std::string_view name = "Scanned";
  // FileKey and Material have a "folders" key as well. Each table binds it to its own member, and
  // that member's type decides which kind of JSON value is accepted.
  static constexpr auto fields = std::tuple{
      field("folders", &digest::Scanned::folders),
      field("files", &digest::Scanned::files),
  };
};

template <>
struct Table<digest::Search> {
  static constexpr std::string_view name = "Search";
  // A reply holding only id and status reads without error and leaves the other fields empty. The
  // reader doesn't check that status fits materials or error; that is up to the caller.
  static constexpr auto fields = std::tuple{
      field("id", &digest::Search::id),
      field("status", &digest::Search::status),
      field("request", &digest::Search::request),
      field("teams", &digest::Search::teams),
      field("scanned", &digest::Search::scanned),
      field("summary", &digest::Search::summary),
      field("materials", &digest::Search::materials),
      field("shown", &digest::Search::shown),
      field("error", &digest::Search::error),
  };
};

template <>
struct Table<digest::Status> {
  static constexpr std::string_view name = "Status";
  // The "name" key fills the member Status::name and has nothing to do with the table's own name
  // constant above.
  static constexpr auto fields = std::tuple{
      field("id", &digest::Status::id),
      field("status", &digest::Status::status),
      field("name", &digest::Status::name),
      field("error", &digest::Status::error),
  };
};

template <>
struct Table<digest::Page> {
  static constexpr std::string_view name = "Page";
  // The poller's wait after a good reply is worked out from the ticks in this record. A misspelled
  // tick key here wouldn't fail the read but would leave that tick empty, and so change the wait.
  static constexpr auto fields = std::tuple{
      field("digests", &digest::Page::digests),
      field("lastTick", &digest::Page::last_tick),
      field("nextTick", &digest::Page::next_tick),
  };
};

template <>
struct Table<digest::UrgentFeed> {
  static constexpr std::string_view name = "UrgentFeed";
  // A reply with alerts but no withdrawn key is valid and leaves withdrawn empty.
  static constexpr auto fields = std::tuple{
      field("alerts", &digest::UrgentFeed::alerts),
      field("withdrawn", &digest::UrgentFeed::withdrawn),
  };
};

template <>
struct Table<digest::Feed> {
  static constexpr std::string_view name = "Feed";
  // The key is "panelUrl" with a small rl; "panelURL" would be skipped as unknown.
  static constexpr auto fields = std::tuple{
      field("asks", &digest::Feed::asks),
      field("active", &digest::Feed::active),
      field("panelUrl", &digest::Feed::panel_url),
  };
};

template <>
struct Table<digest::Saved> {
  static constexpr std::string_view name = "Saved";
  // These are the keys of digest.json, two of them with underscores unlike the other tables.
  // Renaming cursor, for example, would make an existing file load without an error but with an
  // empty cursor, since the old key is skipped. A field added at the end is harmless to old files:
  // it starts empty.
  static constexpr auto fields = std::tuple{
      field("cursor", &digest::Saved::cursor),
      field("recent", &digest::Saved::recent),
      field("report", &digest::Saved::report),
      field("report_etag", &digest::Saved::report_etag),
      field("report_shown", &digest::Saved::report_shown),
  };
};

// clang-format on

}  // namespace velka::json::engine

namespace velka::digest {
namespace engine = json::engine;
}  // namespace velka::digest
