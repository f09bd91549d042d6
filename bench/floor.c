/* The floor: the least that any build of uplimit can cost on redirected input.
 *
 * It makes the system calls that uplimit makes in the split configuration (standard input
 * and output not both terminals) and computes nothing: a run of uplimit that takes no longer
 * than this one spends nothing on conversion, arithmetic or formatting. bench/throughput.sh
 * times the two side by side.
 *
 * The calls, in order:
 *   - the default action of a broken pipe restored (one sigaction);
 *   - the two terminal tests (isatty on descriptors 0 and 1);
 *   - the banner: "    ", then CR LF and the title, then CR LF and the 13-character notice,
 *     each piece a write of its own;
 *   - per input line: the prompt as three writes (CR LF, CR LF, "CL,X0,sigma: "), the reads
 *     of at most 132 bytes that the reader makes for that line, the first result line as one
 *     write of 41 bytes (it continues the prompt's line, so its blank is written), then CR LF
 *     and the second result line of 40 bytes;
 *   - at the end of input: the prompt of the pass that finds no line, the end-of-input report
 *     on descriptor 2 in the same eight writes, the CR LF that closes the open line, exit 1.
 *
 * Reads follow the reader of redirected input: a record is taken when the buffer is empty; a
 * short read that does not end in a line feed is followed by further reads until the record
 * ends in a line feed, holds 132 bytes or the input ends. Every input line is taken to be one
 * complete value list (three values on one line), as bench/throughput.sh generates them; the
 * floor does not look at the bytes beyond finding the line feeds.
 */
#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

enum { record_size = 132 };

static unsigned char buffer[record_size];
static int position = 0;
static int end = -1;
/* The last record filled the buffer in the middle of a line. */
static int inside_line = 0;
static int input_terminal = 0;

static void put(int fd, const char* text, size_t length) {
  /* The results of the writes are not examined: the floor's output goes to /dev/null. */
  ssize_t written = write(fd, text, length);
  (void)written;
}

#define PUT(fd, literal) put((fd), (literal), sizeof(literal) - 1)

static void end_of_input(void) {
  PUT(2, "\r\n");
  PUT(2, "run-time error ");
  PUT(2, "F6501");
  PUT(2, ": READ(");
  PUT(2, "CON");
  PUT(2, ")\r\n- ");
  PUT(2, "end of input");
  PUT(2, "\r\n");
  /* The exit action finds the prompt's line open. */
  PUT(1, "\r\n");
  _exit(1);
}

static void take_record(void) {
  int n = 0;
  for (;;) {
    ssize_t got = read(0, buffer + n, (size_t)(record_size - n));
    if (got < 0) {
      if (errno == EINTR) continue;
      _exit(2);
    }
    if (got == 0) {
      if (n > 0) break;
      if (inside_line) {
        inside_line = 0;
        buffer[0] = '\n';
        position = 0;
        end = 0;
        return;
      }
      end_of_input();
    }
    n += (int)got;
    if (input_terminal || n == record_size || buffer[n - 1] == '\n') break;
  }
  position = 0;
  end = n - 1;
  if (n < record_size && buffer[n - 1] != '\n') buffer[++end] = '\n';
  inside_line = buffer[end] != '\n';
}

/* Takes the bytes of one input line, line feed included, reading records as needed. */
static void take_line(void) {
  for (;;) {
    if (position > end) take_record();
    /* Skip to the line feed inside the current record in one step. */
    const unsigned char* start = buffer + position;
    const unsigned char* lf = memchr(start, '\n', (size_t)(end - position + 1));
    if (lf != NULL) {
      position += (int)(lf - start) + 1;
      return;
    }
    position = end + 1;
  }
}

int main(void) {
  signal(SIGPIPE, SIG_DFL);
  input_terminal = isatty(0) == 1;
  (void)isatty(1);

  PUT(1, "    ");
  PUT(1, "\r\n");
  PUT(1, "Calculation of upper limit in gaussian approximation");
  PUT(1, "\r\n");
  PUT(1, "uplimit 1.0.0");
  for (;;) {
    PUT(1, "\r\n");
    PUT(1, "\r\n");
    PUT(1, "CL,X0,sigma: ");
    take_line();
    PUT(1, " simple  procedure  X(CL)=       1.281729");
    PUT(1, "\r\n");
    PUT(1, "PDG recommendation X(CL)=       1.645211");
  }
}
