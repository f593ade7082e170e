#pragma once
// The records of the Brimcott school-digest service and of the digest
// client's state file digest.json.
//
// Each record is a plain owned value. Its fields are declared in the order
// the service and the state file use: that order is the order of the array
// form, and the key order in which digest.json is written. How every field
// is read and written is described once, in the field tables of
// record_tables.h; this header only holds the values.
//
// Kinds, as held here:
//   std::string                     text ("" when absent)
//   std::optional<std::string>      optional text (null or absent: none)
//   uint32_t / uint8_t / int64_t    integers (0 when absent)
//   std::optional<uint32_t|uint8_t|uint64_t>  optional integers
//   std::optional<float>            optional 32-bit float (any JSON number)
//   bool                            true or false only
//   std::vector<T>                  a JSON array of T (empty when absent)
//   a record / std::optional<record>
//
// Texts that name files (FileKey::name, FileKey::folders, Material::name,
// Status::name) are kept exactly as the service sent them: they are data
// here, and only the code that saves a file turns one into a safe file name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velka::digest {

// ---- The daily report ----

// The report's six counters.
struct Counts {
  uint32_t due_today = 0;
  uint32_t due_tomorrow = 0;
  uint32_t overdue = 0;
  uint32_t new_assignments = 0;
  uint32_t announcements = 0;
  uint32_t important_chats = 0;
  bool operator==(const Counts&) const = default;
};

// One assignment of the report's sections.
struct Work {
  std::string source_id;
  std::string subject;
  std::string class_name;  // key "class"
  std::string title;
  std::string due_at;  // RFC 3339, as sent
  std::string status;
  std::optional<float> points;
  std::optional<uint32_t> est_minutes;
  bool operator==(const Work&) const = default;
};

// One message from a class channel.
struct Announcement {
  std::string team;
  std::string channel;
  std::string line;
  std::string importance;
  std::string author;
  bool operator==(const Announcement&) const = default;
};

// One important chat line of the report.
struct ChatLine {
  std::string conversation_title;
  std::string line;
  std::string importance;
  bool operator==(const ChatLine&) const = default;
};

// One upcoming test or quiz.
struct TestPrep {
  std::string subject;
  std::string topic;
  std::optional<std::string> test_date;  // its first 10 characters are "%Y-%m-%d"
  std::string status;
  std::optional<std::string> search_id;  // a materials search already made for it
  std::optional<std::string> kind;       // "quiz" in any case marks a quiz
  bool operator==(const TestPrep&) const = default;
};

struct Sections {
  std::vector<Work> due_today;
  std::vector<Work> due_tomorrow;
  std::vector<Work> overdue;
  std::vector<Work> new_assignments;
  std::vector<Announcement> announcements;
  std::vector<ChatLine> chats;
  std::vector<TestPrep> test_prep;
  bool operator==(const Sections&) const = default;
};

// When the service last read its two sources (RFC 3339 texts).
struct Sources {
  std::optional<std::string> assignments_at;
  std::optional<std::string> channels_at;
  bool operator==(const Sources&) const = default;
};

// ---- The report's structured view ----

// One figure of the view.
struct Stat {
  std::string key;
  std::string label;
  int64_t value = 0;
  std::string tone;
  bool operator==(const Stat&) const = default;
};

// The due information of a view row.
struct Due {
  std::string at;
  std::string label;
  std::string relative;  // "today" is tested, exactly
  bool overdue = false;
  bool operator==(const Due&) const = default;
};

// Where a class file lies on the service; also the body of a file request.
struct FileKey {
  std::string team;
  std::string channel;
  std::vector<std::string> folders;
  std::string name;
  bool operator==(const FileKey&) const = default;
};

// One row of a view group: an assignment, a material or a message.
struct ViewItem {
  std::string kind;
  std::string title;
  std::string subject;
  std::string code;
  std::optional<Due> due;
  std::optional<uint32_t> minutes;
  std::optional<float> points;
  std::string status;
  std::optional<std::string> note;
  std::optional<uint8_t> priority;
  std::string from;
  std::optional<std::string> who;
  std::string text;
  std::optional<std::string> ext;
  std::optional<std::string> modified;
  std::optional<FileKey> file;
  std::optional<std::string> modified_at;
  bool operator==(const ViewItem&) const = default;
};

// The folded remainder of a group.
struct More {
  uint32_t count = 0;
  std::string line;
  std::vector<ViewItem> items;
  bool operator==(const More&) const = default;
};

struct Group {
  std::string id;
  std::string title;
  std::string tone;
  std::vector<ViewItem> items;
  std::optional<More> more;
  std::optional<std::string> note;
  std::optional<std::string> date;  // "%Y-%m-%d" when it reads as a day
  std::optional<std::string> code;
  bool operator==(const Group&) const = default;
};

struct View {
  std::string title;
  std::string headline;
  std::optional<std::string> subhead;
  std::string tone;
  std::vector<Stat> stats;
  std::vector<Group> groups;
  std::optional<std::string> empty;
  bool operator==(const View&) const = default;
};

// The daily report, from "/api/report/latest" or from digest.json.
struct Report {
  std::string id;
  std::string date;  // "%Y-%m-%d"
  std::string at;    // RFC 3339
  std::string headline;
  Counts counts;
  Sections sections;
  Sources sources;
  std::optional<View> view;
  std::string markdown;
  bool operator==(const Report&) const = default;
};

// ---- Feed entries ----

// One chat line behind a feed entry.
struct DigestChatItem {
  std::optional<std::string> conversation_id;
  std::string conversation_title;
  std::string line;
  std::string importance;
  std::string category;
  bool operator==(const DigestChatItem&) const = default;
};

// The assignment (or WeChat login) alert a feed entry may carry.
struct AssignmentAlert {
  std::string kind;
  std::optional<std::string> since;
  std::string source_id;
  std::string title;
  std::string class_name;  // key "class"
  std::string subject;
  std::optional<std::string> due_at;
  std::string teams_status;
  std::optional<std::string> marked_done_at;
  bool operator==(const AssignmentAlert&) const = default;
};

// One entry of the feed of important messages.
struct Digest {
  std::string id;
  std::string at;
  std::string from;
  std::string to;
  std::string summary;
  std::string importance;
  std::string category;
  std::vector<DigestChatItem> items;
  uint32_t messages = 0;
  uint32_t conversations = 0;
  std::optional<AssignmentAlert> alert;
  bool operator==(const Digest&) const = default;
};

// ---- Urgent alerts ----

struct Alert {
  std::string id;
  std::string at;
  std::string conversation_id;
  std::string conversation_title;
  std::string author;
  std::string kind;
  std::string headline;
  std::string why;
  std::string action;
  std::string excerpt;
  std::string expires_at;
  std::string teams_url;
  bool operator==(const Alert&) const = default;
};

// ---- Agent questions ----

struct Chat {
  std::string id;
  std::string title;
  bool operator==(const Chat&) const = default;
};

struct Ask {
  std::string id;
  std::string intent;
  std::string status;
  std::string line;
  std::string session;
  std::string agent;
  Chat chat;  // not optional: null fails, absent is an empty Chat
  std::string purpose;
  std::optional<std::string> text;
  std::string created_at;
  std::string expires_at;
  bool operator==(const Ask&) const = default;
};

// ---- Class materials and file fetches ----

struct Material {
  std::string team;
  std::string channel;
  std::vector<std::string> folders;
  std::string name;
  std::string ext;
  std::string modified;
  std::optional<std::string> modified_at;
  std::string by;
  std::string why;
  uint8_t priority = 0;
  bool operator==(const Material&) const = default;
};

// What a search was asked for.
struct Request {
  std::string subject;
  std::string topic;
  std::optional<std::string> test_date;
  std::optional<std::string> kind;  // "quiz" or "test"
  bool operator==(const Request&) const = default;
};

struct Scanned {
  uint32_t folders = 0;
  uint32_t files = 0;
  bool operator==(const Scanned&) const = default;
};

// One class-materials search job, the body of "/api/materials".
struct Search {
  std::string id;
  std::string status;  // "running", "done", anything else failed
  Request request;
  std::vector<std::string> teams;
  Scanned scanned;
  std::optional<std::string> summary;
  std::vector<Material> materials;
  std::optional<uint64_t> shown;
  std::optional<std::string> error;
  bool operator==(const Search&) const = default;
};

// The state of one file fetch, the body of "/api/materials/file".
struct Status {
  std::string id;
  std::string status;  // "running", "downloaded", "done", anything else failed
  std::string name;
  std::optional<std::string> error;
  bool operator==(const Status&) const = default;
};

// ---- The state file ----

// ---- Replies of the polled endpoints ----

// One page of the digest feed.
struct Page {
  std::vector<Digest> digests;
  std::optional<std::string> last_tick;  // RFC 3339
  std::optional<std::string> next_tick;  // RFC 3339
  bool operator==(const Page&) const = default;
};

// The urgent-alert endpoint's answer.
struct UrgentFeed {
  std::vector<Alert> alerts;
  std::vector<std::string> withdrawn;  // ids the service has taken back
  bool operator==(const UrgentFeed&) const = default;
};

// The agent-ask endpoint's answer.
struct Feed {
  std::vector<Ask> asks;    // waiting for the user
  std::vector<Ask> active;  // being worked on
  std::string panel_url;
  bool operator==(const Feed&) const = default;
};

// What the digest client keeps in digest.json between runs.
struct Saved {
  std::optional<std::string> cursor;
  std::vector<Digest> recent;
  std::optional<Report> report;
  std::optional<std::string> report_etag;
  std::optional<std::string> report_shown;
  bool operator==(const Saved&) const = default;
};

}  // namespace velka::digest
