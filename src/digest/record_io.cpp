/*
 * Turns digest JSON into records and records back into JSON. The generic templates hand the work
 * to json::engine, which follows the field tables, and the macro list instantiates them for each
 * record named there. The named functions only pick a record type and a shape: one record, a list,
 * an optional record or a whole text. A reading error is passed up unchanged. No state is kept
 * here: the position lives in the caller's Reader or Writer, so the pieces of a text have to be
 * read in the order they stand in it.
 */
#include "digest/record_io.h"

#include "digest/record_tables.h"

namespace velka::digest {

// ---- The generic entry points ----

template <typename R>
json::Result<R> read_record(json::Reader& reader) {
  // The braces give members without a default of their own a zero value, so a number whose key is
  // absent reads as 0 and not as garbage.
  R out{};
  // Fields read before the error may already be in out; returning only the error keeps a
  // half-filled record from the caller.
  if (auto r = engine::read_into(reader, out); !r) return std::unexpected(r.error());
  return out;
}

template <typename R>
json::Result<std::vector<R>> read_record_array(json::Reader& reader) {
  // An empty array gives an empty vector, but null is an error here, as only optional records
  // accept it.
  std::vector<R> out;
  if (auto r = engine::read_into(reader, out); !r) return std::unexpected(r.error());
  return out;
}

template <typename R>
json::Result<std::optional<R>> read_optional_record(json::Reader& reader) {
  std::optional<R> out;
  if (auto r = engine::read_into(reader, out); !r) return std::unexpected(r.error());
  return out;
}

template <typename R>
json::Result<R> read_record_document(std::string_view text) {
  json::Reader reader(text);
  auto out = read_record<R>(reader);
  if (!out) return out;
  // Reading stops after the record's closing bracket, so without this check a text such as {} x
  // would pass as an empty record.
  if (auto end = reader.expect_end(); !end) return std::unexpected(end.error());
  return out;
}

template <typename R>
void write_record(json::Writer& writer, const R& record) {
  engine::write_value(writer, record);
}

// The template bodies stand only in this file, so other files can link only to what is
// instantiated here. A record left out of the list still compiles where it is used and then fails
// at link time.
#define VELKA_DIGEST_RECORD(R)                                                    \
  template json::Result<R> read_record<R>(json::Reader&);                         \
  template json::Result<std::vector<R>> read_record_array<R>(json::Reader&);      \
  template json::Result<std::optional<R>> read_optional_record<R>(json::Reader&); \
  template json::Result<R> read_record_document<R>(std::string_view);             \
  template void write_record<R>(json::Writer&, const R&);

VELKA_DIGEST_RECORD(Counts)
VELKA_DIGEST_RECORD(Work)
VELKA_DIGEST_RECORD(Announcement)
VELKA_DIGEST_RECORD(ChatLine)
VELKA_DIGEST_RECORD(TestPrep)
VELKA_DIGEST_RECORD(Sections)
VELKA_DIGEST_RECORD(Sources)
VELKA_DIGEST_RECORD(Stat)
VELKA_DIGEST_RECORD(Due)
VELKA_DIGEST_RECORD(FileKey)
VELKA_DIGEST_RECORD(ViewItem)
VELKA_DIGEST_RECORD(More)
VELKA_DIGEST_RECORD(Group)
VELKA_DIGEST_RECORD(View)
VELKA_DIGEST_RECORD(Report)
VELKA_DIGEST_RECORD(DigestChatItem)
VELKA_DIGEST_RECORD(AssignmentAlert)
VELKA_DIGEST_RECORD(Digest)
VELKA_DIGEST_RECORD(Alert)
VELKA_DIGEST_RECORD(Chat)
VELKA_DIGEST_RECORD(Ask)
VELKA_DIGEST_RECORD(Material)
VELKA_DIGEST_RECORD(Request)
VELKA_DIGEST_RECORD(Scanned)
VELKA_DIGEST_RECORD(Search)
VELKA_DIGEST_RECORD(Status)
VELKA_DIGEST_RECORD(Saved)
VELKA_DIGEST_RECORD(Page)
VELKA_DIGEST_RECORD(UrgentFeed)
VELKA_DIGEST_RECORD(Feed)
#undef VELKA_DIGEST_RECORD

// ---- The named readers ----

json::Result<Report> read_digest_report(json::Reader& r) { return read_record<Report>(r); }
// The readers that take a Reader start at its present position and don't check what follows the
// value; that is left to the caller.
json::Result<std::vector<ChatLine>> read_report_chat_line(json::Reader& r) { return read_record_array<ChatLine>(r); }
json::Result<std::vector<Work>> deserialize_digest_work(json::Reader& r) { return read_record_array<Work>(r); }
json::Result<std::vector<Announcement>> read_report_announcements(json::Reader& r) {
  return read_record_array<Announcement>(r);
}
json::Result<std::vector<TestPrep>> deserialize_test_prep(json::Reader& r) { return read_record_array<TestPrep>(r); }

// The optional shape lets a report carry null for its view; a plain record reader would fail on
// it.
json::Result<std::optional<View>> read_report_view(json::Reader& r) { return read_optional_record<View>(r); }
json::Result<std::vector<Stat>> read_report_stats(json::Reader& r) { return read_record_array<Stat>(r); }
json::Result<std::vector<Group>> read_view_groups(json::Reader& r) { return read_record_array<Group>(r); }
// Here null is an error, unlike in the optional readers around it.
json::Result<ViewItem> read_view_item(json::Reader& r) { return read_record<ViewItem>(r); }
json::Result<std::optional<Due>> read_item_due(json::Reader& r) { return read_optional_record<Due>(r); }
json::Result<std::optional<More>> read_group_more(json::Reader& r) { return read_optional_record<More>(r); }
json::Result<std::optional<FileKey>> read_file_key(json::Reader& r) { return read_optional_record<FileKey>(r); }

json::Result<std::vector<Digest>> read_digest_entries(json::Reader& r) { return read_record_array<Digest>(r); }
json::Result<std::vector<DigestChatItem>> read_digest_chat_items(json::Reader& r) {
  return read_record_array<DigestChatItem>(r);
}
json::Result<std::optional<AssignmentAlert>> read_assignment_alert(json::Reader& r) {
  return read_optional_record<AssignmentAlert>(r);
}
json::Result<std::vector<Alert>> read_urgent_alerts(json::Reader& r) { return read_record_array<Alert>(r); }
json::Result<std::vector<Ask>> read_agent_asks(json::Reader& r) { return read_record_array<Ask>(r); }
json::Result<Chat> deserialize_ask_chat(json::Reader& r) { return read_record<Chat>(r); }

json::Result<Search> deserialize_materials_search(std::string_view body) { return read_record_document<Search>(body); }
json::Result<std::vector<Material>> read_class_materials(json::Reader& r) { return read_record_array<Material>(r); }
json::Result<Status> deserialize_fetch_status(std::string_view body) { return read_record_document<Status>(body); }

// The text must be complete: a digest.json cut off before its last brace gives an error and no
// part of the state.
json::Result<Saved> read_saved_digest(std::string_view text) { return read_record_document<Saved>(text); }

// A top-level array is taken as the record's array form, so its first element has to be the
// digests value, not the first entry.
json::Result<Page> read_digest_page(std::string_view body) { return read_record_document<Page>(body); }
json::Result<UrgentFeed> read_urgent_feed(std::string_view body) { return read_record_document<UrgentFeed>(body); }
json::Result<Feed> read_agent_feed(std::string_view body) { return read_record_document<Feed>(body); }

// ---- The writers ----

void write_saved_digest_json(const Saved& saved, std::string& out) {
  // The text is built in a writer of its own and then appended, so what out already holds stays in
  // front of it; a caller wanting only the state passes an empty string.
  json::Writer writer;
  write_record(writer, saved);
  out += writer.text();
}

void write_report_work_list(json::Writer& writer, std::string_view key, const std::vector<Work>& list) {
  // The key is written for an empty list too, so the member is present in either case.
  writer.key(key);
  engine::write_value(writer, list);
}

void write_view_items(json::Writer& writer, const std::vector<ViewItem>& items) {
  // This literal has to equal the "items" key in the Group and More tables, which it doesn't read.
  writer.key("items");
  engine::write_value(writer, items);
}

void write_points_value(json::Writer& writer, std::optional<float> points) {
  // With no points the member is still written, as "points":null; with 0.1f it is "points":0.1.
  writer.key("points");
  engine::write_value(writer, points);
}

// No key is written, so inside an open object the caller writes one first.
void write_file_key_json(json::Writer& writer, const FileKey& key) { write_record(writer, key); }

}  // namespace velka::digest
