"""numpy's view of one beat-capture frame.

  beat_reference.py IN.f32 RATE  -- IN holds 1024 mono float32 samples, oldest
      first. Prints the magnitudes of bins 0..511 of the Hann-windowed
      (0.5 - 0.5 cos(2 pi k / 1023)) FFT on one line, then the twelve band
      means for the band edges of RATE on the next.
"""
import sys

import numpy as np

EDGES_HZ = np.geomspace(45.0, 14000.0, 13)


def main():
    x = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)
    rate = float(sys.argv[2])
    k = np.arange(1024)
    spectrum = np.abs(np.fft.fft(x * (0.5 - 0.5 * np.cos(2 * np.pi * k / 1023))))
    print(" ".join(repr(float(v)) for v in spectrum[:512]))
    # Half-way values round away from zero, as the capture rounds them.
    edges = [min(max(int(np.floor(f / rate * 1024 + 0.5)), 1), 511) for f in EDGES_HZ]
    bands = []
    for b in range(12):
        lo, hi = edges[b], max(edges[b + 1], edges[b] + 1)
        bands.append(float(np.mean(spectrum[lo:hi])))
    print(" ".join(repr(v) for v in bands))


main()
