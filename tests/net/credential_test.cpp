#include "net/credential.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

using test::utf16le;

TEST(CredentialBlob, ReadsUtf16OrUtf8) {
  struct Case {
    const char* name;
    std::string blob;
    std::string text;
  } cases[] = {
      {"empty", "", ""},
      {"UTF-16 abc", utf16le(u"abc"), "abc"},
      {"UTF-8 abc", "abc", "abc"},
      {"UTF-8 of even length", "abcd", "abcd"},
      {"UTF-16 up to U+00FF", utf16le(u"caf\u00e9"), "caf\xC3\xA9"},
      // Omega has a non-zero high byte, so the blob is taken as UTF-8.
      {"UTF-16 above U+00FF", utf16le(u"\u03a9"), "\xEF\xBF\xBD\x03"},
      {"UTF-8 e acute", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"invalid UTF-8", "k\xFF" "ey", "k\xEF\xBF\xBD" "ey"},
      {"lone zero byte (odd)", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_credential_blob(c.blob), c.text) << c.name;
}

}  // namespace
}  // namespace velka
