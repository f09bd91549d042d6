// Integrals of smooth functions over finite ranges for the double-precision methods: the
// 15-point Gauss-Kronrod rule on each panel, panels halved where the error is largest.
//
// The rule. On a panel [a, b] the 7-point Gauss-Legendre rule G7 is exact for polynomials of
// degree 13; the 15-point Kronrod extension K15 (A. S. Kronrod, Nodes and Weights of Quadrature
// Formulas, Consultants Bureau 1965) keeps G7's nodes, adds the 8 zeros of the Stieltjes
// polynomial E_8 (orthogonal to every polynomial of degree below 8 against P_7), and is exact to
// degree 23 (22, the odd degrees by symmetry). The nodes and weights below were computed for this
// file in 50-digit arithmetic: the Legendre and Stieltjes zeros by polynomial root finding, the
// Kronrod weights from the moment equations (their residue at degree 22 below 1e-50), the Gauss
// weights as 2 / ((1 - x^2) P_7'(x)^2); each is the double nearest its 36-digit value.
//
// Error. K15 is the panel's value; its error is estimated from |K15 - G7| as R. Piessens, E. de
// Doncker-Kapenga, C. W. Ueberhuber and D. K. Kahaner do (QUADPACK, Springer 1983):
// s min(1, (200 |K15 - G7| / s)^1.5), s the integral of |f - its mean| over the panel. For f
// analytic in the ellipse with foci a, b and semi-axis sum rho (b - a) / 2 the error of an
// n-point Gauss rule is below 64 M / (15 (rho^2 - 1) rho^(2n)) (L. N. Trefethen, Approximation
// Theory and Approximation Practice, SIAM 2013, theorem 19.3; M the bound of |f| there), so G7's
// error falls as rho^-14 and K15's as about rho^-24 (its degree): once G7 is good to a few digits
// K15 is good to some 1.7 times as many, for which the power 1.5 leaves a margin. On smooth
// bumps the estimate overstates K15's error by orders (the tests: 1e-8 said where K15 is exact to
// rounding). The panel with the largest estimate is halved until the estimates sum to at most
// `relative` times the magnitude of the integral (or `max_panels` panels are reached: the result
// then carries its estimate, for the caller to judge), so the evaluations, 15 a panel, follow the
// shape of the integrand. The tests integrate polynomials to degree 23 on one panel and peaked
// and steep functions to their tolerance against closed forms.
//
// Every function integrated here by the methods is log-concave and its range chosen from its own
// logarithm (bayes.cpp): unimodal on each panel, so no peak hides between nodes once the mode is
// a breakpoint.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <span>

namespace uplimit {

namespace detail {

// The Kronrod nodes in [0, 1], from 1 down: the odd positions (1, 3, 5, 7) are G7's nodes.
inline constexpr double kKronrodNodes[8] = {
    0.991455371120812639206854697526328517, 0.949107912342758524526189684047851262,
    0.864864423359769072789712788640926201, 0.741531185599394439863864773280788407,
    0.586087235467691130294144838258729598, 0.405845151377397166906606412076961463,
    0.207784955007898467600689403773244913, 0.0};
inline constexpr double kKronrodWeights[8] = {
    0.022935322010529224963732008058969592, 0.0630920926299785532907006631892042867,
    0.104790010322250183839876322541518017, 0.14065325971552591874518959051023792,
    0.169004726639267902826583426598550284, 0.190350578064785409913256402421013683,
    0.204432940075298892414161999234649085, 0.209482141084727828012999174891714264};
// G7's weights for kKronrodNodes[1], [3], [5] and [7] (the middle).
inline constexpr double kGaussWeights[4] = {
    0.129484966168869693270611432679082018, 0.279705391489276667901467771423779582,
    0.381830050505118944950369775488975134, 0.417959183673469387755102040816326531};

}  // namespace detail

// N integrals over one set of panels: `value` the K15 sums, `error` the estimate of the first.
template <std::size_t N>
struct Integral {
  std::array<double, N> value{};
  double error = 0.0;
  int panels = 0;
};

// K15 and the error estimate of component 0 on [a, b]; f(x) returns std::array<double, N>.
template <std::size_t N, class F>
[[nodiscard]] Integral<N> kronrod_panel(const F& f, double a, double b) {
  using detail::kGaussWeights;
  using detail::kKronrodNodes;
  using detail::kKronrodWeights;
  const double half = 0.5 * (b - a);
  const double middle = 0.5 * (a + b);
  Integral<N> out;
  out.panels = 1;
  std::array<double, N> kronrod{};
  double gauss = 0.0;
  std::array<double, 15> values{};  // component 0 at the nodes: 0..6 left, 7 middle, 8..14 right
  const std::array<double, N> centre = f(middle);
  values[7] = centre[0];
  for (std::size_t c = 0; c < N; ++c) kronrod[c] = kKronrodWeights[7] * centre[c];
  gauss = kGaussWeights[3] * centre[0];
  for (std::size_t k = 0; k < 7; ++k) {
    const double dx = half * kKronrodNodes[k];
    const std::array<double, N> left = f(middle - dx);
    const std::array<double, N> right = f(middle + dx);
    values[k] = left[0];
    values[8 + k] = right[0];
    for (std::size_t c = 0; c < N; ++c) kronrod[c] += kKronrodWeights[k] * (left[c] + right[c]);
    if (k % 2 == 1) gauss += kGaussWeights[k / 2] * (left[0] + right[0]);
  }
  for (std::size_t c = 0; c < N; ++c) out.value[c] = half * kronrod[c];
  // The spread of f about its mean on the panel (K15's weights): the scale of the estimate.
  const double mean = 0.5 * kronrod[0];
  double spread = kKronrodWeights[7] * std::fabs(values[7] - mean);
  for (std::size_t k = 0; k < 7; ++k)
    spread += kKronrodWeights[k] * (std::fabs(values[k] - mean) + std::fabs(values[8 + k] - mean));
  spread *= std::fabs(half);
  const double difference = std::fabs(half * (kronrod[0] - gauss));
  out.error = spread > 0.0 ? spread * std::fmin(1.0, std::pow(200.0 * difference / spread, 1.5))
                           : difference;
  return out;
}

// The integrals of f over [points[0], points.back()], the points (increasing; a point not above
// the one before starts no panel) the first panels' ends; panels halved as above. At most 128.
template <std::size_t N, class F>
[[nodiscard]] Integral<N> integrate(F f, std::span<const double> points, double relative,
                                    int max_panels = 128) {
  struct Panel {
    double a;
    double b;
    Integral<N> result;
  };
  constexpr int kCapacity = 128;
  std::array<Panel, kCapacity> panels{};
  int count = 0;
  const double* previous = nullptr;
  for (const double& p : points) {
    if (previous != nullptr && p > *previous && count < kCapacity) {
      panels[static_cast<std::size_t>(count)] = {*previous, p, kronrod_panel<N>(f, *previous, p)};
      ++count;
    }
    previous = &p;
  }
  if (max_panels > kCapacity) max_panels = kCapacity;
  auto total = [&] {
    Integral<N> sum;
    for (int i = 0; i < count; ++i) {
      const Integral<N>& r = panels[static_cast<std::size_t>(i)].result;
      for (std::size_t c = 0; c < N; ++c) sum.value[c] += r.value[c];
      sum.error += r.error;
    }
    sum.panels = count;
    return sum;
  };
  for (;;) {
    const Integral<N> sum = total();
    if (count == 0 || !(sum.error > relative * std::fabs(sum.value[0])) || count >= max_panels)
      return sum;
    int worst = 0;
    for (int i = 1; i < count; ++i)
      if (panels[static_cast<std::size_t>(i)].result.error >
          panels[static_cast<std::size_t>(worst)].result.error)
        worst = i;
    Panel& p = panels[static_cast<std::size_t>(worst)];
    const double mid = 0.5 * (p.a + p.b);
    if (!(mid > p.a && mid < p.b)) return sum;  // the panel cannot be halved in doubles
    panels[static_cast<std::size_t>(count)] = {mid, p.b, kronrod_panel<N>(f, mid, p.b)};
    p = {p.a, mid, kronrod_panel<N>(f, p.a, mid)};
    ++count;
  }
}

template <std::size_t N, class F>
[[nodiscard]] Integral<N> integrate(F f, std::initializer_list<double> points, double relative,
                                    int max_panels = 128) {
  return integrate<N>(f, std::span<const double>(points.begin(), points.size()), relative,
                      max_panels);
}

}  // namespace uplimit
