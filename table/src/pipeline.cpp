#include "pipeline.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "record.hpp"
#include "rows.hpp"

namespace uplimit::table {
namespace {

using Clock = std::chrono::steady_clock;

// Writes all of data, through interrupted and partial writes and a non-blocking descriptor.
// Returns 0 or the errno of the failure.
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

// The records, gathered and written in large pieces. The first failed write stops the run.
class Output {
 public:
  Output(int fd, std::size_t capacity)
      : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}

  bool append(std::string_view text) {
    if (used_ + text.size() > capacity_) {
      if (!flush()) return false;
      if (text.size() > capacity_) {
        error_ = write_all(fd_, text.data(), text.size());
        return error_ == 0;
      }
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
    return true;
  }
  // A large piece goes out directly, after what is gathered.
  bool append_large(std::string_view text) {
    if (text.size() < capacity_ / 4) return append(text);
    if (!flush()) return false;
    error_ = write_all(fd_, text.data(), text.size());
    return error_ == 0;
  }
  bool flush() {
    if (error_ == 0 && used_ > 0) error_ = write_all(fd_, buffer_.get(), used_);
    used_ = 0;
    return error_ == 0;
  }
  [[nodiscard]] int error() const { return error_; }

 private:
  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  int error_ = 0;
};

// Standard error: the messages, and on a terminal the progress line, which is erased before
// messages are written and drawn again after them.
class Diagnostics {
 public:
  explicit Diagnostics(const Environment& env) : env_(env), start_(Clock::now()), last_(start_) {}

  // Whole lines, each ending in a line feed.
  void message(std::string_view text) {
    pending_ += text;
    if (pending_.size() >= kFlushAt) flush();
  }
  void flush() {
    if (pending_.empty()) return;
    std::string out;
    if (!shown_.empty()) out = "\r\033[K";
    out += pending_;
    if (!shown_.empty()) out += "\r" + shown_ + "\033[K";
    // Nowhere is left to report a failure to write standard error; the exit status still
    // tells.
    write_all(env_.err_fd, out.data(), out.size());
    pending_.clear();
  }
  // Redraws the progress line if it is due.
  void progress(std::uint64_t rows, std::uint64_t done, std::uint64_t size,
                const std::string& name) {
    if (!env_.progress) return;
    const Clock::time_point now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(env_.progress_interval_ms)) return;
    last_ = now;
    flush();
    shown_ =
        progress_text(rows, std::chrono::duration<double>(now - start_).count(), done, size, name);
    const std::string out = "\r" + shown_ + "\033[K";
    write_all(env_.err_fd, out.data(), out.size());
  }
  // Writes what is pending and leaves the terminal's line as it was before the run.
  void finish() {
    flush();
    if (!shown_.empty()) write_all(env_.err_fd, "\r\033[K", 4);
    shown_.clear();
  }

 private:
  static constexpr std::size_t kFlushAt = 16384;
  const Environment& env_;
  Clock::time_point start_;
  Clock::time_point last_;
  std::string pending_;
  std::string shown_;  // the progress line on the terminal, if any
};

// Lines from a descriptor through one buffer of fixed size: each line is handed out in place,
// without its line end; a line that does not fit is skipped to its end and reported as too
// long. A line ends at a line feed, a carriage return and a line feed, or a carriage return
// alone (the files of old Macintosh programs): such a file is not one enormous bad line.
class LineReader {
 public:
  enum class Next { line, too_long, refill, end };

  LineReader(int fd, std::vector<char>& buffer, std::size_t max_line)
      : fd_(fd), buf_(buffer.data()), capacity_(buffer.size()), max_line_(max_line) {}

  // The next line (without its line end) in line, or what must happen first.
  Next next(std::string_view& line) {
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

  // Reads more; false on a read error (errno in error()).
  bool fill() {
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

  [[nodiscard]] std::uint64_t line_number() const { return line_number_; }
  [[nodiscard]] std::uint64_t bytes() const { return bytes_; }
  [[nodiscard]] int error() const { return error_; }

 private:
  // No line end is known in [begin_, from): more must be read.
  Next wait_at(std::size_t from) {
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

  int fd_;
  char* buf_;
  std::size_t capacity_;
  std::size_t max_line_;
  std::size_t begin_ = 0;    // the first byte not handed out
  std::size_t scanned_ = 0;  // no line end in [begin_, scanned_)
  std::size_t end_ = 0;
  std::size_t lf_at_ = 0;  // when lf_known_: the first line feed from scanned_, or end_
  bool lf_known_ = false;
  bool eof_ = false;
  bool skipping_ = false;  // inside a line too long to hold
  std::uint64_t line_number_ = 0;
  std::uint64_t bytes_ = 0;
  int error_ = 0;
};

std::string errno_text(int error) { return std::strerror(error); }

// A second thread that runs one job at a time for the caller, which waits for it.
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void start(std::function<void()> job) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job_ = std::move(job);
      busy_ = true;
    }
    wake_.notify_one();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || (busy_ && job_); });
      if (stop_) return;
      std::function<void()> job = std::move(job_);
      job_ = nullptr;
      lock.unlock();
      job();
      lock.lock();
      busy_ = false;
      done_.notify_one();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> job_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

class Run {
 public:
  Run(const Options& options, const Environment& env)
      : options_(options),
        env_(env),
        out_(env.out_fd, kOutputBuffer),
        diagnostics_(env),
        input_(env.max_line + 2) {  // the longest line with CR LF
    batch_.reserve(kBatch);
  }

  int operator()() {
    if (!out_.append(header(options_.style))) return output_failed();
    for (const std::string& file : options_.files) {
      if (!read_file(file)) return output_failed();
    }
    if (!out_.flush()) return output_failed();
    diagnostics_.finish();
    return any_fault_ ? 1 : 0;
  }

 private:
  static constexpr std::size_t kOutputBuffer = std::size_t{1} << 18;
  // Rows are read into a batch, then computed and written, the batch's two halves on two
  // threads when it is large enough to pay for the hand-over.
  static constexpr std::size_t kBatch = 8192;
  static constexpr std::size_t kParallelFrom = 1024;
  static constexpr std::size_t kShownText = 41;  // enough to show that a text was cut short

  struct Pending {
    Row row;
    std::uint64_t line = 0;
    std::array<char, kShownText> text{};  // the row's bad field (Row::bad_text), kept
  };
  // What one thread made of its share of a batch.
  struct Part {
    std::unique_ptr<char[]> records;  // room for `capacity` bytes
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::string messages;
    NumberCache cache;
  };

  // One file's rows into the output; false only when the output failed.
  bool read_file(const std::string& file) {
    const bool is_stdin = file == "-";
    const std::string shown = is_stdin ? "standard input" : file;
    if (options_.style.file) file_field_ = file_field(options_.style, file);
    int fd = env_.stdin_fd;
    if (!is_stdin) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      file_failed(shown, is_stdin ? EBADF : errno);
      return true;
    }
    std::uint64_t size = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<std::uint64_t>(st.st_size);

    LineReader reader(fd, input_, env_.max_line);
    bool header_allowed = true;
    bool ok = true;
    for (std::string_view line;;) {
      const LineReader::Next next = reader.next(line);
      if (next == LineReader::Next::end) break;
      if (next == LineReader::Next::refill) {
        // Before a read that may wait, everything so far goes out: rows typed one by one
        // come back one by one.
        if (!write_batch(file) || !out_.flush()) {
          ok = false;
          break;
        }
        diagnostics_.flush();
        diagnostics_.progress(rows_, reader.bytes(), size, shown);
        if (!reader.fill()) {
          file_failed(shown, reader.error());
          break;
        }
        continue;
      }
      // A byte order mark, which some spreadsheets write at the start of a text file, is not
      // part of the first line.
      if (reader.line_number() == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
      Pending& p = batch_.emplace_back();
      p.row = next == LineReader::Next::too_long ? too_long_row() : read_row(line, header_allowed);
      p.line = reader.line_number();
      if (p.row.kind != LineKind::skipped) header_allowed = false;
      if (p.row.kind != LineKind::row) {
        batch_.pop_back();
        continue;
      }
      if (p.row.fault == Fault::read) {
        // The line is gone after the next read; its bad field's beginning is kept.
        const std::size_t n = std::min(p.row.bad_text.size(), kShownText);
        std::memcpy(p.text.data(), p.row.bad_text.data(), n);
        p.row.bad_text = std::string_view(p.text.data(), n);
      }
      if (batch_.size() == kBatch && !write_batch(file)) {
        ok = false;
        break;
      }
    }
    if (ok && !write_batch(file)) ok = false;
    if (!is_stdin) ::close(fd);
    return ok;
  }

  // Computes and formats batch_[begin, end) into part.
  void make_part(std::size_t begin, std::size_t end, const std::string& file, Part& part) {
    part.size = 0;
    part.messages.clear();
    if (const std::size_t need = (end - begin) * (kMaxRecord + file_field_.size());
        part.capacity < need) {
      // Grown to the largest share of a batch, so that a short input allocates little.
      part.capacity = need;
      part.records = std::make_unique_for_overwrite<char[]>(need);
    }
    char* at = part.records.get();
    for (std::size_t i = begin; i < end; ++i) {
      Pending& p = batch_[i];
      const Limits limits = compute_row(p.row, options_.style.unified);
      at = write_record(options_.style, p.line, p.row, limits, at, &part.cache, file_field_);
      if (p.row.fault != Fault::none) {
        part.messages +=
            file + ":" + std::to_string(p.line) + ": " + describe(p.row, env_.max_line) + "\n";
      }
    }
    part.size = static_cast<std::size_t>(at - part.records.get());
  }

  // The batch into the output and its messages to standard error, in input order.
  bool write_batch(const std::string& file) {
    const std::size_t n = batch_.size();
    if (n == 0) return true;
    std::size_t parts = 1;
    if (n >= kParallelFrom && start_worker()) {
      parts = 2;
      worker_->start([this, n, &file] { make_part(n / 2, n, file, parts_[1]); });
      make_part(0, n / 2, file, parts_[0]);
      worker_->wait();
    } else {
      make_part(0, n, file, parts_[0]);
    }
    rows_ += n;
    batch_.clear();
    for (std::size_t i = 0; i < parts; ++i) {
      if (!parts_[i].messages.empty()) {
        any_fault_ = true;
        diagnostics_.message(parts_[i].messages);
      }
      if (!out_.append_large(std::string_view(parts_[i].records.get(), parts_[i].size)))
        return false;
    }
    return true;
  }

  // The second thread, started at the first batch that needs it; false when none can be had.
  bool start_worker() {
    if (!worker_ && !worker_failed_) {
      try {
        worker_ = std::make_unique<Worker>();
      } catch (const std::exception&) {
        worker_failed_ = true;  // no thread: one does all
      }
    }
    return worker_ != nullptr;
  }

  void file_failed(const std::string& shown, int error) {
    any_fault_ = true;
    diagnostics_.message("uplimit-table: " + shown + ": " + errno_text(error) + "\n");
  }

  int output_failed() {
    if (out_.error() == EPIPE) {
      // The reader has gone, having read what it wanted: nothing to report.
      diagnostics_.finish();
      return kOutputGone;
    }
    diagnostics_.message("uplimit-table: error writing " + env_.out_name + ": " +
                         errno_text(out_.error()) + "\n");
    diagnostics_.finish();
    return 1;
  }

  const Options& options_;
  const Environment& env_;
  Output out_;
  Diagnostics diagnostics_;
  std::vector<char> input_;
  std::string file_field_;  // the current file's field of the file column, if there is one
  std::vector<Pending> batch_;
  std::array<Part, 2> parts_;
  std::unique_ptr<Worker> worker_;
  bool worker_failed_ = false;
  std::uint64_t rows_ = 0;
  bool any_fault_ = false;
};

}  // namespace

int run_table(const Options& options, const Environment& env) { return Run(options, env)(); }

std::string progress_text(std::uint64_t rows, double seconds, std::uint64_t done,
                          std::uint64_t size, const std::string& name) {
  const double rate = seconds > 0 ? static_cast<double>(rows) / seconds : 0.0;
  char number[32];
  if (rate >= 1e6) {
    std::snprintf(number, sizeof number, "%.2fM", rate / 1e6);
  } else if (rate >= 1e3) {
    std::snprintf(number, sizeof number, "%.1fk", rate / 1e3);
  } else {
    std::snprintf(number, sizeof number, "%.0f", rate);
  }
  std::string text = "uplimit-table: " + std::to_string(rows) + " rows, " + number + " rows/s";
  if (size > 0) {
    const double share = 100.0 * static_cast<double>(done) / static_cast<double>(size);
    std::snprintf(number, sizeof number, "%.0f%%", share < 100.0 ? share : 100.0);
    text += std::string(", ") + number + " of " + name;
  }
  return text;
}

}  // namespace uplimit::table
