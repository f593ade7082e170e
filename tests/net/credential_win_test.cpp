// Credential Manager under Wine: credentials written here with CredWriteW and
// read back through read_generic_credential.

#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"
#include "net/credential.h"
#include "support/support.h"

namespace velka {
namespace {

// A target name of this process only, removed again when the object goes.
class StoredCredential {
 public:
  StoredCredential(const std::string& name, const std::string& blob, DWORD type = CRED_TYPE_GENERIC)
      : target_("Velka/test-" + std::to_string(GetCurrentProcessId()) + "-" + name), type_(type) {
    std::wstring target = utf8_to_wide(target_);
    std::wstring user = L"velka-test";
    CREDENTIALW c{};
    c.Type = type;
    c.TargetName = target.data();
    c.UserName = user.data();
    c.CredentialBlobSize = static_cast<DWORD>(blob.size());
    c.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()));
    c.Persist = CRED_PERSIST_LOCAL_MACHINE;
    written_ = CredWriteW(&c, 0);
  }
  ~StoredCredential() { CredDeleteW(utf8_to_wide(target_).c_str(), type_, 0); }
  const std::string& target() const { return target_; }
  bool written() const { return written_; }

 private:
  std::string target_;
  DWORD type_;
  bool written_ = false;
};

using test::utf16le;

TEST(CredentialWin, ReadsStoredSecretsTrimmed) {
  struct Case {
    const char* name;
    std::string blob;
    std::optional<std::string> secret;
  } cases[] = {
      {"utf16", utf16le(u"abc"), "abc"},
      {"utf8", "abc", "abc"},
      {"padded", " sk-123\n", "sk-123"},
      {"padded-utf16", utf16le(u"\ttok en \r\n"), "tok en"},
      {"wide-char", utf16le(u"\u03a9"), "\xEF\xBF\xBD\x03"},  // read as UTF-8
      {"blank", " \n", std::nullopt},
  };
  for (const auto& c : cases) {
    StoredCredential stored(c.name, c.blob);
    ASSERT_TRUE(stored.written()) << c.name;
    EXPECT_EQ(read_generic_credential(stored.target()), c.secret) << c.name;
  }
}

TEST(CredentialWin, MissingOrOtherTypeIsNothing) {
  EXPECT_FALSE(read_generic_credential("Velka/test-" + std::to_string(GetCurrentProcessId()) + "-absent"));
  StoredCredential domain("domain", utf16le(u"pw"), CRED_TYPE_DOMAIN_PASSWORD);
  if (!domain.written()) GTEST_SKIP() << "this Wine cannot store domain passwords";
  EXPECT_FALSE(read_generic_credential(domain.target()));
}

TEST(CredentialWin, ChangedSecretIsSeenOnTheNextRead) {
  {
    StoredCredential first("changing", "one");
    ASSERT_EQ(read_generic_credential(first.target()), "one");
  }
  StoredCredential second("changing", "two");
  EXPECT_EQ(read_generic_credential(second.target()), "two");
}

}  // namespace
}  // namespace velka
