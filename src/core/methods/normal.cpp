#include "core/methods/normal.hpp"

#include <cmath>

namespace uplimit {

namespace {

constexpr double kInvSqrtPi = 0.564189583547756286948079451560772586;
constexpr double kPi = 3.14159265358979323846264338327950288;
constexpr double kSqrtHalfPi = 1.25331413731550025120788264240552263;

}  // namespace

// With f = Q - p, f' = -phi, f'' = z phi, Halley's step is delta / (1 + delta z / 2) with the
// Newton step delta = (Q - p) / phi.
double upper_tail_inverse(double p) {
  if (p == 0.5) return 0.0;  // exactly, so that z(1/2) = 0 starts a bracket at the boundary
  const double m = p < 0.5 ? p : 1.0 - p;
  const double t = std::sqrt(-2.0 * std::log(m));
  double z = t - (2.515517 + t * (0.802853 + t * 0.010328)) /
                     (1.0 + t * (1.432788 + t * (0.189269 + t * 0.001308)));
  if (p > 0.5) z = -z;
  for (int i = 0; i < 3; ++i) {
    const double phi = normal_density(z);
    if (phi == 0.0) break;
    const double delta = (upper_tail(z) - p) / phi;
    z += delta / (1.0 + 0.5 * delta * z);
  }
  return z;
}

double level_deviate(double cl) {
  return cl >= 0.5 ? upper_tail_inverse(1.0 - cl) : -upper_tail_inverse(cl);
}

double erfc_scaled_far(double x) {
  const double w = 1.0 / (2.0 * x * x);
  double s = 1.0;
  for (int k = 10; k >= 1; --k) s = 1.0 - (2.0 * k - 1.0) * w * s;
  return kInvSqrtPi / x * s;
}

double upper_tail_log(double t) {
  const double x = t * kSqrtHalf;
  if (x < 20.0) return std::log(0.5 * std::erfc(x));
  return -0.5 * t * t + std::log(0.5 * erfc_scaled_far(x));
}

// Below this log_p, e^log_p is no longer a normal double.
constexpr double kLogSmallestNormal = -708.0;

// Beyond this -log_p the asymptotic series' terms after ln(z sqrt(2 pi)) are below 1e-40 of z.
constexpr double kFarLogTail = 1e20;
constexpr double kLn2 = 0.693147180559945309417232121458176568;
constexpr double kSqrt2 = 1.41421356237309504880168872420969808;
constexpr double kLnSqrtTwoPi = 0.918938533204672741780329736405617640;

// With f(z) = ln Q(z) - log_p, f'(z) = -phi(z) / Q(z), which far out is -1 / (sqrt(2 pi) Q(z) /
// phi(z)) = -1 / (sqrt(pi / 2) erfc_scaled_far(z / sqrt 2)), about -z: Newton's steps from
// z^2 = 2 s - ln(4 pi s), s = -log_p (the series' first term), converge in three or four steps.
double upper_tail_inverse_log(double log_p) {
  if (log_p >= kLogSmallestNormal) return upper_tail_inverse(std::exp(log_p));
  const double s = -log_p;
  if (s > kFarLogTail) {
    // z^2 / 2 = s - ln(z sqrt(2 pi)) - O(1 / z^2): one step of that from z = sqrt(2 s) leaves
    // a relative error below (ln z / s)^2, and no product reaches 2 s, which may overflow.
    const double ln_z = 0.5 * (kLn2 + std::log(s));
    return kSqrt2 * std::sqrt(s - ln_z - kLnSqrtTwoPi);
  }
  double z = std::sqrt(2.0 * s - std::log(4.0 * kPi * s));
  for (int i = 0; i < 8; ++i) {
    const double slope = -1.0 / (kSqrtHalfPi * erfc_scaled_far(z * kSqrtHalf));
    const double step = (upper_tail_log(z) - log_p) / slope;
    z -= step;
    if (std::fabs(step) <= 0x1p-52 * z) break;
  }
  return z;
}

}  // namespace uplimit
