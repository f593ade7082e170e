#pragma once
// The spellings in which a service's error may echo the credential it was
// sent, tried on every path that writes an error text: the log line, the
// quick-chat panel's error, the Mood failure and the centre assistant's.
// Each error is `{"error":{"message":"…"}}`; its message quotes the key as a
// gateway, a proxy or an upstream service would have written it.

#include <algorithm>
#include <string>
#include <string_view>

namespace velka::test {

// Its base64 holds "+" (base64url "-") and ends on padding, so that every
// variant is a spelling of its own.
inline constexpr std::string_view kEchoedKey = "tok/EN+secret~~.";

struct EchoedSecret {
  const char* what;
  const char* message;  // the message as the JSON body writes it
  const char* logged;   // the message in the log line, which quotes the body as it came
  // The message as the panels show it, read from the JSON; nothing where the
  // body no longer reads as JSON once hidden, so the panels say the status
  // alone.
  const char* shown;
};

inline constexpr EchoedSecret kEchoedSecrets[] = {
    // A gateway that quotes an upstream body as its message escapes that
    // body's own escapes once more.
    {"a gateway's wrapped error", R"({\"detail\": \"bad key tok\\/EN+secret~~.\"})",
     R"({\"detail\": \"bad key [hidden]\"})", R"({"detail": "bad key [hidden]"})"},
    {"a gateway's wrapped u escapes", R"({\"detail\": \"bad key tok\\u002FEN\\u002bsecret~~.\"})",
     R"({\"detail\": \"bad key [hidden]\"})", R"({"detail": "bad key [hidden]"})"},
    {"wrapped twice", R"(upstream: {\"error\": \"{\\\"key\\\": \\\"tok\\\\\\/EN+secret~~.\\\"}\"})",
     R"(upstream: {\"error\": \"{\\\"key\\\": \\\"[hidden]\\\"}\"})",
     R"(upstream: {"error": "{\"key\": \"[hidden]\"}"})"},
    {"percent-encoded twice", "callback ?k=tok%252FEN%252Bsecret~~. refused", "callback ?k=[hidden] refused",
     "callback ?k=[hidden] refused"},
    {"percent-encoded three times, lower case", "k=tok%25252fEN%25252bsecret%25257E~.", "k=[hidden]", "k=[hidden]"},
    {"base64", "key dG9rL0VOK3NlY3JldH5+Lg== is revoked", "key [hidden] is revoked", "key [hidden] is revoked"},
    {"base64 without padding", "key=dG9rL0VOK3NlY3JldH5+Lg;", "key=[hidden];", "key=[hidden];"},
    {"base64, JSON-escaped", R"(key dG9rL0VOK3NlY3JldH5\u002BLg\u003d\u003d)", "key [hidden]", "key [hidden]"},
    {"base64 in a query", "?auth=dG9rL0VOK3NlY3JldH5%2BLg%3D%3D&x=1", "?auth=[hidden]&x=1", "?auth=[hidden]&x=1"},
    {"base64url", "token dG9rL0VOK3NlY3JldH5-Lg== unknown", "token [hidden] unknown", "token [hidden] unknown"},
    {"base64url without padding", "jwt.dG9rL0VOK3NlY3JldH5-Lg.sig", "jwt.[hidden].sig", "jwt.[hidden].sig"},
    {"hex, lower case", "digest of key: 746f6b2f454e2b7365637265747e7e2e.", "digest of key: [hidden].",
     "digest of key: [hidden]."},
    {"hex, upper case", "0x746F6B2F454E2B7365637265747E7E2E", "0x[hidden]", "0x[hidden]"},
    // Hex spaced out in groups and base64 wrapped narrow or spaced in
    // fours, each run read to whatever stands at its edges.
    {"hex in groups right inside the quotes", "746f 6b2f 454e 2b73 6563 7265 747e 7e2e", "[hidden]", "[hidden]"},
    {"hex in groups after an equals sign", "token=746f 6b2f 454e 2b73 6563 7265 747e 7e2e rejected",
     "token=[hidden] rejected", "token=[hidden] rejected"},
    {"hex bytes in brackets", "key [74 6f 6b 2f 45 4e 2b 73 65 63 72 65 74 7e 7e 2e] unknown", "key [[hidden]] unknown",
     "key [[hidden]] unknown"},
    {"hex in groups before a full stop", "digest of 746f6b2f 454e2b73 65637265 747e7e2e.", "digest of [hidden].",
     "digest of [hidden]."},
    {"hex in groups in parentheses, upper case", "(746F 6B2F 454E 2B73 6563 7265 747E 7E2E)", "([hidden])",
     "([hidden])"},
    {"base64 wrapped at four columns", R"(dG9r\nL0VO\nK3Nl\nY3Jl\ndH5+\nLg==)", "[hidden]", "[hidden]"},
    {"base64 wrapped at eight columns after a word", R"(key: dG9rL0VO\r\nK3NlY3Jl\r\ndH5+Lg==)", "key: [hidden]",
     "key: [hidden]"},
    {"base64 wrapped at fifteen columns", R"(dG9rL0VOK3NlY3J\nldH5+Lg== revoked)", "[hidden] revoked",
     "[hidden] revoked"},
    {"base64 in groups of four", "key dG9r L0VO K3Nl Y3Jl dH5+ Lg== revoked", "key [hidden] revoked",
     "key [hidden] revoked"},
    {"base64 in groups of four, quoted", R"(auth \"dG9r L0VO K3Nl Y3Jl dH5+ Lg==\")", R"(auth \"[hidden]\")",
     R"(auth "[hidden]")"},
    // The Authorization header as sent, base64-encoded whole.
    {"the header in base64", "Authorization: QmVhcmVyIHRvay9FTitzZWNyZXR+fi4=", "Authorization: [hidden]",
     "Authorization: [hidden]"},
    // A debugging proxy's dump of the request it passed on, in base64
    // ("POST /api/digests HTTP/1.1", the Authorization line): the header
    // starts a third of the way into a character, the key two thirds.
    {"a proxy's base64 request dump",
     "UE9TVCAvYXBpL2RpZ2VzdHMgSFRUUC8xLjENCkF1dGhvcml6YXRpb246IEJlYXJlciB0b2svRU4rc2VjcmV0fn4uDQo=",
     "UE9TVCAvYXBpL2RpZ2VzdHMgSFRUUC8xLjENCkF1dGhvcml6YXRpb246IE[hidden]DQo=",
     "UE9TVCAvYXBpL2RpZ2VzdHMgSFRUUC8xLjENCkF1dGhvcml6YXRpb246IE[hidden]DQo="},
    // {"key":"tok/EN+secret~~."}
    {"a JWT-like payload in base64url", "token eyJhbGciOiJIUzI1NiJ9.eyJrZXkiOiJ0b2svRU4rc2VjcmV0fn4uIn0.c2ln rejected",
     "token eyJhbGciOiJIUzI1NiJ9.eyJrZXkiOiJ[hidden]In0.c2ln rejected",
     "token eyJhbGciOiJIUzI1NiJ9.eyJrZXkiOiJ[hidden]In0.c2ln rejected"},
    // key=tok/EN+secret~~.&user=me
    {"a third of the way into a base64 text", "form a2V5PXRvay9FTitzZWNyZXR+fi4mdXNlcj1tZQ== refused",
     "form a2V5PX[hidden]mdXNlcj1tZQ== refused", "form a2V5PX[hidden]mdXNlcj1tZQ== refused"},
    // tok/EN+secret~~.@b.example
    {"at the start of a longer base64 text", "mail dG9rL0VOK3NlY3JldH5+LkBiLmV4YW1wbGU=", "mail [hidden]BiLmV4YW1wbGU=",
     "mail [hidden]BiLmV4YW1wbGU="},
    // A proxy's HTML error page.
    {"HTML character references", "<p>bad key tok&#x2F;EN&#43;secret&#126;~.</p>", "<p>bad key [hidden]</p>",
     "<p>bad key [hidden]</p>"},
    {"HTML references escaped again", "?k=tok&amp;#x2F;EN&amp;#X2b;secret~~.&amp;x=1", "?k=[hidden]&amp;x=1",
     "?k=[hidden]&amp;x=1"},
    {"named HTML references", "tok&sol;EN&plus;secret~~&period; is unknown", "[hidden] is unknown",
     "[hidden] is unknown"},
    {"C escapes", R"(key tok\\x2fEN\\x2Bsecret\\x7e~.)", "key [hidden]", "key [hidden]"},
    // A Windows path quoted without its backslash escaped: to a JSON reader
    // "\t" is a tab, which would take the key's first letter.
    {"percent-encoded after a backslash", R"(upload refused: C:\tok%2FEN%2Bsecret~~.)",
     R"(upload refused: C:\[hidden])", nullptr},
    // A text that only decodes keeps every character of it as it came.
    {"escapes with no key in them", R"(path \\/v1\\/x 100%25 sure, caf\u00e9 %2Fok)",
     R"(path \\/v1\\/x 100%25 sure, caf\u00e9 %2Fok)", R"(path \/v1\/x 100%25 sure, café %2Fok)"},
    {"what only looks like the key", "tok/EN+secret~~, dG9rL0VOK3NlY3JldH5+LG== 746f6b2f454e2b7365637265747e7e2f",
     "tok/EN+secret~~, dG9rL0VOK3NlY3JldH5+LG== 746f6b2f454e2b7365637265747e7e2f",
     "tok/EN+secret~~, dG9rL0VOK3NlY3JldH5+LG== 746f6b2f454e2b7365637265747e7e2f"},
};

// The error body a service answers with.
inline std::string echoed_error_body(const EchoedSecret& e) {
  return std::string(R"({"error":{"message":")") + e.message + R"("}})";
}

// Whether six bytes running of the key show in the text, as they are (a
// dump's text column) or, with the white space taken out, in hex of either
// case or in base64 at any place: the pieces a dump or a wrapped base64
// text would let a reader put together.
inline bool shows_part_of_key(std::string_view text, std::string_view key) {
  std::string joined(text);
  std::erase_if(joined, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
  auto holds = [](std::string_view in, std::string_view piece) { return in.find(piece) != std::string_view::npos; };
  auto hex = [](std::string_view bytes, const char* digits) {
    std::string out;
    for (const char c : bytes) {
      out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
      out.push_back(digits[static_cast<unsigned char>(c) & 15]);
    }
    return out;
  };
  auto base64 = [](std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : bytes) {
      bits = (bits << 8) | static_cast<unsigned char>(c);
      for (count += 8; count >= 6; count -= 6) out.push_back(kDigits[(bits >> (count - 6)) & 63]);
    }
    return out;  // only the characters wholly of these bytes
  };
  for (size_t at = 0; at + 6 <= key.size(); ++at) {
    const std::string_view piece = key.substr(at, 6);
    if (holds(text, piece) || holds(joined, hex(piece, "0123456789abcdef")) ||
        holds(joined, hex(piece, "0123456789ABCDEF")))
      return true;
  }
  for (size_t shift = 0; shift < 3; ++shift) {
    const std::string digits = base64(key.substr(shift));
    for (size_t at = 0; at + 8 <= digits.size(); ++at)
      if (holds(joined, std::string_view(digits).substr(at, 8))) return true;
  }
  return false;
}

}  // namespace velka::test
