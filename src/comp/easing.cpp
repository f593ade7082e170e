#include "comp/easing.h"

#include <algorithm>
#include <cmath>

namespace velka {

namespace {

// One coordinate of the Bezier from (0, 0) to (1, 1) with control values a, b.
double bezier(double a, double b, double s) {
  double u = 1 - s;
  return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

double bezier_slope(double a, double b, double s) {
  double u = 1 - s;
  return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
}

}  // namespace

float Easing::apply(float t) const {
  if (!(t > 0)) return 0;  // also NaN
  if (t >= 1) return 1;
  switch (kind) {
    case Kind::Linear: return t;
    case Kind::Step: {
      int n = std::max(steps, 1);
      return std::floor(t * static_cast<float>(n)) / static_cast<float>(n);
    }
    case Kind::CubicBezier: break;
  }
  // Find s with x(s) = t: Newton from t, bisection when the slope is flat
  // or Newton leaves the interval. x is monotonic for x1, x2 in 0..1.
  double cx1 = std::clamp(x1, 0.0f, 1.0f), cx2 = std::clamp(x2, 0.0f, 1.0f);
  double lo = 0, hi = 1, s = t;
  for (int i = 0; i < 40; ++i) {
    double x = bezier(cx1, cx2, s) - t;
    if (std::fabs(x) < 1e-7) break;
    if (x > 0) hi = s;
    else lo = s;
    double d = bezier_slope(cx1, cx2, s);
    double next = d > 1e-6 ? s - x / d : -1;
    s = (next > lo && next < hi) ? next : (lo + hi) / 2;
  }
  return static_cast<float>(bezier(y1, y2, s));
}

}  // namespace velka
