/*
 * Builds type signatures as fixed-size text and hashes them into interface ids, all in constexpr
 * code that needs no heap. guid_signature spells an id as text for use inside a larger Signature;
 * pinterface_iid puts the namespace bytes before the finished text, runs SHA-1 over both and
 * shapes the first 16 hash bytes into a GUID. The text must match the runtime's spelling exactly,
 * as one different character gives an unrelated id.
 */
#pragma once
// Interface ids of parameterized Windows Runtime interfaces (IAsyncOperation<T>,
// TypedEventHandler<S, A>, ...), computed at compile time the way the runtime
// does: a version-5 UUID, SHA-1 over the runtime's namespace id and the
// instance's type signature.

#include <guiddef.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velka::winrt {

// A type signature under construction: "pinterface({...};rc(Name;{...}))".
struct Signature {
  static constexpr size_t kCapacity = 480;
  char text[kCapacity]{};
  size_t size = 0;

  constexpr Signature() = default;
  // Left implicit so that plain string literals can be passed where a Signature is expected.
  constexpr Signature(std::string_view s) { append(s); }
  constexpr Signature& append(std::string_view s) {
    for (char c : s) {
      if (size == kCapacity) throw "signature too long";  // a compile error in constant evaluation
      text[size++] = c;
    }
    return *this;
  }
  constexpr Signature& append(const Signature& s) { return append(s.view()); }
  // The view points into this object's own array, which has no terminating zero, and must not
  // outlive it.
  constexpr std::string_view view() const { return {text, size}; }
};

namespace detail {

// n must be from 1 to 31; a shift by 32 would be undefined.
constexpr uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

constexpr std::array<uint8_t, 20> sha1(const uint8_t* data, size_t size) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  const uint64_t bits = uint64_t(size) * 8;
  // Room for the data, the 0x80 marker and the 8-byte length, rounded up to whole 64-byte blocks:
  // 55 bytes fit in 64, while 56 need 128.
  const size_t padded = (size + 9 + 63) / 64 * 64;
  for (size_t block = 0; block < padded; block += 64) {
    uint32_t w[80]{};
    for (int i = 0; i < 64; ++i) {
      // The padding is worked out per byte instead of being copied into a buffer: data, then 0x80,
      // zeros, and the bit length with its highest byte first.
      const size_t at = block + i;
      uint8_t byte = 0;
      if (at < size) byte = data[at];
      else if (at == size) byte = 0x80;
      else if (at >= padded - 8) byte = uint8_t(bits >> (8 * (padded - 1 - at)));
      w[i / 4] |= uint32_t(byte) << (8 * (3 - i % 4));
    }
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
      else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
      else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
      else f = b ^ c ^ d, k = 0xCA62C1D6;
      const uint32_t t = rotl(a, 5) + f + e + k + w[i];
      e = d, d = c, c = rotl(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
  std::array<uint8_t, 20> out{};
  for (int i = 0; i < 20; ++i) out[i] = uint8_t(h[i / 4] >> (8 * (3 - i % 4)));
  return out;
}

}  // namespace detail

// The interface id of the parameterized instance with this signature.
constexpr GUID pinterface_iid(std::string_view signature) {
  // 11f47ad5-7b73-42c0-abae-878b1e16adee, in network byte order.
  constexpr uint8_t kNamespace[16] = {0x11, 0xf4, 0x7a, 0xd5, 0x7b, 0x73, 0x42, 0xc0,
                                      0xab, 0xae, 0x87, 0x8b, 0x1e, 0x16, 0xad, 0xee};
  // Sized for the longest text a Signature can hold, so the signature must not exceed kCapacity.
  uint8_t buffer[16 + Signature::kCapacity]{};
  for (int i = 0; i < 16; ++i) buffer[i] = kNamespace[i];
  for (size_t i = 0; i < signature.size(); ++i) buffer[16 + i] = uint8_t(signature[i]);
  const auto hash = detail::sha1(buffer, 16 + signature.size());
  GUID id{};
  id.Data1 = uint32_t(hash[0]) << 24 | uint32_t(hash[1]) << 16 | uint32_t(hash[2]) << 8 | hash[3];
  id.Data2 = uint16_t(hash[4] << 8 | hash[5]);
  // The top four bits become the version, 5: 0xABCD turns into 0x5BCD.
  id.Data3 = uint16_t(((hash[6] << 8 | hash[7]) & 0x0FFF) | 0x5000);
  for (int i = 0; i < 8; ++i) id.Data4[i] = hash[8 + i];
  // The top two bits become binary 10, the standard UUID variant: 0xFF turns into 0xBF.
  id.Data4[0] = uint8_t((id.Data4[0] & 0x3F) | 0x80);
  return id;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case, as signatures spell ids.
constexpr Signature guid_signature(const GUID& id) {
  constexpr char kHex[] = "0123456789abcdef";
  Signature s;
  // Writes the highest digit first and keeps leading zeros, so 0x1F with 4 digits gives "001f".
  auto hex = [&](uint64_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) s.append(std::string_view(&kHex[(v >> (4 * i)) & 0xF], 1));
  };
  s.append("{");
  hex(id.Data1, 8);
  s.append("-");
  hex(id.Data2, 4);
  s.append("-");
  hex(id.Data3, 4);
  s.append("-");
  hex(id.Data4[0], 2);
  hex(id.Data4[1], 2);
  s.append("-");
  for (int i = 2; i < 8; ++i) hex(id.Data4[i], 2);
  s.append("}");
  return s;
}

}  // namespace velka::winrt
