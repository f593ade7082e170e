#pragma once
// The field tables of the digest records: each record's name (as reading
// errors give it) and its fields in declaration order, which is the order of
// the array form and the key order of the written form. A new record is a
// struct in records.h, a table here and a line in the instantiation list of
// record_io.cpp.

#include "digest/record_engine.h"
#include "digest/records.h"

namespace velka::digest {
namespace engine {

// One field a line, in declaration order, so a table reads as one.
// clang-format off

template <>
struct Table<Counts> {
  static constexpr std::string_view name = "Counts";
  static constexpr auto fields = std::tuple{
      field("dueToday", &Counts::due_today),
      field("dueTomorrow", &Counts::due_tomorrow),
      field("overdue", &Counts::overdue),
      field("newAssignments", &Counts::new_assignments),
      field("announcements", &Counts::announcements),
      field("importantChats", &Counts::important_chats),
  };
};

template <>
struct Table<Work> {
  static constexpr std::string_view name = "Work";
  static constexpr auto fields = std::tuple{
      field("sourceId", &Work::source_id),
      field("subject", &Work::subject),
      field("class", &Work::class_name),
      field("title", &Work::title),
      field("dueAt", &Work::due_at),
      field("status", &Work::status),
      field("points", &Work::points),
      field("estMinutes", &Work::est_minutes),
  };
};

template <>
struct Table<Announcement> {
  static constexpr std::string_view name = "Announcement";
  static constexpr auto fields = std::tuple{
      field("team", &Announcement::team),
      field("channel", &Announcement::channel),
      field("line", &Announcement::line),
      field("importance", &Announcement::importance),
      field("author", &Announcement::author),
  };
};

template <>
struct Table<ChatLine> {
  static constexpr std::string_view name = "ChatLine";
  static constexpr auto fields = std::tuple{
      field("conversationTitle", &ChatLine::conversation_title),
      field("line", &ChatLine::line),
      field("importance", &ChatLine::importance),
  };
};

template <>
struct Table<TestPrep> {
  static constexpr std::string_view name = "TestPrep";
  static constexpr auto fields = std::tuple{
      field("subject", &TestPrep::subject),
      field("topic", &TestPrep::topic),
      field("testDate", &TestPrep::test_date),
      field("status", &TestPrep::status),
      field("searchId", &TestPrep::search_id),
      field("kind", &TestPrep::kind),
  };
};

template <>
struct Table<Sections> {
  static constexpr std::string_view name = "Sections";
  static constexpr auto fields = std::tuple{
      field("dueToday", &Sections::due_today),
      field("dueTomorrow", &Sections::due_tomorrow),
      field("overdue", &Sections::overdue),
      field("newAssignments", &Sections::new_assignments),
      field("announcements", &Sections::announcements),
      field("chats", &Sections::chats),
      field("testPrep", &Sections::test_prep),
  };
};

template <>
struct Table<Sources> {
  static constexpr std::string_view name = "Sources";
  static constexpr auto fields = std::tuple{
      field("assignmentsAt", &Sources::assignments_at),
      field("channelsAt", &Sources::channels_at),
  };
};

template <>
struct Table<Stat> {
  static constexpr std::string_view name = "Stat";
  static constexpr auto fields = std::tuple{
      field("key", &Stat::key),
      field("label", &Stat::label),
      field("value", &Stat::value),
      field("tone", &Stat::tone),
  };
};

template <>
struct Table<Due> {
  static constexpr std::string_view name = "Due";
  static constexpr auto fields = std::tuple{
      field("at", &Due::at),
      field("label", &Due::label),
      field("relative", &Due::relative),
      field("overdue", &Due::overdue),
  };
};

template <>
struct Table<FileKey> {
  static constexpr std::string_view name = "FileKey";
  static constexpr auto fields = std::tuple{
      field("team", &FileKey::team),
      field("channel", &FileKey::channel),
      field("folders", &FileKey::folders),
      field("name", &FileKey::name),
  };
};

template <>
struct Table<ViewItem> {
  static constexpr std::string_view name = "ViewItem";
  static constexpr auto fields = std::tuple{
      field("kind", &ViewItem::kind),
      field("title", &ViewItem::title),
      field("subject", &ViewItem::subject),
      field("code", &ViewItem::code),
      field("due", &ViewItem::due),
      field("minutes", &ViewItem::minutes),
      field("points", &ViewItem::points),
      field("status", &ViewItem::status),
      field("note", &ViewItem::note),
      field("priority", &ViewItem::priority),
      field("from", &ViewItem::from),
      field("who", &ViewItem::who),
      field("text", &ViewItem::text),
      field("ext", &ViewItem::ext),
      field("modified", &ViewItem::modified),
      field("file", &ViewItem::file),
      field("modifiedAt", &ViewItem::modified_at),
  };
};

template <>
struct Table<More> {
  static constexpr std::string_view name = "More";
  static constexpr auto fields = std::tuple{
      field("count", &More::count),
      field("line", &More::line),
      field("items", &More::items),
  };
};

template <>
struct Table<Group> {
  static constexpr std::string_view name = "Group";
  static constexpr auto fields = std::tuple{
      field("id", &Group::id),
      field("title", &Group::title),
      field("tone", &Group::tone),
      field("items", &Group::items),
      field("more", &Group::more),
      field("note", &Group::note),
      field("date", &Group::date),
      field("code", &Group::code),
  };
};

template <>
struct Table<View> {
  static constexpr std::string_view name = "View";
  static constexpr auto fields = std::tuple{
      field("title", &View::title),
      field("headline", &View::headline),
      field("subhead", &View::subhead),
      field("tone", &View::tone),
      field("stats", &View::stats),
      field("groups", &View::groups),
      field("empty", &View::empty),
  };
};

template <>
struct Table<Report> {
  static constexpr std::string_view name = "Report";
  static constexpr auto fields = std::tuple{
      field("id", &Report::id),
      field("date", &Report::date),
      field("at", &Report::at),
      field("headline", &Report::headline),
      field("counts", &Report::counts),
      field("sections", &Report::sections),
      field("sources", &Report::sources),
      field("view", &Report::view),
      field("markdown", &Report::markdown),
  };
};

template <>
struct Table<DigestChatItem> {
  static constexpr std::string_view name = "Item";
  static constexpr auto fields = std::tuple{
      field("conversationId", &DigestChatItem::conversation_id),
      field("conversationTitle", &DigestChatItem::conversation_title),
      field("line", &DigestChatItem::line),
      field("importance", &DigestChatItem::importance),
      field("category", &DigestChatItem::category),
  };
};

template <>
struct Table<AssignmentAlert> {
  static constexpr std::string_view name = "Alert";
  static constexpr auto fields = std::tuple{
      field("kind", &AssignmentAlert::kind),
      field("since", &AssignmentAlert::since),
      field("sourceId", &AssignmentAlert::source_id),
      field("title", &AssignmentAlert::title),
      field("class", &AssignmentAlert::class_name),
      field("subject", &AssignmentAlert::subject),
      field("dueAt", &AssignmentAlert::due_at),
      field("teamsStatus", &AssignmentAlert::teams_status),
      field("markedDoneAt", &AssignmentAlert::marked_done_at),
  };
};

template <>
struct Table<Digest> {
  static constexpr std::string_view name = "Digest";
  static constexpr auto fields = std::tuple{
      field("id", &Digest::id),
      field("at", &Digest::at),
      field("from", &Digest::from),
      field("to", &Digest::to),
      field("summary", &Digest::summary),
      field("importance", &Digest::importance),
      field("category", &Digest::category),
      field("items", &Digest::items),
      field("messages", &Digest::messages),
      field("conversations", &Digest::conversations),
      field("alert", &Digest::alert),
  };
};

template <>
struct Table<Alert> {
  static constexpr std::string_view name = "Alert";
  static constexpr auto fields = std::tuple{
      field("id", &Alert::id),
      field("at", &Alert::at),
      field("conversationId", &Alert::conversation_id),
      field("conversationTitle", &Alert::conversation_title),
      field("author", &Alert::author),
      field("kind", &Alert::kind),
      field("headline", &Alert::headline),
      field("why", &Alert::why),
      field("action", &Alert::action),
      field("excerpt", &Alert::excerpt),
      field("expiresAt", &Alert::expires_at),
      field("teamsUrl", &Alert::teams_url),
  };
};

template <>
struct Table<Chat> {
  static constexpr std::string_view name = "Chat";
  static constexpr auto fields = std::tuple{
      field("id", &Chat::id),
      field("title", &Chat::title),
  };
};

template <>
struct Table<Ask> {
  static constexpr std::string_view name = "Ask";
  static constexpr auto fields = std::tuple{
      field("id", &Ask::id),
      field("intent", &Ask::intent),
      field("status", &Ask::status),
      field("line", &Ask::line),
      field("session", &Ask::session),
      field("agent", &Ask::agent),
      field("chat", &Ask::chat),
      field("purpose", &Ask::purpose),
      field("text", &Ask::text),
      field("createdAt", &Ask::created_at),
      field("expiresAt", &Ask::expires_at),
  };
};

template <>
struct Table<Material> {
  static constexpr std::string_view name = "Material";
  static constexpr auto fields = std::tuple{
      field("team", &Material::team),
      field("channel", &Material::channel),
      field("folders", &Material::folders),
      field("name", &Material::name),
      field("ext", &Material::ext),
      field("modified", &Material::modified),
      field("modifiedAt", &Material::modified_at),
      field("by", &Material::by),
      field("why", &Material::why),
      field("priority", &Material::priority),
  };
};

template <>
struct Table<Request> {
  static constexpr std::string_view name = "Request";
  static constexpr auto fields = std::tuple{
      field("subject", &Request::subject),
      field("topic", &Request::topic),
      field("testDate", &Request::test_date),
      field("kind", &Request::kind),
  };
};

template <>
struct Table<Scanned> {
  static constexpr std::string_view name = "Scanned";
  static constexpr auto fields = std::tuple{
      field("folders", &Scanned::folders),
      field("files", &Scanned::files),
  };
};

template <>
struct Table<Search> {
  static constexpr std::string_view name = "Search";
  static constexpr auto fields = std::tuple{
      field("id", &Search::id),
      field("status", &Search::status),
      field("request", &Search::request),
      field("teams", &Search::teams),
      field("scanned", &Search::scanned),
      field("summary", &Search::summary),
      field("materials", &Search::materials),
      field("shown", &Search::shown),
      field("error", &Search::error),
  };
};

template <>
struct Table<Status> {
  static constexpr std::string_view name = "Status";
  static constexpr auto fields = std::tuple{
      field("id", &Status::id),
      field("status", &Status::status),
      field("name", &Status::name),
      field("error", &Status::error),
  };
};

template <>
struct Table<Page> {
  static constexpr std::string_view name = "Page";
  static constexpr auto fields = std::tuple{
      field("digests", &Page::digests),
      field("lastTick", &Page::last_tick),
      field("nextTick", &Page::next_tick),
  };
};

template <>
struct Table<UrgentFeed> {
  static constexpr std::string_view name = "UrgentFeed";
  static constexpr auto fields = std::tuple{
      field("alerts", &UrgentFeed::alerts),
      field("withdrawn", &UrgentFeed::withdrawn),
  };
};

template <>
struct Table<Feed> {
  static constexpr std::string_view name = "Feed";
  static constexpr auto fields = std::tuple{
      field("asks", &Feed::asks),
      field("active", &Feed::active),
      field("panelUrl", &Feed::panel_url),
  };
};

template <>
struct Table<Saved> {
  static constexpr std::string_view name = "Saved";
  static constexpr auto fields = std::tuple{
      field("cursor", &Saved::cursor),
      field("recent", &Saved::recent),
      field("report", &Saved::report),
      field("report_etag", &Saved::report_etag),
      field("report_shown", &Saved::report_shown),
  };
};

// clang-format on

}  // namespace engine
}  // namespace velka::digest
