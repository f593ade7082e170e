"""Reference numbers for the sound tests, computed independently.

  synth_reference.py filter IN.f32 OUT.f32   -- the output filter's
      coefficients from scipy's Butterworth design, and the reference
      filtering of the raw float32 samples IN through two such sections
"""
import sys

import numpy as np
from scipy import signal


def filter_cmd(src, dst):
    b, a = signal.butter(2, 220, "highpass", fs=48000)
    print("coeffs", *(repr(float(v)) for v in (b[0], b[1], b[2], a[1], a[2])))
    x = np.fromfile(src, dtype="<f4").astype(np.float64)
    sos = np.array([np.concatenate([b, a]), np.concatenate([b, a])])
    y = signal.sosfilt(sos, x)
    y.astype("<f4").tofile(dst)


def main():
    if sys.argv[1] == "filter":
        filter_cmd(sys.argv[2], sys.argv[3])


main()
