#pragma once
// Hiding the secrets a request carried from a text that is logged or shown.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"

namespace velka {

class SpellingFinder;

// The secrets a request's headers carry: the value of each credential
// header (see is_credential_header) and, for one given as "<scheme>
// <credentials>" ("Bearer abc"), the credentials alone too; for "Basic",
// also the "user:password" its base64 stands for, and the password.
std::vector<std::string> request_secrets(const std::vector<HttpHeader>& headers);
inline constexpr std::string_view kHiddenSecret = "[hidden]";
// Hides every spelling of each (non-empty) secret of one request in a text
// that is logged or shown, replacing it with kHiddenSecret; the rest of the
// text stays exactly as it came. A service that quotes a request back may
// spell a secret otherwise, and a gateway quoting that service may encode it
// again: a span is hidden when it spells the secret as the text reads as it
// came, decoded once, twice, ... or decoded as far as it decodes (every JSON
// string escape, C's "\x2F", every percent-encoded byte, either case of hex,
// and HTML's character references, "&amp;#x2F;" as deep as it goes), each
// kind also alone, a space as "+" too; and a secret of four bytes or more
// also in hex of either case and in base64 or base64url, with or without
// padding, on its own or anywhere inside a longer one; each of these also
// with the text's groups joined (base64 or hex wrapped at any width, hex
// spaced out in groups and base64 in groups of four, whatever stands at
// their edges, a hex dump's lines read as their bytes, a dump's text
// columns read one after another). Spellings that overlap are hidden
// as one. Time and memory are linear in the text.
//
// Every spelling is found in one pass over each reading, with a finder built
// once for each set of secrets and shared by every hider of that set, on any
// thread: building a hider for secrets asked for before builds nothing.
class SecretHider {
 public:
  explicit SecretHider(std::vector<std::string> secrets);

  std::string hidden(std::string_view text) const;
  // The first `code_points` code points of hidden(text), as next_code_point
  // reads them, from no more of the text than they need: a secret that
  // begins inside them is hidden whole, however far its spelling runs on.
  std::string hidden_head(std::string_view text, size_t code_points) const;

 private:
  // hidden(text), or, for the head of a longer text (`whole` false), as much
  // of the start of that as the head decides.
  std::string hide(std::string_view text, bool whole) const;

  std::shared_ptr<const SpellingFinder> finder_;
};
// One text hidden with a SecretHider of its own.
std::string without_secrets(std::string_view text, std::vector<std::string> secrets);

}  // namespace velka
