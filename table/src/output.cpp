/*
 * Gathers text in a fixed buffer and writes it to a descriptor in large pieces. write_all keeps
 * going through partial and interrupted writes, and polls when the descriptor is non-blocking. The
 * first errno is kept in error_, and flush writes nothing after it.
 */
#include "output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace uplimit::table {

int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n >= 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A descriptor left non-blocking by whatever set it up: wait until it takes more.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

bool Output::append(std::string_view text) {
  if (text.empty()) return true;  // (an empty view may have no data at all)
  if (used_ + text.size() > capacity_) {
    if (!flush()) return false;
    // After the flush used_ is 0, so only text larger than the whole buffer bypasses it: with 256
    // KiB capacity, 300 KiB goes out in one write_all.
    if (text.size() > capacity_) {
      error_ = write_all(fd_, text.data(), text.size());
      return error_ == 0;
    }
  }
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
  return true;
}

bool Output::append_large(std::string_view text) {
  // A quarter of the capacity (64 KiB for a 256 KiB buffer) is the point where copying stops
  // paying.
  if (text.size() < capacity_ / 4) return append(text);
  if (!flush()) return false;
  error_ = write_all(fd_, text.data(), text.size());
  return error_ == 0;
}

bool Output::flush() {
  if (error_ == 0 && used_ > 0) error_ = write_all(fd_, buffer_.get(), used_);
  // Emptied even when the write failed or was skipped, so a later copy in append stays within
  // capacity.
  used_ = 0;
  return error_ == 0;
}

}  // namespace uplimit::table
