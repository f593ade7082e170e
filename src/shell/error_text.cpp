#include "shell/error_text.h"

#include <cstdio>

namespace velka {

int32_t hresult_from_win32_code(int64_t code) {
  // The code is a 32-bit value: one with the top bit set (an HRESULT some
  // calls leave as the last error) is already a result code.
  auto value = static_cast<int32_t>(static_cast<uint32_t>(code));
  if (value <= 0) return value;
  return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(value) & 0xffffu));
}

std::string hresult_hex(int32_t hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(hr)));
  return buf;
}

std::string format_system_error(std::string_view description, int32_t hr) {
  while (!description.empty() && (description.back() == ' ' || description.back() == '\t' ||
                                  description.back() == '\r' || description.back() == '\n'))
    description.remove_suffix(1);
  if (description.empty()) return hresult_hex(hr);
  return std::string(description) + " (" + hresult_hex(hr) + ")";
}

}  // namespace velka
