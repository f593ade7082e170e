/*
 * Turns the raw bytes of an event stream into answer text, reasoning and tool calls, however the
 * network cuts them up. Bytes wait in pending_ until their character is complete, decoded text
 * waits in text_ until its line feed arrives, and each "data:" line is then parsed as one JSON
 * chunk. New text goes to the sink at once and is also kept, while tool calls are gathered piece
 * by piece and are whole only after the stream has ended. The caps bound what is stored, and cuts
 * fall between characters.
 */
#include "chat/chat_stream.h"

#include "base/utf.h"
#include "json/json.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The range the second byte of a sequence must fall in, by its lead byte;
// {0, 0} for a byte that leads nothing.
struct SecondRange {
  unsigned char low, high;
  size_t length;
};
// The narrowed ranges shut out what UTF-8 forbids: overlong forms after E0 and F0, surrogates
// after ED, and values above U+10FFFF after F4. C0 and C1 could only start overlong forms, so they
// lead nothing. ED must be tested before the general E1 to EF line, which would match it too.
SecondRange second_range(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {0x80, 0xBF, 2};
  if (lead == 0xE0) return {0xA0, 0xBF, 3};
  if (lead == 0xED) return {0x80, 0x9F, 3};
  if (lead >= 0xE1 && lead <= 0xEF) return {0x80, 0xBF, 3};
  if (lead == 0xF0) return {0x90, 0xBF, 4};
  if (lead >= 0xF1 && lead <= 0xF3) return {0x80, 0xBF, 4};
  if (lead == 0xF4) return {0x80, 0x8F, 4};
  return {0, 0, 0};
}

// Well-formed characters are copied; each maximal ill-formed part (a lead
// byte with the continuation bytes that fit it, or one stray byte) becomes
// one U+FFFD, as browsers' decoders do.
void append_decoded(std::string& out, std::string_view bytes) {
  if (is_valid_utf8(bytes)) {
    out.append(bytes);
    return;
  }
  size_t pos = 0;
  while (pos < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++pos;
      continue;
    }
    SecondRange range = second_range(lead);
    size_t len = 1;
    if (range.length > 0 && pos + 1 < bytes.size()) {
      auto second = static_cast<unsigned char>(bytes[pos + 1]);
      if (second >= range.low && second <= range.high) {
        len = 2;
        while (len < range.length && pos + len < bytes.size() &&
               is_continuation(static_cast<unsigned char>(bytes[pos + len])))
          ++len;
      }
    }
    // E2 82 41 stops at two of three bytes, so it gives one U+FFFD and the 41 is read next as "A".
    // A stray byte has length 0 against len 1 and never matches.
    if (len == range.length) {
      out.append(bytes.substr(pos, len));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    pos += len;
  }
}

std::string_view string_member(const json::Value* object, std::string_view key) {
  if (!object || !object->is_object()) return {};
  const json::Value* v = object->find(key);
  return v && v->is_string() ? std::string_view(v->as_string()) : std::string_view();
}

// The "index" of a tool-call fragment: a non-negative integer, else 0.
// Indexes past the cap come back as the cap itself.
size_t fragment_index(const json::Value& call) {
  const json::Value* index = call.find("index");
  if (!index || !index->is_number()) return 0;
  const json::NumberValue& n = index->as_number();
  // Compared before narrowing, so a huge index cannot wrap round to a small one; take_payload
  // drops calls at the cap.
  if (n.type == json::NumberValue::Type::Int) return n.i < 0 ? 0 : std::min<uint64_t>(n.i, kChatToolCallCap);
  if (n.type == json::NumberValue::Type::Uint) return kChatToolCallCap;
  return 0;
}

}  // namespace

// Counts the bytes at the end that may still grow into a character. Three are enough to look at,
// since the longest character has four. E2 82 gives 2, while E2 82 AC is complete and gives 0. An
// end that can no longer become valid also gives 0, so it is decoded at once instead of being held
// back.
size_t utf8_incomplete_tail(std::string_view bytes) {
  size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    auto lead = static_cast<unsigned char>(bytes[n - back]);
    if (is_continuation(lead)) continue;
    SecondRange range = second_range(lead);
    if (range.length <= back) return 0;  // complete, or not a lead byte at all
    if (back >= 2) {
      auto second = static_cast<unsigned char>(bytes[n - back + 1]);
      if (second < range.low || second > range.high) return 0;
    }
    return back;
  }
  return 0;
}

// Returns just the part that was added, as a view into out that holds only until out changes; a
// sink that keeps the text must copy it.
std::string_view append_capped(std::string& out, std::string_view text, size_t cap) {
  if (out.size() >= cap) return {};
  size_t room = cap - out.size();
  if (text.size() > room) {
    // With room for 2 bytes, "aé" (61 C3 A9) would be cut before A9; stepping back to C3 leaves
    // "a", and the odd byte of room stays unused.
    size_t cut = room;
    while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
    text = text.substr(0, cut);
  }
  size_t start = out.size();
  out.append(text);
  return std::string_view(out).substr(start);
}

void ChatStreamAssembler::feed(std::string_view bytes, const PieceSink& sink) {
  pending_.append(bytes);
  // An "é" split between two reads stays here as C3 until A9 arrives; decoding it early would give
  // two U+FFFD instead.
  size_t keep = utf8_incomplete_tail(pending_);
  append_decoded(text_, std::string_view(pending_).substr(0, pending_.size() - keep));
  pending_.erase(0, pending_.size() - keep);
  take_lines(sink);
}

void ChatStreamAssembler::take_lines(const PieceSink& sink) {
  size_t start = 0;
  for (;;) {
    // scanned_ is the length already searched in earlier calls, so a long line arriving in small
    // pieces is not searched from its start each time. It applies to the first line only and is
    // zeroed after it.
    size_t lf = text_.find('\n', std::max(start, scanned_));
    if (lf == std::string::npos) break;
    if (!skipping_) take_line(std::string_view(text_).substr(start, lf - start), sink);
    // This line feed ends the dropped line, so the next line is read as usual.
    skipping_ = false;
    start = lf + 1;
    scanned_ = 0;
  }
  text_.erase(0, start);
  scanned_ = text_.size();
  // A line that never ends must not grow without bound: it is dropped and
  // reading resumes after its line feed.
  if (text_.size() > kChatLineCap) {
    text_.clear();
    scanned_ = 0;
    skipping_ = true;
  }
}

void ChatStreamAssembler::take_line(std::string_view line, const PieceSink& sink) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // Other event-stream lines, such as "event:", comments and the blank lines between events, carry
  // nothing needed here.
  if (!line.starts_with("data:")) return;
  std::string_view payload = line.substr(5);
  // Leading white space only; the trailing end was cut above.
  std::string_view trimmed = ucd::trim_white_space(payload);
  // The trimmed view points into payload, so the difference is the number of leading white space
  // bytes: 1 for " [DONE]".
  payload = payload.substr(trimmed.data() - payload.data());
  take_payload(payload, sink);
}

void ChatStreamAssembler::take_payload(std::string_view payload, const PieceSink& sink) {
  // Set even for a payload that does not parse: stream_chat_reply takes data without an end marker
  // as an answer that broke off.
  saw_data_ = true;
  if (payload == "[DONE]") {
    finished_ = true;
    return;
  }
  auto parsed = json::parse(payload, {.max_depth = 32, .duplicates = json::Duplicates::LastWins});
  if (!parsed || !parsed->is_object()) return;
  const json::Value* choices = parsed->find("choices");
  if (!choices || !choices->is_array() || choices->as_array().empty()) return;
  const json::Value& first = choices->as_array().front();
  // A null reason, as chunks before the last usually carry, is no string and ends nothing. Reading
  // goes on afterwards because the same chunk may hold a last delta.
  if (const json::Value* reason = first.is_object() ? first.find("finish_reason") : nullptr;
      reason && reason->is_string())
    finished_ = true;
  const json::Value* delta = first.is_object() ? first.find("delta") : nullptr;
  if (!delta || !delta->is_object()) return;

  if (std::string_view reasoning = string_member(delta, "reasoning_content"); !reasoning.empty()) {
    // The sink gets only what was stored, so the text shown and the text kept agree; once the cap
    // is reached, nothing more is sent.
    std::string_view added = append_capped(reasoning_, reasoning, kChatAnswerCap);
    if (!added.empty()) sink({ChatStreamPiece::Reasoning, added});
  }
  if (std::string_view content = string_member(delta, "content"); !content.empty()) {
    std::string_view added = append_capped(answer_, content, kChatAnswerCap);
    if (!added.empty()) sink({ChatStreamPiece::Content, added});
  }
  const json::Value* calls = delta->find("tool_calls");
  if (!calls || !calls->is_array()) return;
  for (const json::Value& call : calls->as_array()) {
    if (!call.is_object()) continue;
    size_t index = fragment_index(call);
    if (index >= kChatToolCallCap) continue;
    // Fragments may come in any order of index; a first fragment with index 2 creates empty
    // entries 0 and 1. The reference below is taken after the resize, which may move the entries.
    if (calls_.size() <= index) calls_.resize(index + 1);
    ChatToolCall& entry = calls_[index];
    if (std::string_view id = string_member(&call, "id"); !id.empty()) {
      // An id or a name replaces the earlier one, since services may repeat it in each fragment,
      // whereas arguments arrive in slices and are joined: {"que and ry":"x"} make one object.
      entry.id.clear();
      append_capped(entry.id, id, kChatToolTextCap);
    }
    const json::Value* function = call.find("function");
    if (std::string_view name = string_member(function, "name"); !name.empty()) {
      entry.name.clear();
      append_capped(entry.name, name, kChatToolTextCap);
    }
    append_capped(entry.arguments, string_member(function, "arguments"), kChatToolTextCap);
  }
}

// Leaves out the empty entries that gaps in the indexes created, and calls whose name never came;
// the rest keep their index order.
std::vector<ChatToolCall> ChatStreamAssembler::tool_calls() const {
  std::vector<ChatToolCall> named;
  for (const ChatToolCall& call : calls_)
    if (!call.name.empty()) named.push_back(call);
  return named;
}

}  // namespace velka
