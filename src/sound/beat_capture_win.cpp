/*
 * Opens two views of the default render endpoint: a meter that reports its current peak, and a
 * loopback stream that records what the device plays. Each opener joins the calling thread to COM,
 * finds the endpoint, activates an interface on it and wraps that in a class holding the
 * references; a failed step gives an empty optional. The loopback stream is already running when
 * it is returned, so what remains is to call drain regularly.
 */
#include <windows.h>

#include <mmreg.h>

#include "sound/beat_capture.h"
#include "sound/core_audio_win.h"

namespace velka {

namespace {

constexpr DWORD kLoopback = 0x00020000;  // AUDCLNT_STREAMFLAGS_LOOPBACK
constexpr DWORD kSilentPacket = 0x2;     // AUDCLNT_BUFFERFLAGS_SILENT

class EndpointMeter final : public PeakMeter {
 public:
  explicit EndpointMeter(ComPtr<AudioPeakMeter> meter) : meter_(std::move(meter)) {}
  std::optional<float> peak() override {
    float p = 0;
    if (FAILED(meter_->GetPeakValue(&p))) return std::nullopt;
    return p;
  }

 private:
  ComPtr<AudioPeakMeter> meter_;
};

class WasapiLoopback final : public LoopbackCapture {
 public:
  WasapiLoopback(ComPtr<IAudioClient> client, ComPtr<IAudioCaptureClient> capture, uint32_t rate, SampleFormat format)
      : client_(std::move(client)), capture_(std::move(capture)), rate_(rate), format_(format) {}
  ~WasapiLoopback() override { client_->Stop(); }

  uint32_t sample_rate() const override { return rate_; }
  SampleFormat format() const override { return format_; }

  // Takes packet after packet until none is waiting, then returns true without waiting for new
  // sound. False means a capture call failed; packets read before that have already gone to the
  // analysis.
  bool drain(BandAnalysis& analysis) override {
    for (;;) {
      UINT32 next = 0;
      if (FAILED(capture_->GetNextPacketSize(&next))) return false;
      if (next == 0) return true;
      BYTE* data = nullptr;
      UINT32 frames = 0;
      DWORD flags = 0;
      if (FAILED(capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr))) return false;
      // The contents of a packet flagged silent must be ignored, so null goes in their place with
      // the frame count kept. The data is valid only until ReleaseBuffer, so the analysis comes
      // first.
      analysis.add_frames(flags & kSilentPacket ? nullptr : data, frames, format_);
      if (FAILED(capture_->ReleaseBuffer(frames))) return false;
    }
  }

 private:
  ComPtr<IAudioClient> client_;
  ComPtr<IAudioCaptureClient> capture_;
  uint32_t rate_;
  SampleFormat format_;
};

}  // namespace

std::optional<std::unique_ptr<PeakMeter>> open_peak_meter() {
  join_mta_once();
  auto device = default_render_endpoint();
  if (!device) return std::nullopt;
  ComPtr<AudioPeakMeter> meter;
  if (FAILED((*device)->Activate(kAudioPeakMeterIid, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(meter.GetAddressOf()))))
    return std::nullopt;
  return std::make_unique<EndpointMeter>(std::move(meter));
}

std::optional<std::unique_ptr<LoopbackCapture>> open_loopback_capture() {
  join_mta_once();
  auto device = default_render_endpoint();
  if (!device) return std::nullopt;
  ComPtr<IAudioClient> client;
  if (FAILED((*device)->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                 reinterpret_cast<void**>(client.GetAddressOf()))))
    return std::nullopt;
  WAVEFORMATEX* mix = nullptr;
  if (FAILED(client->GetMixFormat(&mix)) || !mix) return std::nullopt;
  SampleFormat format;
  format.channels = mix->nChannels ? mix->nChannels : 1;
  // Uses the channel count settled above: 2 channels of 32 bits give 2 * (32 / 8) = 8 bytes a
  // frame.
  format.block_align = mix->nBlockAlign ? mix->nBlockAlign : format.channels * (mix->wBitsPerSample / 8);
  format.is_float = mix->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  // An extensible format keeps its real type in SubFormat, whose first field holds the tag. The
  // extension is 22 bytes long, so a smaller cbSize means it cannot be read.
  if (mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE && mix->cbSize >= 22)
    format.is_float = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(mix)->SubFormat.Data1 == WAVE_FORMAT_IEEE_FLOAT;
  const uint32_t rate = mix->nSamplesPerSec;
  // The length is in units of 100 ns, so this asks for 200 ms. Format and rate are copied out
  // beforehand because mix is freed right after, whether or not the call succeeded.
  HRESULT hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, kLoopback, 2'000'000, 0, mix, nullptr);
  CoTaskMemFree(mix);
  if (FAILED(hr)) return std::nullopt;
  ComPtr<IAudioCaptureClient> capture;
  if (FAILED(client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(capture.GetAddressOf()))))
    return std::nullopt;
  if (FAILED(client->Start())) return std::nullopt;
  return std::make_unique<WasapiLoopback>(std::move(client), std::move(capture), rate, format);
}

}  // namespace velka
