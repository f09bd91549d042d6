#include "pipeline.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "batch.hpp"
#include "diagnostics.hpp"
#include "lines.hpp"
#include "output.hpp"
#include "record.hpp"
#include "rows.hpp"
#include "worker.hpp"

namespace uplimit::table {
namespace {

// The rows go through two stages: this thread reads them and computes a batch at a time, and
// a second one formats and writes the batch before while this one reads the next. Each stage
// has about half of the work. The second thread starts with the first full batch, so that a
// short input or rows typed one by one never start it; without it, one thread does both.
//
// Rows of counts go one at a time instead: each is computed, then written out (records and
// messages) before the next one is computed, on this thread alone. Their limits take from
// microseconds to milliseconds a row, so a write a row costs nothing, and a row whose
// computation never ends or ends the process finds every row before it already written.
// Gaussian rows, computed thousands of times faster, keep their batches.
//
// Rows of --nuisance go one at a time as well. Their columns are those each file's header
// names: the first header read sets the records' columns, and with them the output's header
// line, which waits for it; a later file must name the same columns, in any order. A file
// whose header cannot be taken is not read, and the run ends with the status of a usage error
// once the other files are done.
class Run {
 public:
  Run(const Options& options, const Environment& env)
      : options_(options),
        style_(options.style),
        env_(env),
        row_by_row_(options.style.mode != Mode::gauss),
        out_(env.out_fd, kOutputBuffer),
        diagnostics_(env.err_fd, env.progress, env.progress_interval_ms),
        input_(env.max_line + 2) {}  // the longest line with CR LF

  int operator()() {
    if (style_.mode != Mode::nuisance && !out_.append(header(style_))) return output_failed();
    for (const std::string& file : options_.files) {
      if (!read_file(file)) return output_failed();
    }
    if (!settle() || !out_.flush()) return output_failed();
    diagnostics_.finish();
    if (header_refused_) return 2;
    return any_fault_ || bad_rows_ ? 1 : 0;
  }

 private:
  static constexpr std::size_t kOutputBuffer = std::size_t{1} << 18;

  // What is to happen with a batch after it is written.
  struct After {
    // The output and the messages go out: a read may wait next, or a row of counts is done.
    bool flush = false;
    std::uint64_t done = 0;  // the progress line: bytes of the file read, its size, its name
    std::uint64_t size = 0;
    std::string shown;
  };

  // One file's rows into the output; false only when the output failed.
  bool read_file(const std::string& file) {
    const bool is_stdin = file == "-";
    const std::string shown = is_stdin ? "standard input" : file;
    int fd = env_.stdin_fd;
    if (!is_stdin) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int error = is_stdin ? EBADF : errno;
      if (!settle()) return false;
      file_failed(shown, error);
      return true;
    }
    filling_->set_file(file, style_.file ? file_field(style_, file) : "");
    std::uint64_t size = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<std::uint64_t>(st.st_size);

    LineReader reader(fd, input_, env_.max_line);
    bool header_allowed = true;
    std::optional<Header> columns;  // the header of a file of --nuisance, once read
    bool ok = true;
    for (std::string_view line;;) {
      const LineReader::Next next = reader.next(line);
      if (next == LineReader::Next::end) break;
      if (next == LineReader::Next::refill) {
        // Before a read that may wait, everything so far goes out: rows typed one by one
        // come back one by one.
        // A read that would wait leaves time to see the output written, and a failed output
        // ends the run before it rather than after the next line typed.
        if (!hand_over(After{true, reader.bytes(), size, shown}) ||
            (!reader.ready() && !settle())) {
          ok = false;
          break;
        }
        if (!reader.fill()) {
          ok = settle();
          if (ok) file_failed(shown, reader.error());
          break;
        }
        continue;
      }
      // A byte order mark, which some spreadsheets write at the start of a text file, is not
      // part of the first line.
      if (reader.line_number() == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
      const Mode mode = style_.mode;
      const bool too_long = next == LineReader::Next::too_long;
      if (mode == Mode::nuisance && !columns) {
        if (!too_long && is_skipped(line)) continue;
        HeaderReading reading;
        if (too_long) {
          reading.fault = HeaderFault::too_long;
        } else {
          reading = read_header(line);
        }
        const Taken taken = take_header(reading, file, reader.line_number());
        if (taken == Taken::output_failed) ok = false;
        if (taken != Taken::yes) break;
        columns = reading.header;
        continue;
      }
      if (mode == Mode::nuisance) {
        const NuisanceRow row =
            too_long ? too_long_nuisance_row(*columns) : read_nuisance_row(line, *columns);
        if (row.row.kind != LineKind::row) continue;
        filling_->add(row, reader.line_number());
        if (filling_->full() && !hand_over(After{true, reader.bytes(), size, shown})) {
          ok = false;
          break;
        }
        continue;
      }
      // Gaussian rows' doubles only where a double-precision column needs them.
      const bool doubles = style_.unified || style_.accurate;
      const Row row = too_long ? too_long_row(mode) : read_row(line, header_allowed, mode, doubles);
      if (row.kind != LineKind::skipped) header_allowed = false;
      if (row.kind != LineKind::row) continue;
      filling_->add(row, reader.line_number());
      if (filling_->full() &&
          !hand_over(row_by_row_ ? After{true, reader.bytes(), size, shown} : After{})) {
        ok = false;
        break;
      }
    }
    if (ok && !hand_over(After{})) ok = false;
    if (!is_stdin) ::close(fd);
    return ok;
  }

  enum class Taken { yes, refused, output_failed };

  // The header of a file of --nuisance, read at line: the first one taken sets the records'
  // columns and writes the output's header line; a later one must name the same columns. One
  // that cannot be taken is reported, the file named as its rows' messages name it ("-" for
  // standard input), and its file not read.
  Taken take_header(const HeaderReading& reading, const std::string& file, std::uint64_t line) {
    const bool first = style_.nuisance.size == 0;
    std::string refusal;
    if (reading.fault != HeaderFault::none) {
      refusal = header_message(file, line, reading, env_.max_line);
    } else if (!first && reading.header.inputs() != first_header_.inputs()) {
      refusal = other_columns_message(file, line, reading.header, first_header_, first_file_);
    }
    // What was handed over before goes out first, the records and their messages.
    if (!settle()) return Taken::output_failed;
    if (!refusal.empty()) {
      header_refused_ = true;
      diagnostics_.message(refusal);
      return Taken::refused;
    }
    if (first) {
      style_.nuisance = nuisance_columns(reading.header);
      first_header_ = reading.header;
      first_file_ = file;
      // Out at once, as the header of the other modes is before the first read.
      if (!out_.append(header(style_)) || !out_.flush()) return Taken::output_failed;
    }
    return Taken::yes;
  }

  // Computes the batch being filled and has it written, on the second thread when there is
  // one; false when the output has failed.
  bool hand_over(After after) {
    if (filling_->size() == 0 && !after.flush) return true;
    filling_->compute(style_);
    if (!settle()) return false;
    rows_ += filling_->size();
    std::swap(filling_, writing_);
    filling_->clear();
    filling_->set_file(writing_->file(), writing_->field());
    if (writing_->full() && !row_by_row_) start_worker();
    auto job = [this, after = std::move(after), rows = rows_] {
      written_ = write(*writing_, after, rows);
    };
    if (worker_) {
      worker_->start(job);
    } else {
      job();
    }
    return true;
  }

  // Waits for the batch being written; false when the output has failed.
  bool settle() {
    if (worker_) worker_->wait();
    return written_;
  }

  // The second stage: a batch's records into the output and its messages to standard error,
  // in input order.
  bool write(Batch& batch, const After& after, std::uint64_t rows) {
    batch.format(style_, env_.max_line);
    for (const int part : {0, 1}) {
      if (!batch.messages(part).empty()) {
        bad_rows_ = true;
        diagnostics_.message(batch.messages(part));
      }
      if (!out_.append_large(batch.records(part))) return false;
    }
    if (after.flush) {
      if (!out_.flush()) return false;
      diagnostics_.flush();
      diagnostics_.progress(rows, after.done, after.size, after.shown);
    }
    return true;
  }

  void start_worker() {
    if (worker_ || worker_failed_) return;
    try {
      worker_ = std::make_unique<Worker>();
    } catch (const std::exception&) {
      worker_failed_ = true;  // no thread: one does all
    }
  }

  void file_failed(const std::string& shown, int error) {
    any_fault_ = true;
    diagnostics_.message(input_message(shown, error));
  }

  int output_failed() {
    settle();
    if (out_.error() == EPIPE) {
      // The reader has gone, having read what it wanted: nothing to report.
      diagnostics_.finish();
      return kOutputGone;
    }
    diagnostics_.message(output_message(env_.out_name, out_.error()));
    diagnostics_.finish();
    return 1;
  }

  const Options& options_;
  // The options' style; with --nuisance, the records' columns once the first header is read.
  Style style_;
  const Environment& env_;
  bool row_by_row_;  // a batch is one row, written out before the next is computed
  Output out_;
  Diagnostics diagnostics_;
  std::vector<char> input_;
  Batch batches_[2]{Batch(row_by_row_ ? 1 : env_.batch_rows),
                    Batch(row_by_row_ ? 1 : env_.batch_rows)};
  Batch* filling_ = &batches_[0];  // rows being read
  Batch* writing_ = &batches_[1];  // rows being written
  bool written_ = true;            // no write of a batch has failed
  bool bad_rows_ = false;          // written by the second stage
  bool any_fault_ = false;
  bool header_refused_ = false;  // a file of --nuisance whose header could not be taken
  Header first_header_;          // the first header taken, and its file
  std::string first_file_;
  std::uint64_t rows_ = 0;
  bool worker_failed_ = false;
  std::unique_ptr<Worker> worker_;  // last: joined before what its jobs use is gone
};

}  // namespace

int run_table(const Options& options, const Environment& env) { return Run(options, env)(); }

}  // namespace uplimit::table
