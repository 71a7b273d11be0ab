// Copying the bytes of one open file into another (see copy_file.h).
#include "core/copy_file.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

namespace zvx {
namespace {

// What copy_file_range answers where it cannot copy between these two
// files at all: another file system (EXDEV: before Linux 5.3, and between
// file systems of different kinds since 5.19), a file system that cannot
// (EOPNOTSUPP, or EINVAL, which also stands for files it will not copy),
// or a kernel without the call (ENOSYS).
bool kernel_copy_refused(int e) { return e == EXDEV || e == EOPNOTSUPP || e == EINVAL || e == ENOSYS; }

// The rest of `from` from `at` on, read and written in steps. Where the
// kernel stopped at the very end, the first read finds nothing: a small
// buffer tells, and the step-sized one is only made when there is more.
int read_and_write(Fs& fs, int from, std::uint64_t at, int to, std::uint64_t& copied) {
  char first[4096];
  std::unique_ptr<char[]> step;
  for (;;) {
    char* buf = step ? step.get() : first;
    const std::size_t size = step ? kCopyStep : sizeof first;
    const ssize_t n = ::pread(from, buf, size, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (int e = fs.write(to, buf, static_cast<std::size_t>(n))) return e;
    at += static_cast<std::uint64_t>(n);
    copied += static_cast<std::uint64_t>(n);
    if (!step) step.reset(new char[kCopyStep]);
  }
}

}  // namespace

int copy_file_data(Fs& fs, int from, int to, std::uint64_t& copied) {
  copied = 0;
  std::uint64_t at = 0;
  for (;;) {
    std::size_t n = 0;
    const int e = fs.copy_range(from, at, to, kCopyStep, n);
    if (e && !kernel_copy_refused(e)) return e;
    copied += n;
    // A refusal, or the end as the kernel sees it: some file systems stop
    // short of the end (files whose size they do not know ahead, a copy
    // cut by a signal), so reading tells where the end really is.
    if (e || n == 0) return read_and_write(fs, from, at, to, copied);
  }
}

}  // namespace zvx
