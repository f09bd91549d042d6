// Digests of what uplimit_compute_n gives over whole passes, one line per block of inputs, so
// that its paths can be compared by a plain diff: every path (UPLIMIT_PASS forces one; the path
// that ran is printed on standard error) and every processor must print the same lines
// (scripts/compare_pass_paths.sh). With no argument every 997th input of each sweep, with
// --stride N every N-th, with --all every one (about 3.2 10^9 passes); --path prints the path
// alone.
//
//   cl:  every Real CL in (0, 1) at (X0, sigma) = (0, 1), (-1.5, 2) and (3e-3, 7.5e-4);
//   x0:  every Real X0 with |X0| < 40, both signs, at CL 0.9 and sigma 1.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "uplimit/uplimit.h"

namespace {

// FNV-1a over the bytes of the three results' bits and the status, little end first.
struct Digest {
  std::uint64_t state = 0xcbf29ce484222325U;
  void add(std::uint32_t v) {
    for (int i = 0; i < 4; ++i, v >>= 8) state = (state ^ (v & 0xFF)) * 0x100000001b3U;
  }
};

struct Block {
  std::vector<float> cl, x0, sigma;
  std::uint64_t first = 0;  // the sweep index of its first input
};

void flush(const char* sweep, Block& b) {
  if (b.cl.empty()) return;
  const std::size_t n = b.cl.size();
  std::vector<uplimit_result> results(n, uplimit_result{0.0F, 0.0F, 0.0F});
  std::vector<int> status(n, 0);
  uplimit_compute_n(n, b.cl.data(), b.x0.data(), b.sigma.data(), results.data(), status.data());
  Digest d;
  for (std::size_t i = 0; i < n; ++i) {
    d.add(static_cast<std::uint32_t>(status[i]));
    if (status[i] != UPLIMIT_OK) continue;
    d.add(std::bit_cast<std::uint32_t>(results[i].simple));
    d.add(std::bit_cast<std::uint32_t>(results[i].recommended));
    d.add(std::bit_cast<std::uint32_t>(results[i].p_neg));
  }
  std::printf("%s from %llu: %zu passes, %016llx\n", sweep,
              static_cast<unsigned long long>(b.first), n,
              static_cast<unsigned long long>(d.state));
  b = Block{};
}

void add(const char* sweep, Block& b, std::uint64_t index, float cl, float x0, float sigma) {
  if (b.cl.empty()) b.first = index;
  b.cl.push_back(cl);
  b.x0.push_back(x0);
  b.sigma.push_back(sigma);
  if (b.cl.size() == (std::size_t{1} << 22)) flush(sweep, b);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t stride = 997;
  if (argc == 2 && std::string_view(argv[1]) == "--path") {
    std::puts(uplimit_pass_path());
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--all") {
    stride = 1;
  } else if (argc == 3 && std::string_view(argv[1]) == "--stride") {
    stride = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    if (stride == 0) stride = 1;
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--stride N | --all | --path]\n", argv[0]);
    return 2;
  }
  std::fprintf(stderr, "path: %s\n", uplimit_pass_path());
  Block b;
  const float settings[][2] = {{0.0F, 1.0F}, {-1.5F, 2.0F}, {3.0e-3F, 7.5e-4F}};
  std::uint64_t index = 0;
  for (const auto& xs : settings) {
    for (std::uint64_t bits = 1; bits < 0x3F800000U; bits += stride, ++index)
      add("cl", b, index, std::bit_cast<float>(static_cast<std::uint32_t>(bits)), xs[0], xs[1]);
  }
  flush("cl", b);
  index = 0;
  const std::uint32_t forty = std::bit_cast<std::uint32_t>(40.0F);
  for (std::uint64_t bits = 0; bits < forty; bits += stride, ++index) {
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    add("x0", b, 2 * index, 0.9F, x, 1.0F);
    add("x0", b, 2 * index + 1, 0.9F, -x, 1.0F);
  }
  flush("x0", b);
  return 0;
}
