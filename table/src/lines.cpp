#include "lines.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace uplimit::table {

LineReader::Next LineReader::next(std::string_view& line) {
  // The next line feed is kept between calls: in a file of CR line ends there is none, and
  // looking for it again at every line would scan the whole buffer each time.
  if (!lf_known_ || lf_at_ < scanned_) {
    const char* const found =
        static_cast<const char*>(std::memchr(buf_ + scanned_, '\n', end_ - scanned_));
    lf_at_ = found != nullptr ? static_cast<std::size_t>(found - buf_) : end_;
    lf_known_ = true;
  }
  const std::size_t lf_at = lf_at_;
  const bool lf = lf_at < end_;
  // A carriage return before the line feed: the line ends there, and so does the line end
  // when it is alone. Whether it is alone is known only from the byte after it.
  const char* const cr =
      static_cast<const char*>(std::memchr(buf_ + scanned_, '\r', lf_at - scanned_));
  std::size_t stop = end_;   // where the line ends
  std::size_t after = end_;  // where the next line begins
  if (cr != nullptr) {
    stop = static_cast<std::size_t>(cr - buf_);
    if (stop + 1 == end_ && !eof_) return wait_at(stop);
    after = lf && stop + 1 == lf_at ? lf_at + 1 : stop + 1;
  } else if (lf) {
    stop = lf_at;
    after = lf_at + 1;
  } else if (!eof_ || begin_ == end_) {
    if (eof_) {
      if (!skipping_) return Next::end;
      skipping_ = false;  // a too-long last line without a line end
      ++line_number_;
      return Next::too_long;
    }
    return wait_at(end_);
  }
  line = std::string_view(buf_ + begin_, stop - begin_);
  begin_ = scanned_ = after;
  ++line_number_;
  const bool cut = skipping_;
  skipping_ = false;
  return cut || line.size() > max_line_ ? Next::too_long : Next::line;
}

bool LineReader::fill() {
  lf_known_ = false;
  if (begin_ > 0) {
    std::memmove(buf_, buf_ + begin_, end_ - begin_);
    end_ -= begin_;
    scanned_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buf_ + end_, capacity_ - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      bytes_ += static_cast<std::uint64_t>(n);
      return true;
    }
    if (n == 0) {
      eof_ = true;
      return true;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Input left non-blocking (an empty pipe whose writer has more to come): wait for it,
      // as for a blocking one.
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, -1);
    } else if (errno != EINTR) {
      error_ = errno;
      return false;
    }
  }
}

bool LineReader::ready() const {
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// No line end is known in [begin_, from): more must be read.
LineReader::Next LineReader::wait_at(std::size_t from) {
  scanned_ = from;
  lf_known_ = false;  // the buffer is about to move and grow
  if (begin_ == 0 && end_ == capacity_) {
    // The line fills the buffer: what is held is dropped, and the rest of the line too. A
    // carriage return last in the buffer is kept: the next byte tells whether it ended the
    // line alone.
    skipping_ = true;
    const bool cr = scanned_ < end_;
    begin_ = scanned_ = 0;
    end_ = cr ? 1 : 0;
    buf_[0] = '\r';
  }
  return Next::refill;
}

}  // namespace uplimit::table
