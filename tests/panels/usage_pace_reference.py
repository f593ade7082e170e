#!/usr/bin/env python3
"""Pace samples and the moment the 5-hour limit is reached, by numpy.

Prints one line per generated case:
  NOW N T1 P1 ... TN PN MOMENT
MOMENT is "none" when no forecast is made: fewer than two samples in the
last 2,700 s, a span under 300 s, a slope of 0 or less, or a moment more
than 10^11 s away. Otherwise it is
now + trunc((100 - newest percent) / slope), the slope from
numpy.polyfit(t, p, 1). Percents are multiples of 1/8, exact in a float.
"""
import random

import numpy


def moment(now, samples):
    recent = [(t, p) for t, p in samples if t >= now - 2700]
    if len(recent) < 2 or recent[-1][0] - recent[0][0] < 300:
        return None
    t = numpy.array([float(x - recent[0][0]) for x, _ in recent])
    p = numpy.array([y for _, y in recent])
    slope = numpy.polyfit(t, p, 1)[0]
    if not slope > 1e-12:
        return None
    ahead = (100.0 - recent[-1][1]) / slope
    if abs(ahead) > 1e11:  # no clock time to show
        return None
    return now + int(ahead)


def main():
    rng = random.Random(47615)
    now = 1_780_315_200
    for case in range(300):
        n = rng.randint(1, 12)
        span = rng.choice([299, 300, 301, rng.randint(0, 4000)])
        start = now - rng.randint(0, 3000)
        times = sorted({start + rng.randint(0, span) for _ in range(n - 2)} | {start, start + span})
        base = rng.randint(0, 600) / 8
        rise = rng.choice([0.0, -0.002, 0.001, 0.003, 0.01])
        samples = []
        for t in times:
            p = base + rise * (t - start) + rng.randint(-8, 8) / 8
            samples.append((t, min(max(round(p * 8) / 8, 0.0), 100.0)))
        m = moment(now, samples)
        fields = [str(now), str(len(samples))]
        for t, p in samples:
            fields += [str(t), repr(p)]
        fields.append("none" if m is None else str(m))
        print(" ".join(fields))


if __name__ == "__main__":
    main()
