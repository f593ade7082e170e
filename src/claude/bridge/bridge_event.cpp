/*
 * Reads bridge events from JSON in two passes, because the fields to expect depend on a tag that
 * may come last. The first pass finds the tag and holds the raw text of every other value; the
 * second picks the variant by the tag's index and binds the held values to its fields. Each record
 * type describes itself once, in a fields_of overload, and that table serves both the object and
 * the array form. Held values are views into the input text, so the text must outlive the read.
 * The first error ends the read, and no partly filled event is returned.
 */
#include "claude/bridge/bridge_event.h"

#include <cmath>
#include <span>
#include <utility>

namespace velka {

namespace {

using json::Reader;
using json::Result;

// For errors found among held values, where no Reader is at hand to call error_here.
json::Error fail(std::string message) { return json::Error{std::move(message)}; }

// What a record's fields are read from: the members of an object (key and
// the raw text of the value, in document order) or the elements of an array.
struct Held {
  // When true, the keys in items are empty and only the position of an item counts.
  bool array = false;
  std::vector<std::pair<std::string, std::string_view>> items;
};

// One field of a record: its key, whether a missing member fails the read
// (otherwise the destination already holds the absent value or the default),
// and how its value is read into the destination.
struct Field {
  std::string_view key;
  bool required;
  void* dst;
  // Untyped so that fields of different types fit one table; dst must point to exactly the type
  // this function casts to. The helpers below pair the two from a typed reference.
  Result<void> (*read)(Reader&, void*);
};

// Reads a value with one Reader method and stores it in the T at dst. The destination is written
// only after a successful read.
template <typename T, Result<T> (Reader::*Fn)()>
Result<void> read_plain(Reader& r, void* dst) {
  auto v = (r.*Fn)();
  if (!v) return std::unexpected(v.error());
  *static_cast<T*>(dst) = std::move(*v);
  return {};
}

// Like read_plain, but reads through json::read_optional, and dst must point to a
// std::optional<T>, not to a T.
template <typename T, Result<T> (Reader::*Fn)()>
Result<void> read_nullable(Reader& r, void* dst) {
  auto v = json::read_optional(r, [](Reader& rr) { return (rr.*Fn)(); });
  if (!v) return std::unexpected(v.error());
  *static_cast<std::optional<T>*>(dst) = std::move(*v);
  return {};
}

// A plan-limit percentage beyond the range of a 32-bit float would become
// infinite, be saved as null and make the whole saved file unreadable at the
// next start; such a value is refused here instead.
Result<void> read_percent(Reader& r, void* dst) {
  auto v = r.read_f32();
  if (!v) return std::unexpected(v.error());
  if (!std::isfinite(*v)) return std::unexpected(r.error_here("percent beyond the range of a 32-bit float"));
  *static_cast<float*>(dst) = *v;
  return {};
}

// Required unless the caller says otherwise; a string that is not required stays as the record
// initialised it.
Field text(std::string_view key, std::string& dst, bool required = true) {
  return {key, required, &dst, &read_plain<std::string, &Reader::read_string>};
}
Field opt_text(std::string_view key, std::optional<std::string>& dst) {
  return {key, false, &dst, &read_nullable<std::string, &Reader::read_string>};
}
Field opt_u64(std::string_view key, std::optional<uint64_t>& dst) {
  return {key, false, &dst, &read_nullable<uint64_t, &Reader::read_u64>};
}
Field opt_f64(std::string_view key, std::optional<double>& dst) {
  return {key, false, &dst, &read_nullable<double, &Reader::read_f64>};
}
Field opt_f32(std::string_view key, std::optional<float>& dst) {
  return {key, false, &dst, &read_nullable<float, &Reader::read_f32>};
}
// A missing flag keeps the record's own initial value; where missing must be told from false,
// opt_bool is used.
Field boolean(std::string_view key, bool& dst) { return {key, false, &dst, &read_plain<bool, &Reader::read_bool>}; }
Field opt_bool(std::string_view key, std::optional<bool>& dst) {
  return {key, false, &dst, &read_nullable<bool, &Reader::read_bool>};
}

// Splits one record into its top-level values without interpreting them. The views in the result
// point into `raw`, so it must not outlive that text.
Result<Held> hold_record(std::string_view raw) {
  Reader r(raw);
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  Held held;
  if (*kind == json::Kind::Object) {
    if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
    for (;;) {
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      // An empty optional, as opposed to an error, marks the closing brace.
      if (!*key) break;
      auto value = r.skip_value_raw();
      if (!value) return std::unexpected(value.error());
      held.items.emplace_back(std::move(**key), *value);
    }
    return held;
  }
  if (*kind == json::Kind::Array) {
    held.array = true;
    if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
    for (;;) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      auto value = r.skip_value_raw();
      if (!value) return std::unexpected(value.error());
      held.items.emplace_back(std::string(), *value);
    }
    return held;
  }
  return std::unexpected(fail(std::string("expected an object or an array, found ") + json::kind_name(*kind)));
}

// Gives the value a Reader of its own over just its raw text, so fields can be bound in any order.
Result<void> read_field(const Field& f, std::string_view raw) {
  Reader r(raw);
  return f.read(r, f.dst);
}

// Matches held values to fields, by position for an array and by key for an object, then checks
// that nothing required is absent. Fields write straight into the record, so after an error it may
// be half filled and the caller must discard it.
Result<void> bind_fields(const Held& held, std::span<const Field> fields) {
  // Bit i is set once fields[i] has been given; a table may therefore have at most 32 fields.
  uint32_t seen = 0;  // no record has more than a handful of fields
  if (held.array) {
    // Extra array elements are refused, whereas unknown object members are skipped: an element has
    // no name to tell what it is. A shorter array is fine as long as the required fields are
    // covered.
    if (held.items.size() > fields.size()) return std::unexpected(fail("too many elements"));
    for (size_t i = 0; i < held.items.size(); ++i) {
      if (auto ok = read_field(fields[i], held.items[i].second); !ok) return ok;
      seen |= 1u << i;
    }
  } else {
    for (const auto& [key, raw] : held.items) {
      size_t i = 0;
      while (i < fields.size() && fields[i].key != key) ++i;
      if (i == fields.size()) continue;  // a member this record does not know
      // Comes after the unknown-member test, so only a repeated known member is an error; repeated
      // unknown ones pass.
      if (seen & (1u << i)) return std::unexpected(fail("member \"" + key + "\" given twice"));
      seen |= 1u << i;
      if (auto ok = read_field(fields[i], raw); !ok) return ok;
    }
  }
  // For a RateLimit given as {"kind":"k"}, seen is 1; bit 1 is clear and percent_used is required,
  // so the read fails naming that member.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !(seen & (1u << i)))
      return std::unexpected(fail("member \"" + std::string(fields[i].key) + "\" missing"));
  }
  return {};
}

// The order of the entries is the array form: ["k",40] sets kind to "k" and percent_used to 40 and
// leaves resets_at empty. Reordering a table changes what such arrays mean. This holds for every
// fields_of below.
std::vector<Field> fields_of(RateLimit& v) {
  return {
      text("kind", v.kind), {"percent_used", true, &v.percent_used, &read_percent}, opt_text("resets_at", v.resets_at)};
}
// Only the id must be given; {"id":"a"} leaves the other three strings empty.
std::vector<Field> fields_of(AgentSnap& v) {
  return {text("id", v.id), text("kind", v.kind, false), text("description", v.description, false),
          text("status", v.status, false)};
}
std::vector<Field> fields_of(Todo& v) {
  return {text("content", v.content), text("status", v.status), opt_text("active_form", v.active_form)};
}

// Reads one record from its raw text. The record is default-constructed first, which supplies the
// values of absent fields, and the Field pointers refer to this local, so binding must finish
// before it is returned. The fields_of overload for R has to be declared above this template,
// since argument-dependent lookup does not search the unnamed namespace.
template <typename R>
Result<R> read_record(std::string_view raw) {
  auto held = hold_record(raw);
  if (!held) return std::unexpected(held.error());
  R record;
  if (auto ok = bind_fields(*held, fields_of(record)); !ok) return std::unexpected(ok.error());
  return record;
}

// Appends each element of an array to the vector at dst. Elements go through read_record, so
// object and array forms may be mixed in one list. On an error the entries already read stay in
// the vector; the callers here drop it.
template <typename R>
Result<void> read_list(Reader& r, void* dst) {
  auto& out = *static_cast<std::vector<R>*>(dst);
  if (auto b = r.begin_array(); !b) return b;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    auto raw = r.skip_value_raw();
    if (!raw) return std::unexpected(raw.error());
    auto record = read_record<R>(*raw);
    if (!record) return std::unexpected(record.error());
    out.push_back(std::move(*record));
  }
}

// A required list must be present but may be empty: "[]" satisfies it.
template <typename R>
Field list(std::string_view key, std::vector<R>& dst, bool required) {
  return {key, required, &dst, &read_list<R>};
}

std::vector<Field> fields_of(BridgeEvent::SessionStart& v) {
  return {text("session_id", v.session_id), opt_text("cwd", v.cwd)};
}
std::vector<Field> fields_of(BridgeEvent::TurnStart& v) {
  return {text("session_id", v.session_id), opt_text("text", v.text)};
}
std::vector<Field> fields_of(BridgeEvent::TurnComplete& v) {
  return {text("session_id", v.session_id), opt_u64("duration_ms", v.duration_ms), opt_text("reason", v.reason),
          opt_f64("cost_usd", v.cost_usd)};
}
// A missing rate_limits leaves an empty list, the same as "[]", so the event does not tell the two
// apart.
std::vector<Field> fields_of(BridgeEvent::Usage& v) {
  return {text("session_id", v.session_id), opt_f32("context_percent", v.context_percent),
          opt_f64("cost_usd", v.cost_usd), list("rate_limits", v.rate_limits, false)};
}
std::vector<Field> fields_of(BridgeEvent::Tool& v) {
  return {text("session_id", v.session_id), text("tool", v.tool), opt_text("summary", v.summary),
          opt_text("agent_id", v.agent_id)};
}
// In array form background is the fifth field after the tag, so giving it means giving kind and
// description as well.
std::vector<Field> fields_of(BridgeEvent::AgentStart& v) {
  return {text("session_id", v.session_id), text("id", v.id), opt_text("kind", v.kind),
          opt_text("description", v.description), boolean("background", v.background)};
}
// Here the list is required, so leaving it out is an error and not an empty set of agents.
std::vector<Field> fields_of(BridgeEvent::Agents& v) {
  return {text("session_id", v.session_id), list("agents", v.agents, true)};
}
std::vector<Field> fields_of(BridgeEvent::ToolEnd& v) {
  return {text("session_id", v.session_id), opt_text("agent_id", v.agent_id)};
}
std::vector<Field> fields_of(BridgeEvent::Compact& v) {
  return {text("session_id", v.session_id), opt_text("agent_id", v.agent_id), boolean("done", v.done)};
}
std::vector<Field> fields_of(BridgeEvent::AgentLink& v) {
  return {text("session_id", v.session_id), text("id", v.id), text("agent_id", v.agent_id), opt_text("model", v.model)};
}
// ok stays empty when not given, so an outcome that was not reported differs from a reported
// false.
std::vector<Field> fields_of(BridgeEvent::AgentEnd& v) {
  return {text("session_id", v.session_id), text("id", v.id), opt_bool("ok", v.ok)};
}
std::vector<Field> fields_of(BridgeEvent::Todos& v) {
  return {text("session_id", v.session_id), list("todos", v.todos, true)};
}
std::vector<Field> fields_of(BridgeEvent::SessionEnd& v) { return {text("session_id", v.session_id)}; }

// Turns the run-time index into a compile-time alternative by trying I = 0, 1, 2 and so on. Index
// 4 passes four instantiations, then creates a Tool and binds its fields. The bounds test ends the
// recursion at the last alternative.
template <size_t I = 0>
Result<BridgeEvent> bind_variant(size_t index, const Held& held) {
  if constexpr (I < std::variant_size_v<BridgeEvent::Variant>) {
    if (index != I) return bind_variant<I + 1>(index, held);
    // Default-constructed in place, so fields that the document omits keep their initial values.
    BridgeEvent event{BridgeEvent::Variant(std::in_place_index<I>)};
    if (auto ok = bind_fields(held, fields_of(std::get<I>(event.value))); !ok) return std::unexpected(ok.error());
    return event;
  } else {
    return std::unexpected(fail("unknown variant"));
  }
}

// The tag's value: a string equal to one of the tags, byte for byte.
Result<size_t> read_tag(Reader& r) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  // Tested before reading, so a tag of the wrong kind gets an error that names "type".
  if (*kind != json::Kind::String) return std::unexpected(r.error_here("\"type\" is not a string"));
  auto tag = r.read_string();
  if (!tag) return std::unexpected(tag.error());
  // The position in the tag table is later used as the variant index, so the table and the variant
  // must keep the same order and length.
  for (size_t i = 0; i < std::size(kBridgeEventTags); ++i)
    if (kBridgeEventTags[i] == *tag) return i;
  return std::unexpected(r.error_here("unknown event type"));
}

}  // namespace

// Works for every alternative only because each has a session_id string; a new one needs it too.
// The reference points into this event and lasts no longer than the value it holds.
const std::string& BridgeEvent::session_id() const {
  return std::visit([](const auto& v) -> const std::string& { return v.session_id; }, value);
}

// The inverse of read_tag's lookup, relying on the same shared order.
std::string_view BridgeEvent::type_tag() const { return kBridgeEventTags[value.index()]; }

// Collects the tag and the raw values from either form, then leaves the binding to bind_variant.
// For example, ["tool","s1","Bash"] gives index 4 and two held items, which become session_id and
// tool; summary and agent_id stay empty.
Result<BridgeEvent> read_bridge_event(Reader& r) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  Held held;
  std::optional<size_t> tag;
  if (*kind == json::Kind::Object) {
    // The tag may come last, so every other member is held until the brace.
    if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
    for (;;) {
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) break;
      if (**key == "type") {
        // Checked here because the tag never enters held, where bind_fields looks for repeated
        // members.
        if (tag) return std::unexpected(r.error_here("\"type\" given twice"));
        auto t = read_tag(r);
        if (!t) return std::unexpected(t.error());
        tag = *t;
        continue;
      }
      auto value = r.skip_value_raw();
      if (!value) return std::unexpected(value.error());
      held.items.emplace_back(std::move(**key), *value);
    }
    if (!tag) return std::unexpected(r.error_here("no \"type\" member"));
  } else if (*kind == json::Kind::Array) {
    held.array = true;
    if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
    auto first = r.next_element();
    if (!first) return std::unexpected(first.error());
    if (!*first) return std::unexpected(r.error_here("empty array"));
    // In array form the tag must be the first element. It is not added to held, so item 0 lines up
    // with the first field of the variant.
    auto t = read_tag(r);
    if (!t) return std::unexpected(t.error());
    tag = *t;
    for (;;) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      auto value = r.skip_value_raw();
      if (!value) return std::unexpected(value.error());
      held.items.emplace_back(std::string(), *value);
    }
  } else {
    return std::unexpected(
        r.error_here(std::string("an event must be an object or an array, not ") + json::kind_name(*kind)));
  }
  // An error from here on concerns the fields: the outer object or array has already been read to
  // its end.
  return bind_variant(*tag, held);
}

Result<BridgeEvent> parse_bridge_event_body(std::string_view body) {
  Reader r(body);
  auto event = read_bridge_event(r);
  if (!event) return event;
  // read_bridge_event stops after one value, so a second value behind it is caught only here.
  if (auto end = r.expect_end(); !end) return std::unexpected(end.error());
  return event;
}

// Uses the same list reader as the Usage event, so saved limits and posted ones obey the same
// rules. One bad entry fails the whole list, and the entries read before it are dropped with the
// local vector.
Result<std::vector<RateLimit>> parse_rate_limit_list(std::string_view text) {
  Reader r(text);
  std::vector<RateLimit> out;
  if (auto ok = read_list<RateLimit>(r, &out); !ok) return std::unexpected(ok.error());
  if (auto end = r.expect_end(); !end) return std::unexpected(end.error());
  return out;
}

}  // namespace velka
