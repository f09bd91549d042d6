// Writing to a file descriptor: the records gathered and written in large pieces, through
// interrupted and partial writes and a descriptor left non-blocking. The first failed write
// stops all later ones; its errno (EPIPE when the reader has gone) is kept for the caller.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace uplimit::table {

// Writes all of data. Returns 0 or the errno of the failure.
int write_all(int fd, const char* data, std::size_t size);

class Output {
 public:
  Output(int fd, std::size_t capacity)
      : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}

  // Each returns false once a write has failed.
  bool append(std::string_view text);
  // A large piece goes out directly, after what is gathered.
  bool append_large(std::string_view text);
  bool flush();
  [[nodiscard]] int error() const { return error_; }

 private:
  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace uplimit::table
