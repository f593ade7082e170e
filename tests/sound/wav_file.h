/*
 * Builds a whole WAV file in memory, a 44-byte header and then the raw samples, and writes it out
 * in one call.
 */
#pragma once
// Mono 48 kHz float WAV files for the measuring tools.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace velka {

inline void write_wav_f32(const std::filesystem::path& path, const std::vector<float>& samples) {
  auto u32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t data = static_cast<uint32_t>(samples.size() * 4);
  std::string s = "RIFF";
  // The RIFF size leaves out its own eight leading bytes, hence 44 - 8 = 36 plus the data.
  u32(s, 36 + data);
  s += "WAVEfmt ";
  u32(s, 16);
  u16(s, 3);  // IEEE float
  u16(s, 1);
  u32(s, 48000);
  u32(s, 48000 * 4);
  u16(s, 4);
  u16(s, 32);
  s += "data";
  u32(s, data);
  s.append(reinterpret_cast<const char*>(samples.data()), data);
  test::write_file(path, s);
}

}  // namespace velka
