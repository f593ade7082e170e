#pragma once
// Reading and writing the digest records.
//
// Every record is read by one reader and written by one writer, both driven
// by the record's field table (record_tables.h). The rules they share:
// - a record is a JSON object (keys matched exactly, byte for byte; unknown
//   keys skipped with their value; a key given twice fails with
//   "duplicate field `key`"; absent keys take their empty value) or a JSON
//   array of its fields in declaration order (missing trailing fields empty,
//   an element beyond the last field fails with "trailing characters");
// - anything else where a record is due fails with
//   "invalid type: ..., expected struct Name"; null is none only for an
//   optional record;
// - kinds are strict: a text takes only a string, a number only a number
//   (never a string of digits), an integer no fraction, exponent, sign or
//   value out of its range, a boolean only true or false, a list only an
//   array ("expected a sequence");
// - an error anywhere fails the whole value: there are no partial results,
//   and every error carries the line and column where reading stopped.
//
// Writing is compact (no white space), every key in declaration order, an
// absent optional value as null, a 32-bit float in its shortest digits laid
// out by json::kFloatLayout (a value that is not finite is written null).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "digest/records.h"
#include "json/json.h"

namespace velka::digest {

// ---- The generic reader and writer (instantiated for every record) ----

// One record at the reader's position, in object or array form.
template <typename R>
json::Result<R> read_record(json::Reader& reader);
// A JSON array of records.
template <typename R>
json::Result<std::vector<R>> read_record_array(json::Reader& reader);
// null gives none, anything else is read as the record.
template <typename R>
json::Result<std::optional<R>> read_optional_record(json::Reader& reader);
// A whole text holding one record and nothing but white space around it.
template <typename R>
json::Result<R> read_record_document(std::string_view text);

// The record as one compact JSON object at the writer's position.
template <typename R>
void write_record(json::Writer& writer, const R& record);

// ---- The report ----

json::Result<Report> read_digest_report(json::Reader& reader);
json::Result<std::vector<ChatLine>> read_report_chat_line(json::Reader& reader);
json::Result<std::vector<Work>> deserialize_digest_work(json::Reader& reader);
json::Result<std::vector<Announcement>> read_report_announcements(json::Reader& reader);
json::Result<std::vector<TestPrep>> deserialize_test_prep(json::Reader& reader);

// ---- The report's view ----

json::Result<std::optional<View>> read_report_view(json::Reader& reader);
json::Result<std::vector<Stat>> read_report_stats(json::Reader& reader);
json::Result<std::vector<Group>> read_view_groups(json::Reader& reader);
json::Result<ViewItem> read_view_item(json::Reader& reader);
json::Result<std::optional<Due>> read_item_due(json::Reader& reader);
json::Result<std::optional<More>> read_group_more(json::Reader& reader);
json::Result<std::optional<FileKey>> read_file_key(json::Reader& reader);

// ---- Feed entries, urgent alerts, agent questions ----

json::Result<std::vector<Digest>> read_digest_entries(json::Reader& reader);
json::Result<std::vector<DigestChatItem>> read_digest_chat_items(json::Reader& reader);
json::Result<std::optional<AssignmentAlert>> read_assignment_alert(json::Reader& reader);
json::Result<std::vector<Alert>> read_urgent_alerts(json::Reader& reader);
json::Result<std::vector<Ask>> read_agent_asks(json::Reader& reader);
json::Result<Chat> deserialize_ask_chat(json::Reader& reader);

// ---- Materials searches and file fetches (whole reply bodies) ----

json::Result<Search> deserialize_materials_search(std::string_view body);
json::Result<std::vector<Material>> read_class_materials(json::Reader& reader);
json::Result<Status> deserialize_fetch_status(std::string_view body);

// ---- Whole reply bodies of the polled endpoints ----

json::Result<Page> read_digest_page(std::string_view body);
json::Result<UrgentFeed> read_urgent_feed(std::string_view body);
json::Result<Feed> read_agent_feed(std::string_view body);

// ---- The state file ----

// The whole text of digest.json.
json::Result<Saved> read_saved_digest(std::string_view text);
// Appends the compact written form of the state to out; it cannot fail.
void write_saved_digest_json(const Saved& saved, std::string& out);

// The pieces of that form, for callers that write them on their own: each
// writes its key (and the writer its comma) into the open object.
void write_report_work_list(json::Writer& writer, std::string_view key, const std::vector<Work>& list);
void write_view_items(json::Writer& writer, const std::vector<ViewItem>& items);
void write_points_value(json::Writer& writer, std::optional<float> points);
// One FileKey object at the writer's position; also the body of a file request.
void write_file_key_json(json::Writer& writer, const FileKey& key);

}  // namespace velka::digest
