// The real file system and the fault-injecting one (see fs.h).
#include "core/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace zvx {
namespace {

// The step in which long buffers are written (RealFs::write).
constexpr std::size_t kWriteStep = std::size_t(4) << 20;

class RealFs final : public Fs {
 public:
  int create_dirs(const std::string& dir) override {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec) return 0;
    // create_directories reports "exists" when a component is a file; the
    // system's own code for that case is ENOTDIR or EEXIST.
    return ec.value() ? ec.value() : EIO;
  }

  int open(const std::string& path, int flags, unsigned mode, int& fd) override {
    do {
      fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? errno : 0;
  }

  int open_unnamed(const std::string& dir, unsigned mode, int& fd) override {
#ifdef O_TMPFILE
    // Readable too: a staged write is read where it lies before it is committed.
    fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                static_cast<mode_t>(mode));
    return fd < 0 ? errno : 0;
#else
    return EOPNOTSUPP;
#endif
  }

  int link_unnamed(int fd, const std::string& path) override {
    // linkat with AT_EMPTY_PATH needs a capability; the /proc form does not.
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
  }

  int copy_mode(int fd, const std::string& from) override {
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : errno;
  }

  int write(int fd, const void* data, std::size_t size) override {
    const char* p = static_cast<const char*>(data);
    // A long buffer goes out a step at a time, and the disk starts on each
    // step as soon as it is written: the fsync that follows every write of
    // ours then waits for the last steps only, not for the whole file
    // (a 50 MB document: its copy into memory and its way to the disk
    // overlap instead of taking turns). Only a hint to the kernel: what
    // the disk holds is still what fsync says.
    const bool in_steps = size >= kWriteStep * 2;
    off_t at = in_steps ? ::lseek(fd, 0, SEEK_CUR) : off_t(-1);
    while (size > 0) {
      const std::size_t want = at >= 0 ? std::min(size, kWriteStep) : size;
      const ssize_t n = ::write(fd, p, want);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) return EIO;
      if (at >= 0) {
        (void)::sync_file_range(fd, at, n, SYNC_FILE_RANGE_WRITE);
        at += n;
      }
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return 0;
  }

  int fsync(int fd) override {
    int r;
    do {
      r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
  }

  int close(int fd) override {
    // A close interrupted by a signal has still released the descriptor on
    // Linux; retrying could close someone else's.
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
  }

  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }

  int copy_range(int from, std::uint64_t& from_at, int to, std::size_t max, std::size_t& copied) override {
    copied = 0;
    loff_t at = static_cast<loff_t>(from_at);
    ssize_t n;
    do {
      n = ::copy_file_range(from, &at, to, nullptr, max, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    from_at = static_cast<std::uint64_t>(at);
    copied = static_cast<std::size_t>(n);
    // A full step of a long copy goes to the disk at once, as the steps of
    // a long write do (see write).
    if (copied >= kWriteStep) {
      const off_t end = ::lseek(to, 0, SEEK_CUR);
      if (end >= n) (void)::sync_file_range(to, end - n, n, SYNC_FILE_RANGE_WRITE);
    }
    return 0;
  }

  void start_writeback(int fd, std::uint64_t offset, std::uint64_t size) override {
    (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  }

  int fsync_dir(const std::string& dir) override {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int r = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return r;
  }
};

}  // namespace

int Fs::copy_range(int, std::uint64_t&, int, std::size_t, std::size_t& copied) {
  copied = 0;
  return ENOSYS;
}

void Fs::start_writeback(int, std::uint64_t, std::uint64_t) {}

Fs& real_fs() {
  static RealFs fs;
  return fs;
}

FaultFs::FaultFs(std::size_t at, Mode mode, int error, std::uint32_t kinds, Fs& base)
    : at_(at), mode_(mode), error_(error), kinds_(kinds), base_(base) {}

int FaultFs::step(FsOp op) {
  if ((kinds_ & op) == 0) return 0;
  const std::size_t n = counted_++;
  const bool hit = mode_ == Mode::Forever ? n >= at_ : n == at_;
  if (!hit) return 0;
  if (mode_ == Mode::Crash) ::_exit(kCrashExit);
  fired_ = true;
  return error_;
}

int FaultFs::create_dirs(const std::string& dir) {
  if (int e = step(kFsCreateDirs)) return e;
  return base_.create_dirs(dir);
}
int FaultFs::open(const std::string& path, int flags, unsigned mode, int& fd) {
  if (int e = step(kFsOpen)) return e;
  return base_.open(path, flags, mode, fd);
}
int FaultFs::open_unnamed(const std::string& dir, unsigned mode, int& fd) {
  if (int e = step(kFsOpenUnnamed)) return e;
  return base_.open_unnamed(dir, mode, fd);
}
int FaultFs::link_unnamed(int fd, const std::string& path) {
  if (int e = step(kFsLinkUnnamed)) return e;
  return base_.link_unnamed(fd, path);
}
int FaultFs::copy_mode(int fd, const std::string& from) {
  if (int e = step(kFsCopyMode)) return e;
  return base_.copy_mode(fd, from);
}
int FaultFs::write(int fd, const void* data, std::size_t size) {
  if (int e = step(kFsWrite)) {
    // A failing write may still have put part of the data into the file,
    // as a full disk does.
    if (size > 1) (void)base_.write(fd, data, size / 2);
    return e;
  }
  return base_.write(fd, data, size);
}
int FaultFs::fsync(int fd) {
  if (int e = step(kFsFsync)) return e;
  return base_.fsync(fd);
}
int FaultFs::close(int fd) {
  if (int e = step(kFsClose)) {
    // The descriptor is gone either way, as with close(2).
    (void)base_.close(fd);
    return e;
  }
  return base_.close(fd);
}
int FaultFs::rename(const std::string& from, const std::string& to) {
  if (int e = step(kFsRename)) return e;
  return base_.rename(from, to);
}
int FaultFs::remove(const std::string& path) {
  if (int e = step(kFsRemove)) return e;
  return base_.remove(path);
}
int FaultFs::fsync_dir(const std::string& dir) {
  if (int e = step(kFsFsyncDir)) return e;
  return base_.fsync_dir(dir);
}
int FaultFs::copy_range(int from, std::uint64_t& from_at, int to, std::size_t max, std::size_t& copied) {
  copied = 0;
  // A failing copy has copied nothing: the kernel reports a short count
  // first and the error with the next call.
  if (int e = step(kFsCopyRange)) return e;
  return base_.copy_range(from, from_at, to, max, copied);
}

void FaultFs::start_writeback(int fd, std::uint64_t offset, std::uint64_t size) {
  base_.start_writeback(fd, offset, size);
}

}  // namespace zvx
