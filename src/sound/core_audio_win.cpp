/*
 * Finds the default output through COM and turns a failed HRESULT into text, for callers that
 * first join their thread to the multithreaded apartment.
 */
#include "sound/core_audio_win.h"

#include <cstdio>

#include "base/win_error_win.h"

namespace velka {

namespace {
// Documented class and interface ids, spelled here so the build does not
// depend on which of them the toolchain's import library carries.
constexpr CLSID kMMDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr IID kIMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
}  // namespace

std::string core_audio_error(std::string_view step, HRESULT hr) {
  char code[16];
  // HRESULT is signed and %X takes an unsigned value, hence the cast; ten characters and the
  // terminator fit in 16.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return std::string(step) + ": " + hresult_text(hr) + " (" + code + ")";
}

void join_mta_once() {
  thread_local bool joined = false;
  if (joined) return;
  // Set before the call, so a failed join is not tried again on this thread.
  joined = true;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

Checked<ComPtr<IMMDevice>, std::string> default_render_endpoint() {
  ComPtr<IMMDeviceEnumerator> enumerator;
  HRESULT hr = CoCreateInstance(kMMDeviceEnumerator, nullptr, CLSCTX_ALL, kIMMDeviceEnumerator,
                                reinterpret_cast<void**>(enumerator.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(core_audio_error("device enumerator", hr));
  ComPtr<IMMDevice> device;
  // Asked for anew on each call, so an output opened later follows a default that has changed
  // meanwhile.
  hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(core_audio_error("default output", hr));
  return device;
}

}  // namespace velka
