/*
 * Plays the sound player's samples through a shared-mode stream on the default output, and reads
 * that output's master volume. The opener builds the stream step by step and starts it before any
 * sample is written; the player then asks for the padding, gets a buffer, fills it and releases
 * it, over and over. Failed stream calls come back as text naming the step, while an unreadable
 * volume only gives an empty optional. The same volume can also be read without opening a stream.
 */
#include <windows.h>

#include <mmreg.h>

#include "sound/core_audio_win.h"
#include "sound/player.h"

namespace velka {

namespace {

class WasapiOutput final : public SoundOutput {
 public:
  WasapiOutput(ComPtr<IAudioClient> client, ComPtr<IAudioRenderClient> render, ComPtr<IAudioEndpointVolume> volume,
               uint32_t frames)
      : client_(std::move(client)), render_(std::move(render)), volume_(std::move(volume)), frames_(frames) {}
  ~WasapiOutput() override { stop(); }

  uint32_t buffer_frames() const override { return frames_; }

  Checked<uint32_t, std::string> padding() override {
    UINT32 queued = 0;
    if (HRESULT hr = client_->GetCurrentPadding(&queued); FAILED(hr))
      return std::unexpected(core_audio_error("padding", hr));
    return queued;
  }

  // The cast holds because the stream is opened as 32-bit float mono, one float a frame. The
  // pointer is good for the requested frames and only until release_buffer, which must follow
  // before the next get_buffer.
  Checked<float*, std::string> get_buffer(uint32_t frames) override {
    BYTE* data = nullptr;
    if (HRESULT hr = render_->GetBuffer(frames, &data); FAILED(hr))
      return std::unexpected(core_audio_error("get buffer", hr));
    return reinterpret_cast<float*>(data);
  }

  Checked<void, std::string> release_buffer(uint32_t frames) override {
    if (HRESULT hr = render_->ReleaseBuffer(frames, 0); FAILED(hr))
      return std::unexpected(core_audio_error("release buffer", hr));
    return {};
  }

  // An empty result makes compensated_levels leave the gains as they are, so a missing volume
  // interface does not stop playback.
  std::optional<float> master_db() override {
    float db = 0;
    if (!volume_ || FAILED(volume_->GetMasterVolumeLevel(&db))) return std::nullopt;
    return db;
  }

  // May be called twice: the player stops the stream after the quiet tail and the destructor calls
  // this again. The flag lets only the first call after a start reach the client.
  void stop() override {
    if (started_) client_->Stop();
    started_ = false;
  }

  // If this fails, started_ stays false and the destructor leaves the client alone.
  HRESULT start() {
    HRESULT hr = client_->Start();
    started_ = SUCCEEDED(hr);
    return hr;
  }

 private:
  ComPtr<IAudioClient> client_;
  ComPtr<IAudioRenderClient> render_;
  ComPtr<IAudioEndpointVolume> volume_;
  uint32_t frames_ = 0;
  bool started_ = false;
};

constexpr DWORD kAutoConvertPcm = 0x80000000;    // AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM
constexpr DWORD kSrcDefaultQuality = 0x08000000;  // AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY

Checked<ComPtr<IAudioEndpointVolume>, std::string> endpoint_volume(IMMDevice& device) {
  ComPtr<IAudioEndpointVolume> volume;
  HRESULT hr = device.Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr,
                               reinterpret_cast<void**>(volume.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(core_audio_error("endpoint volume", hr));
  return volume;
}

}  // namespace

bool sound_output_supported() { return true; }

Checked<std::unique_ptr<SoundOutput>, std::string> open_default_sound_output() {
  join_mta_once();
  auto device = default_render_endpoint();
  if (!device) return std::unexpected(device.error());
  ComPtr<IAudioClient> client;
  HRESULT hr = (*device)->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                   reinterpret_cast<void**>(client.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(core_audio_error("activate", hr));
  // The fields must agree with each other: one channel of 32 bits makes a 4-byte frame, and the
  // bytes per second are the rate times 4.
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  format.nChannels = 1;
  format.nSamplesPerSec = kSoundRate;
  format.wBitsPerSample = 32;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = kSoundRate * 4;
  format.cbSize = 0;
  // The two flags let the audio engine convert this mono float stream to the device's own mix
  // format, so the synth can keep to one rate. The length is in units of 100 ns: 1'000'000 is 100
  // ms, well above the 30 ms the player queues ahead.
  hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, kAutoConvertPcm | kSrcDefaultQuality, 1'000'000, 0, &format,
                          nullptr);
  if (FAILED(hr)) return std::unexpected(core_audio_error("initialize", hr));
  UINT32 frames = 0;
  hr = client->GetBufferSize(&frames);
  if (FAILED(hr)) return std::unexpected(core_audio_error("buffer size", hr));
  ComPtr<IAudioRenderClient> render;
  hr = client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(render.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(core_audio_error("render client", hr));
  ComPtr<IAudioEndpointVolume> volume;
  if (auto v = endpoint_volume(*device->Get())) volume = std::move(*v);  // without it: no compensation
  auto output = std::make_unique<WasapiOutput>(std::move(client), std::move(render), std::move(volume), frames);
  hr = output->start();
  if (FAILED(hr)) return std::unexpected(core_audio_error("start", hr));
  return output;
}

// Finds the endpoint again instead of sharing the player's, since read_output_level_db runs it on
// a thread of its own, which has to join COM for itself.
std::optional<float> read_master_volume_db() {
  join_mta_once();
  auto device = default_render_endpoint();
  if (!device) return std::nullopt;
  auto volume = endpoint_volume(*device->Get());
  if (!volume) return std::nullopt;
  float db = 0;
  if (FAILED((*volume)->GetMasterVolumeLevel(&db))) return std::nullopt;
  return db;
}

}  // namespace velka
