// POSIX helpers of the backup subsystem (see sys.h).
#include "backup/sys.h"

#include "core/path_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/os_error.h"
#include "core/utf8.h"

namespace zvx::backup {

// Wraps the system calls and text rules the backup code shares. StoreLock::take() opens a store's
// lock file, waits for its flock and returns an owner whose destructor gives it up. read_clock()
// derives every form from a single reading, so the day, time and timestamp of one record agree.
// same_path() and join_path() treat paths purely as text: links are not resolved, and "." or ".."
// is a component like any other.
UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) reset(o.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

// ---- store lock ---------------------------------------------------------

Result<StoreLock> StoreLock::take(Fs& fs, const std::string& store_dir) {
  int fd = -1;
  // O_NOFOLLOW: a link planted under the lock's name must not make us
  // create or truncate a file elsewhere.
  int e = fs.open(join_path(store_dir, kFileName), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666, fd);
  if (e) return fail(os_error_text(e));
  int r;
  // The call blocks until the other holder is done. A signal can interrupt that wait, which is no
  // failure, so the wait is resumed.
  do {
    r = ::flock(fd, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS) {
    // Saved before the close, which may itself change errno.
    e = errno;
    fs.close(fd);
    return fail(os_error_text(e));
  }
  return StoreLock(&fs, fd);
}

StoreLock::~StoreLock() {
  // Closing the descriptor releases the flock.
  if (fd_ >= 0) fs_->close(fd_);
}

// ---- clock --------------------------------------------------------------

ClockReading read_clock() {
  ClockReading c;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec >= 0) {
    c.unix_ms = std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    c.unix_ns = std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  tm lt{};
  localtime_r(&ts.tv_sec, &lt);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y%m%d", &lt);
  c.day = buf;
  std::strftime(buf, sizeof buf, "%H%M%S", &lt);
  c.hhmmss = buf;

  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &lt);
  std::string text = buf;
  // The fewest of 3, 6 or 9 digits that show every non-zero digit.
  long ns = ts.tv_nsec;
  if (ns != 0) {
    char frac[32];
    // 120000000 ns gives ".120", 120500000 gives ".120500" and 1 gives ".000000001". The coarsest
    // unit is tested first, since a multiple of 1000000 is also one of 1000.
    if (ns % 1000000 == 0)
      std::snprintf(frac, sizeof frac, ".%03ld", ns / 1000000);
    else if (ns % 1000 == 0)
      std::snprintf(frac, sizeof frac, ".%06ld", ns / 1000);
    else
      std::snprintf(frac, sizeof frac, ".%09ld", ns);
    text += frac;
  }
  long off = lt.tm_gmtoff;
  // The sign is taken off first, because division and remainder of a negative offset would both be
  // negative. An offset of -12600 seconds becomes 12600, giving 3 hours and 1800 / 60 = 30
  // minutes: "-03:30".
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  text += buf;
  c.rfc3339 = std::move(text);
  return c;
}

// ---- texts and paths ----------------------------------------------------

std::string trim_unicode(std::string_view text) {
  std::u32string cps = utf8_decode(text);
  std::size_t b = 0, e = cps.size();
  while (b < e && is_unicode_space(cps[b])) ++b;
  while (e > b && is_unicode_space(cps[e - 1])) --e;
  // Valid text with nothing to trim is returned byte for byte, without being encoded again.
  if (b == 0 && e == cps.size() && is_valid_utf8(text)) return std::string(text);
  return utf8_encode(std::u32string_view(cps).substr(b, e - b));
}

std::string path_text(std::string_view path) { return path_to_page(path); }

namespace {
// Empty pieces are dropped, so "/a//b/" and "a/b" both give a and b. That is why same_path()
// compares the leading slash separately. The views point into the caller's text and must not
// outlive it.
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    if (j > i) out.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}
}  // namespace

bool same_path(std::string_view a, std::string_view b) {
  bool abs_a = !a.empty() && a[0] == '/';
  bool abs_b = !b.empty() && b[0] == '/';
  return abs_a == abs_b && components(a) == components(b);
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  // An empty dir gets no separator: the result is the bare name, still relative, not a path under
  // the root.
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string_view last_component(std::string_view path) {
  auto i = path.rfind('/');
  return i == std::string_view::npos ? path : path.substr(i + 1);
}

std::string parent_path(std::string_view path) {
  auto i = path.rfind('/');
  if (i == std::string_view::npos) return {};
  // The parent of "/x" is the root. The general case below would cut it to "", which means no
  // parent.
  if (i == 0) return "/";
  return std::string(path.substr(0, i));
}

bool valid_utf8_lines(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // The mask holds the top bit of each of the 8 bytes, so a non-zero result means at least one
      // is not ASCII. The bytes are copied into w because p need not be aligned.
      if (w & 0x8080808080808080ULL) break;
      p += 8;
    }
    while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
    if (p == end) break;
    // A byte above ASCII: check up to the end of its line.
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = nl ? nl : end;
    if (!is_valid_utf8(std::string_view(p, static_cast<std::size_t>(stop - p)))) return false;
    // The byte at p was not a line feed, so stop lies beyond it and the loop always advances. The
    // line feed itself is ASCII and is skipped in the next round.
    p = stop;
  }
  return true;
}

}  // namespace zvx::backup
