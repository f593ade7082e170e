/*
 * Reads one generic credential from the Windows store, decodes and trims it, and overwrites the
 * intermediate buffers before they are released.
 */
#include <windows.h>
#include <wincred.h>

#include "base/utf.h"
#include "ucd/ucd.h"
#include "net/credential.h"

namespace velka {

std::optional<std::string> read_generic_credential(std::string_view target_name) {
  std::wstring target = utf8_to_wide(target_name);
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential) || !credential) return std::nullopt;
  std::string blob;
  // A credential without a blob leaves this empty, so the blank check at the end returns nothing.
  if (credential->CredentialBlob && credential->CredentialBlobSize)
    blob.assign(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
  // Wipe the store's copy before handing it back.
  if (credential->CredentialBlob) SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  CredFree(credential);
  std::string text = decode_credential_blob(blob);
  SecureZeroMemory(blob.data(), blob.size());
  // Copied into its own string first, because the next line zeroes the bytes of text.
  std::string trimmed(ucd::trim_white_space(text));
  SecureZeroMemory(text.data(), text.size());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace velka
