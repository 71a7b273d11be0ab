// Whole-file reads (see read_file.h).
#include "core/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "core/fresh_pages.h"
#include "core/maintenance_log.h"
#include "core/utf8.h"

namespace zvx {
namespace {

// A file of this size or more is read straight into its buffer, whose pages
// are asked for in one call first: a fresh block of tens of megabytes costs
// more in page faults than in reading.
constexpr std::size_t kDirectRead = std::size_t{1} << 20;

// Reads up to `limit` bytes more than `out` holds; 0 or an errno value.
// `more` tells whether the file had bytes beyond the limit. `expected` is
// the size the file had when opened (0 when unknown): that much is read
// straight into `out`, and the small-buffer loop takes what follows.
int read_fd_up_to(int fd, std::string& out, std::uint64_t limit, bool& more, std::uint64_t expected = 0) {
  more = false;
  if (expected >= kDirectRead && out.size() + expected <= limit) {
    const std::size_t base = out.size();
    out.reserve(base + static_cast<std::size_t>(expected));
    fault_in_pages(out.data() + base, out.capacity() - base);
    out.resize(base + static_cast<std::size_t>(expected));
    std::size_t got = 0;
    while (got < expected) {
      const ssize_t n = ::read(fd, out.data() + base + got, static_cast<std::size_t>(expected) - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        out.resize(base + got);
        return errno;
      }
      if (n == 0) break;  // the file got shorter while being read
      got += static_cast<std::size_t>(n);
    }
    out.resize(base + got);
    if (got < expected) return 0;
  }
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (out.size() + static_cast<std::uint64_t>(n) > limit) {
      more = true;
      return 0;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// An open file that is regular and at most `max_bytes` long; `st` receives
// its state.
IoStatus regular_within(int fd, std::uint64_t max_bytes, struct stat& st) {
  if (::fstat(fd, &st) != 0) return os_error(errno);
  if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return custom_error(kNotRegularFile);
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return custom_error(file_too_large_text(max_bytes));
  return {};
}

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

std::string file_too_large_text(std::uint64_t max_bytes) {
  return "ファイルが大きすぎます（" + std::to_string(max_bytes >> 20) + " MB まで）";
}

IoStatus read_regular_file(const std::string& path, std::string& out, std::uint64_t max_bytes) {
  out.clear();
  int fd = -1;
  if (IoStatus st = open_regular_file(path, fd, max_bytes); !st) return st;
  FdCloser closer{fd};
  return read_regular_fd(fd, out, max_bytes);
}

IoStatus open_regular_file(const std::string& path, int& fd, std::uint64_t max_bytes, struct stat* opened) {
  fd = -1;
  // What is there is checked before it is opened: opening a socket fails
  // with an unhelpful ENXIO, opening a device may have effects of its own.
  struct stat pre{};
  if (::stat(path.c_str(), &pre) != 0) return os_error(errno);
  if (S_ISDIR(pre.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(pre.st_mode)) return custom_error(kNotRegularFile);
  // O_NONBLOCK: opening a FIFO for reading waits for a writer otherwise (it
  // may have replaced the file since the check).
  // O_NOCTTY: a terminal named by mistake must not become ours.
  const int got = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (got < 0) return os_error(errno);
  struct stat st{};
  IoStatus status = regular_within(got, max_bytes, st);
  if (!status) {
    ::close(got);
    return status;
  }
  if (opened) *opened = st;
  fd = got;
  return {};
}

IoStatus read_regular_fd(int fd, std::string& out, std::uint64_t max_bytes) {
  out.clear();
  struct stat st{};
  if (IoStatus status = regular_within(fd, max_bytes, st); !status) return status;
  out.reserve(static_cast<std::size_t>(st.st_size));
  bool more = false;
  if (int e = read_fd_up_to(fd, out, max_bytes, more, static_cast<std::uint64_t>(st.st_size))) {
    out.clear();
    return os_error(e);
  }
  if (more) {
    out.clear();
    return custom_error(file_too_large_text(max_bytes));
  }
  return {};
}

void report_skipped_file(std::string_view what, std::string_view path, const IoError& err) {
  const std::string line =
      std::string(what) + ": 読めないファイルを飛ばしました " + utf8_lossy(path) + ": " + error_to_string(err);
  std::fprintf(stderr, "%s\n", line.c_str());
  append_maintenance_log(line);
}

}  // namespace zvx
