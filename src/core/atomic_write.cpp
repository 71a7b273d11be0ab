// Atomic file writing (see atomic_write.h).
#include "core/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "core/utf8.h"

namespace zvx {
namespace {

std::atomic<std::uint64_t> g_write_seq{0};

// What open_unnamed reports when the file system cannot make unnamed files.
bool unnamed_unsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// Names an unnamed file `temp`.
int link_unnamed_as(Fs& fs, int fd, const std::string& temp) {
  int e = fs.link_unnamed(fd, temp);
  if (e == EEXIST) {
    // Left behind by an ended process that had our pid; the name is ours now.
    (void)fs.remove(temp);
    e = fs.link_unnamed(fd, temp);
  }
  return e;
}

// Renames the complete temporary file over the target. Flushing the folder
// then makes the rename durable; its failure is not a failure of the write.
IoStatus rename_into_place(Fs& fs, const std::string& temp, const std::string& target, const std::string& dir) {
  if (int e = fs.rename(temp, target)) {
    (void)fs.remove(temp);
    return os_error(e);
  }
  (void)fs.fsync_dir(dir);
  return {};
}

// Writes the bytes into a named temporary file and flushes it. On failure the
// temporary file is removed.
IoStatus write_named_temp(Fs& fs, const std::string& temp, const std::string& target,
                          std::string_view bytes) {
  int fd = -1;
  // O_NONBLOCK: a FIFO planted under the temporary name (the folder may be
  // shared) fails to open instead of waiting for a reader.
  if (int e = fs.open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0666, fd)) return os_error(e);
  // A replaced file keeps its permission bits (a private file stays private).
  (void)fs.copy_mode(fd, target);
  int e = fs.write(fd, bytes.data(), bytes.size());
  if (!e) e = fs.fsync(fd);
  if (e) {
    (void)fs.close(fd);
  } else {
    e = fs.close(fd);
  }
  if (e) {
    (void)fs.remove(temp);
    return os_error(e);
  }
  return {};
}

// Writes the bytes into an unnamed file, flushes it and then links it under
// the temporary name, so that nothing named exists while the bytes go out.
// Sets `done` to false when the caller must use a named temporary file
// instead (no unnamed files on this file system, or linking failed).
IoStatus write_unnamed_temp(Fs& fs, const std::string& dir, const std::string& temp,
                            const std::string& target, std::string_view bytes, bool& done) {
  done = false;
  int fd = -1;
  int e = fs.open_unnamed(dir, 0666, fd);
  if (e) return unnamed_unsupported(e) ? IoStatus{} : IoStatus{os_error(e)};
  (void)fs.copy_mode(fd, target);
  e = fs.write(fd, bytes.data(), bytes.size());
  if (!e) e = fs.fsync(fd);
  if (e) {
    (void)fs.close(fd);
    return os_error(e);
  }
  e = link_unnamed_as(fs, fd, temp);
  // The data is on disk; a failing close cannot lose it.
  (void)fs.close(fd);
  // Linking goes through /proc; where that fails the named route still works.
  done = e == 0;
  return {};
}

}  // namespace

std::uint64_t next_write_sequence() { return g_write_seq.fetch_add(1, std::memory_order_relaxed); }

std::string atomic_temp_path(const std::string& target, long pid, std::uint64_t seq) {
  const std::filesystem::path p(target);
  std::string name = p.filename().string();
  if (name.empty() || !is_valid_utf8(name)) name = "f";
  std::string temp = "." + name + "." + std::to_string(pid) + "." + std::to_string(seq) + ".tmp";
  const std::filesystem::path dir = p.parent_path();
  return dir.empty() ? temp : (dir / temp).string();
}

IoStatus write_file_atomic(const std::string& target, std::string_view bytes, Fs& fs) {
  const std::string dir = std::filesystem::path(target).parent_path().string();
  if (!dir.empty()) {
    if (int e = fs.create_dirs(dir)) return os_error(e);
  }
  const std::string temp =
      atomic_temp_path(target, static_cast<long>(::getpid()), next_write_sequence());

  bool done = false;
  IoStatus st = write_unnamed_temp(fs, dir, temp, target, bytes, done);
  if (!st) return st;
  if (!done) {
    st = write_named_temp(fs, temp, target, bytes);
    if (!st) return st;
  }
  return rename_into_place(fs, temp, target, dir);
}

namespace {

// Bytes appended before the disk is asked to start on them: small enough
// that its work keeps pace with a text as it arrives, large enough to be
// one request.
constexpr std::uint64_t kWritebackStep = std::uint64_t(4) << 20;

}  // namespace

StagedWrite::StagedWrite(Fs& fs, std::string target, std::string dir, int fd)
    : fs_(fs), target_(std::move(target)), dir_(std::move(dir)), fd_(fd) {}

StagedWrite::~StagedWrite() {
  // Never named: the file goes with its descriptor.
  if (fd_ >= 0) (void)fs_.close(fd_);
}

int StagedWrite::open(const std::string& target, Fs& fs, std::unique_ptr<StagedWrite>& out) {
  const std::string dir = std::filesystem::path(target).parent_path().string();
  int fd = -1;
  if (int e = fs.open_unnamed(dir, 0666, fd)) return e;
  // A replaced file keeps its permission bits (a private file stays private).
  (void)fs.copy_mode(fd, target);
  out.reset(new StagedWrite(fs, target, dir, fd));
  return 0;
}

int StagedWrite::append(const void* data, std::size_t size) {
  if (spoilt_) return spoilt_;
  if (fd_ < 0) return spoilt_ = EALREADY;
  if (int e = fs_.write(fd_, data, size)) return spoilt_ = e;
  size_ += size;
  if (size_ - sent_ >= kWritebackStep) {
    fs_.start_writeback(fd_, sent_, size_ - sent_);
    sent_ = size_;
  }
  return 0;
}

IoStatus StagedWrite::commit() {
  if (fd_ < 0) return os_error(EALREADY);
  const int fd = fd_;
  fd_ = -1;
  int e = spoilt_;
  if (!e) e = fs_.fsync(fd);
  if (e) {
    (void)fs_.close(fd);
    return os_error(e);
  }
  const std::string temp = atomic_temp_path(target_, static_cast<long>(::getpid()), next_write_sequence());
  e = link_unnamed_as(fs_, fd, temp);
  // The data is on disk; a failing close cannot lose it.
  (void)fs_.close(fd);
  if (e) {
    unnamed_refused_ = true;
    return os_error(e);
  }
  return rename_into_place(fs_, temp, target_, dir_);
}

std::string json_pretty_text(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

Status write_json_pretty(const std::string& target, const Json& value, Fs& fs) {
  IoStatus st = write_file_atomic(target, json_pretty_text(value), fs);
  if (!st) return fail(error_to_string(st.error()));
  return ok_status();
}

}  // namespace zvx
