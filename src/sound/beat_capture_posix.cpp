#include "sound/beat_capture.h"

namespace velka {

// No sound output to measure outside Windows: every run fails soft.
std::optional<std::unique_ptr<PeakMeter>> open_peak_meter() { return std::nullopt; }
std::optional<std::unique_ptr<LoopbackCapture>> open_loopback_capture() { return std::nullopt; }

}  // namespace velka
