/*
 * Composes the error sentence from a status and a parsed body, and finds the quoted part in such a
 * sentence again. Composing and finding share the two constants below, so a change of wording must
 * go through them or quotes stop being recognised. The service's text is quoted only after it
 * passes a check for readable words.
 */
#include "chat/model_error.h"

#include <algorithm>
#include <unordered_map>

#include "base/utf.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

constexpr std::string_view kOpening = "The model answered with an error (";
constexpr std::string_view kQuote = ": ";

const std::string* string_at(const json::Value* v) { return v && v->is_string() ? &v->as_string() : nullptr; }

const json::Value* member(const json::Value* v, std::string_view key) {
  return v && v->is_object() ? v->find(key) : nullptr;
}

std::string first_chars(std::string_view text, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < text.size(); ++i) next_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

}  // namespace

// Letters are ASCII ones and every other script's characters alike (a
// Chinese message has no spaces to count words by).
bool service_message_reads_as_words(std::string_view message) {
  message = ucd::trim_white_space(message);
  if (message.empty() || message.front() == '<') return false;
  const std::string lower = ucd::to_lower(message);
  if (lower.find("<html") != std::string::npos || lower.find("<!doctype") != std::string::npos) return false;
  std::unordered_map<char32_t, size_t> seen;
  size_t marks = 0, letters = 0, most = 0;
  for (size_t pos = 0; pos < message.size();) {
    const char32_t c = next_code_point(message, pos);
    if (ucd::is_white_space(c)) continue;
    // White space was skipped above, so line feeds and tabs do not reach this test; another
    // control character or a U+FFFD rejects the whole message.
    if (c < 0x20 || c == 0x7F || c == 0xFFFD) return false;
    ++marks;
    const char32_t folded = c < 0x80 ? (c | 0x20) : c;
    if (c >= 0x80 || (folded >= 'a' && folded <= 'z')) {
      ++letters;
      most = std::max(most, ++seen[folded]);
    }
  }
  // Letters a third of it at least, and no one letter half of them.
  return letters >= 2 && letters * 3 >= marks && most * 2 <= letters;
}

std::string model_error_sentence(uint32_t status, const json::Value& body) {
  const std::string* message = string_at(member(member(&body, "error"), "message"));
  // The fallback depends on the first string being absent, not on its quality: an unreadable
  // "error" message is not replaced by the top-level one.
  if (!message) message = string_at(member(&body, "message"));
  std::string text = std::string(kOpening) + std::to_string(status) + ")";
  if (message && service_message_reads_as_words(*message))
    text += std::string(kQuote) + first_chars(ucd::trim_white_space(*message), kModelErrorMessageChars);
  return text;
}

std::optional<size_t> model_error_quote_start(std::string_view failure) {
  if (!failure.starts_with(kOpening)) return std::nullopt;
  const size_t close = failure.find(')', kOpening.size());
  if (close == std::string_view::npos || failure.substr(close + 1, kQuote.size()) != kQuote) return std::nullopt;
  // For "(429): Busy" the bracket closes at 37, so the quote starts at 40. A status-only sentence
  // has nothing after the bracket and returned above.
  return close + 1 + kQuote.size();
}

}  // namespace velka
