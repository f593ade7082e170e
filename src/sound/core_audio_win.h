#pragma once
// The Core Audio pieces the sound player and the beat capture share: the
// default render endpoint, failures as text, and the one interface that
// mingw-w64 only forward-declares.

#include <windows.h>
#include <audioclient.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <expected>
#include <string>
#include <string_view>

#include "base/checked.h"

namespace velka {

template <typename T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

// The endpoint's peak meter, as documented (mingw-w64 only names it).
inline constexpr IID kAudioPeakMeterIid = {0xC02216F6, 0x8C67, 0x4B5B, {0x9D, 0x00, 0xD0, 0x08, 0xE7, 0x3E, 0x00, 0x64}};
struct AudioPeakMeter : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPeakValue(float* peak) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMeteringChannelCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChannelsPeakValues(UINT32 count, float* peaks) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* mask) = 0;
};

// "{step}: {system message} (0x........)".
std::string core_audio_error(std::string_view step, HRESULT hr);

// Joins the multithreaded apartment for the calling thread (once; a failure
// is ignored).
void join_mta_once();

// The default render endpoint of the console role.
Checked<ComPtr<IMMDevice>, std::string> default_render_endpoint();

}  // namespace velka
