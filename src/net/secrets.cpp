// Hiding the secrets a request carried from a text that is logged or shown.
//
// A service that quotes a request back may spell a secret its own way, and a
// gateway that quotes that service's body adds a spelling of its own: JSON
// and C escapes, percent-encoding, HTML character references, base64, hex,
// nested any number of times. The text is read in several ways (as it came,
// decoded once, twice, … until it stops changing, and decoded as far as it
// goes), each reading keeping where every byte of it came from, and the
// spans that spell a secret in any reading are hidden in the text as it
// came. Every reading is one pass and their number is bounded, so the work
// is linear in the text.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bounded_cache.h"
#include "base/utf.h"
#include "net/dump_reading.h"
#include "net/escape_reading.h"
#include "net/reading.h"
#include "net/secret_hider.h"
#include "net/spelling_finder.h"

namespace velka {

namespace {

// Readings decoded one level at a time before the rest is decoded in one go.
constexpr int kLevelReadings = 8;
// A secret this long or longer is also looked for in base64 and hex: a
// shorter one's encodings are too short not to turn up by chance.
constexpr size_t kEncodedSecretMin = 4;
// The finders kept built: a few services' keys, each in the few header sets
// its requests carry.
constexpr size_t kKeptFinders = 8;

// Every reading of `text` in turn: as it came, then decoded level by level
// while it changes (up to kLevelReadings levels) and decoded as far as it
// goes, every kind of escape at once. A text with escapes of more than one
// kind is read so again for each kind alone, since one kind's escape may
// take the first byte of a secret another kind spells ("C:\tok%2F" is a tab
// to a JSON reader). A text with no byte an escape starts with is read only
// as it came. `whole` is false for the head of a longer text. With
// `grouped`, the text as it came and decoded as far as it goes is read with
// its groups joined too, and a dump's text column alone (see
// grouped_readings).
template <typename Visit>
void each_reading(std::string_view text, bool whole, const GroupedReach* grouped, const Visit& visit) {
  const ReadingView raw{text, nullptr, text.size(), text.size(), whole ? std::string_view::npos : text.size()};
  auto visit_grouped = [&](const ReadingView& r) {
    const GroupedReadings g = grouped_readings(r, *grouped);
    for (const Reading& joined : g.joined) visit(joined.view());
    if (g.column) visit(g.column->view());
  };
  visit(raw);
  if (grouped) visit_grouped(raw);
  const unsigned present = kinds_in(text);
  if (!present) return;
  std::vector<unsigned> kind_sets = {kEveryKind};
  if (present & (present - 1))
    for (const unsigned kind : {kPercent, kBackslash, kReference})
      if (present & kind) kind_sets.push_back(kind);
  for (const unsigned kinds : kind_sets) {
    std::optional<Reading> r;
    // Once `r` holds no escape left to decode, every further decoding
    // gives its bytes again: of a whole text nothing new to read, and of a
    // head the same bytes sure of less, read as many times more as the
    // decodings left would give them (the level that would not change, and
    // the full decoding), each time bound again.
    bool settled = false;
    int again = 0;
    for (int level = 0; level < kLevelReadings && !settled; ++level) {
      bool changed = false;
      Reading next = decoded_once(r ? r->view() : raw, kinds, changed);
      // Of the head of a longer text, a reading that did not change is
      // read once more: in the whole text an escape at the cut may change
      // it, and its sure part is shorter.
      if (!changed && whole) break;
      r = std::move(next);
      visit(r->view());
      if (!changed) settled = true, again = 1;
      else if (!has_escape(r->bytes, kinds)) settled = true, again = level + 1 < kLevelReadings ? 2 : 1;
    }
    if (!r) continue;
    if (settled) {
      for (; !whole && again > 0; --again) {
        bound_by(*r, r->view());
        visit(r->view());
      }
      if (grouped && kinds == kEveryKind) visit_grouped(r->view());
      continue;
    }
    Reading full = decoded_fully(r->view(), kinds);
    if (!whole || full.bytes != r->bytes) visit(full.view());
    if (grouped && kinds == kEveryKind) visit_grouped(full.view());
  }
}

constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64_of(std::string_view bytes, const char* alphabet) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : bytes) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    for (count += 8; count >= 6; count -= 6) out.push_back(alphabet[(bits >> (count - 6)) & 63]);
  }
  if (count > 0) out.push_back(alphabet[(bits << (6 - count)) & 63]);
  while (out.size() % 4 != 0) out.push_back('=');
  return out;
}

// The base64 characters that hold the bytes where they stand `offset` bytes
// (0, 1 or 2) past a multiple of three in a longer base64 text: from the
// first character wholly of them to the last with a bit of them, that last
// in each form the bits of the bytes after may give it. (The first
// character's other forms would make a spelling each; it keeps at most four
// of their bits.)
void add_base64_inside(std::vector<std::string>& spellings, std::string_view bytes, size_t offset,
                       const char* alphabet) {
  const size_t first_bit = 8 * offset, end_bit = 8 * (offset + bytes.size());
  std::string spelling;
  unsigned last = 0;
  for (size_t c = (first_bit + 5) / 6; 6 * c < end_bit; ++c) {
    last = 0;
    for (size_t bit = 6 * c; bit < 6 * c + 6; ++bit) {
      const size_t k = bit - first_bit;
      last = (last << 1) | (bit < end_bit ? (static_cast<unsigned char>(bytes[k / 8]) >> (7 - k % 8)) & 1 : 0);
    }
    spelling.push_back(alphabet[last]);
  }
  const unsigned trail_free = static_cast<unsigned>((6 - end_bit % 6) % 6);
  for (unsigned trail = 0; trail < (1u << trail_free); ++trail) {
    spelling.back() = alphabet[last | trail];
    spellings.push_back(spelling);
  }
}

std::string hex_of(std::string_view bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(digits[static_cast<unsigned char>(c) & 15]);
  }
  return out;
}

// Every spelling of the secrets that a reading may hold: each as it is and as
// it reads decoded, and, for one long enough, its base64 and base64url (with
// and without padding, and at each place it may stand in a longer one) and
// its hex in either case. Folded as compared.
std::vector<std::string> spellings_of(const std::vector<std::string>& secrets) {
  std::vector<std::string> spellings;
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    each_reading(secret, true, nullptr, [&](const ReadingView& r) { spellings.emplace_back(r.bytes); });
    if (secret.size() < kEncodedSecretMin) continue;
    for (const char* alphabet : {kBase64, kBase64Url}) {
      std::string base64 = base64_of(secret, alphabet);
      spellings.push_back(base64);
      while (base64.back() == '=') base64.pop_back();
      spellings.push_back(std::move(base64));
      for (size_t offset = 0; offset < 3; ++offset) add_base64_inside(spellings, secret, offset, alphabet);
    }
    spellings.push_back(hex_of(secret, false));
    spellings.push_back(hex_of(secret, true));
  }
  for (std::string& s : spellings)
    for (char& c : s) c = static_cast<char>(folded(c));
  std::sort(spellings.begin(), spellings.end());
  spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
  return spellings;
}

// The bytes a standard base64 text (padding optional) stands for; nothing
// when it is not one.
std::optional<std::string> base64_decoded(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const char* at = std::char_traits<char>::find(kBase64, 64, c);
    if (!at) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(at - kBase64);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  if (count >= 6) return std::nullopt;  // a lone sixth of a byte
  return out;
}

bool is_basic_scheme(std::string_view word) {
  if (word.size() != 5) return false;
  for (size_t i = 0; i < 5; ++i)
    if ((word[i] | 0x20) != "basic"[i]) return false;
  return true;
}

// The finder of a set of secrets. Building one costs ten times what hiding
// an error line does, and every failed request asks for the one of the key it
// carried, which changes only when a credential is read anew. So the finders
// of the sets asked for last are kept (never freed: a hider may be built on
// any thread up to the process's end) and shared; a set asked for anew
// builds its own outside the lock.
std::shared_ptr<const SpellingFinder> finder_for(std::vector<std::string> secrets) {
  using Kept = BoundedCache<std::vector<std::string>, std::shared_ptr<const SpellingFinder>, kKeptFinders>;
  static std::mutex& mutex = *new std::mutex;
  static Kept& kept = *new Kept;
  {
    const std::lock_guard lock(mutex);
    if (const auto* finder = kept.find(secrets)) return *finder;
  }
  auto finder = std::make_shared<const SpellingFinder>(spellings_of(secrets));
  const std::lock_guard lock(mutex);
  if (const auto* built = kept.find(secrets)) return *built;
  return kept.insert(std::move(secrets), std::move(finder));
}

}  // namespace

SecretHider::SecretHider(std::vector<std::string> secrets) {
  std::erase_if(secrets, [](const std::string& s) { return s.empty(); });
  if (!secrets.empty()) finder_ = finder_for(std::move(secrets));
}

std::string SecretHider::hide(std::string_view text, bool whole) const {
  // The spans of the text to hide, as [start, end). Within one reading they
  // come in the order of their ends, so those that overlap are joined at
  // once; spans that merely touch stay apart, so that a secret written twice
  // running shows as hidden twice.
  std::vector<std::pair<size_t, size_t>> spans;
  // Where the head of a longer text stops being sure: past it a reading may
  // differ in the whole text, or a spelling may end past the head.
  size_t sure_to = std::string_view::npos;
  const GroupedReach reach{finder_->shortest(), finder_->longest()};
  each_reading(text, whole, &reach, [&](const ReadingView& r) {
    const size_t first_span = spans.size();
    const size_t open = finder_->find(r.bytes, r.sure, [&](size_t first, size_t last) {
      size_t start = r.start(first), end = r.end(last + 1);
      while (spans.size() > first_span && spans.back().second > start) {
        start = std::min(start, spans.back().first);
        end = std::max(end, spans.back().second);
        spans.pop_back();
      }
      spans.emplace_back(start, end);
    });
    if (r.sure_to != std::string_view::npos)
      sure_to = std::min(sure_to, open > 0 ? r.start(r.sure - open) : r.sure < r.bytes.size() ? r.start(r.sure)
                                                                                              : r.sure_to);
  });
  std::sort(spans.begin(), spans.end());

  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (size_t i = 0; i < spans.size();) {
    const size_t start = spans[i].first;
    if (start >= sure_to) break;
    size_t end = spans[i].second;
    for (++i; i < spans.size() && spans[i].first < end; ++i) end = std::max(end, spans[i].second);
    out.append(text.substr(at, start - at));
    out += kHiddenSecret;
    at = end;
    // What follows a span that ends past the sure part may be hidden with it.
    if (end > sure_to) return out;
  }
  out.append(text.substr(at, std::min(text.size(), sure_to) - at));
  return out;
}

std::string SecretHider::hidden(std::string_view text) const {
  if (!finder_ || text.empty()) return std::string(text);
  // The readings keep 32-bit offsets; no text the program shows comes near.
  if (text.size() >= std::numeric_limits<uint32_t>::max()) return std::string(kHiddenSecret);
  return hide(text, true);
}

std::string SecretHider::hidden_head(std::string_view text, size_t code_points) const {
  auto head_of = [code_points](std::string_view hidden, bool whole) -> std::optional<std::string> {
    std::string head;
    size_t pos = 0, n = 0;
    // A code point is read from at most four bytes.
    for (; n < code_points && pos < hidden.size() && (whole || pos + 4 <= hidden.size()); ++n)
      append_utf8(head, next_code_point(hidden, pos));
    if (n < code_points && pos < hidden.size()) return std::nullopt;
    if (n < code_points && !whole) return std::nullopt;
    return head;
  };
  if (!finder_) return *head_of(text, true);
  // Only as much of the text is read as the head needs, a longer piece each
  // time the sure part falls short, so the work stays linear in what is read.
  for (size_t read = 4 * code_points + 256;; read *= 2) {
    if (read >= text.size() || read >= std::numeric_limits<uint32_t>::max()) return *head_of(hidden(text), true);
    if (auto head = head_of(hide(text.substr(0, read), false), false)) return *head;
  }
}

std::vector<std::string> request_secrets(const std::vector<HttpHeader>& headers) {
  std::vector<std::string> secrets;
  for (const auto& [name, value] : headers) {
    if (!is_credential_header(name)) continue;
    // The whole value, and the credentials after a scheme word on their
    // own: an echo may quote either.
    std::string_view v = value;
    secrets.emplace_back(v);
    if (const size_t space = v.find(' '); space != std::string_view::npos) {
      std::string_view credentials = v.substr(space + 1);
      while (!credentials.empty() && credentials.front() == ' ') credentials.remove_prefix(1);
      secrets.emplace_back(credentials);
      // Basic sends "user:password" in base64: a service may echo it decoded.
      if (is_basic_scheme(v.substr(0, space)))
        if (auto pair = base64_decoded(credentials)) {
          secrets.push_back(*pair);
          if (const size_t colon = pair->find(':'); colon != std::string::npos)
            secrets.push_back(pair->substr(colon + 1));
        }
    }
  }
  return secrets;
}

std::string without_secrets(std::string_view text, std::vector<std::string> secrets) {
  return SecretHider(std::move(secrets)).hidden(text);
}

}  // namespace velka
