/*
 * Turns a raw credential blob into UTF-8 text, picking the encoding from the bytes alone.
 */
#include "net/credential.h"

#include "base/utf.h"

namespace velka {

std::string decode_credential_blob(std::string_view blob) {
  if (blob.empty()) return {};
  bool utf16 = blob.size() % 2 == 0;
  // Odd indexes hold the high bytes: "k\0e\0" passes, but "key1" stops at 'e' and is read as
  // UTF-8.
  for (size_t i = 1; utf16 && i < blob.size(); i += 2) utf16 = blob[i] == '\0';
  if (utf16) {
    std::u16string units;
    units.reserve(blob.size() / 2);
    for (size_t i = 0; i < blob.size(); i += 2) units.push_back(static_cast<unsigned char>(blob[i]));
    return utf16_to_utf8(units);
  }
  std::string out;
  out.reserve(blob.size());
  for (size_t pos = 0; pos < blob.size();) append_utf8(out, next_code_point(blob, pos));
  return out;
}

}  // namespace velka
