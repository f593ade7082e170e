#include <windows.h>
#include <roapi.h>
#include <winstring.h>

#include <cstdio>

#include "media/sessions.h"

namespace velka {

namespace {

// The documented statics interface of the session manager class.
constexpr IID kSessionManagerStatics = {0x2050C4EE, 0x11A0, 0x57DE, {0xAE, 0xD7, 0xC9, 0x7C, 0x70, 0x33, 0x82, 0x45}};
constexpr wchar_t kSessionManagerClass[] = L"Windows.Media.Control.GlobalSystemMediaTransportControlsSessionManager";

std::string hresult_code(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return code;
}

}  // namespace

std::expected<std::unique_ptr<MediaSessionManager>, std::string> open_system_media_sessions() {
  RoInitialize(RO_INIT_MULTITHREADED);  // a failure is ignored: activation tells
  HSTRING_HEADER header;
  HSTRING name = nullptr;
  HRESULT hr = WindowsCreateStringReference(kSessionManagerClass, static_cast<UINT32>(wcslen(kSessionManagerClass)),
                                            &header, &name);
  if (FAILED(hr)) return std::unexpected("class name: " + hresult_code(hr));
  IUnknown* statics = nullptr;
  hr = RoGetActivationFactory(name, kSessionManagerStatics, reinterpret_cast<void**>(&statics));
  if (FAILED(hr) || !statics) return std::unexpected("media session manager: " + hresult_code(hr));
  statics->Release();
  // The manager exists, but the calls behind it are not in this build yet:
  // the island behaves as with no session.
  return std::unexpected(std::string("media session calls not built"));
}

}  // namespace velka
