// Fs: the file-system operations that native writers go through.
//
// Every writer that replaces or creates files (the atomic writer, the unique
// file writer, and the subsystems built on them) takes an Fs&, so tests can
// make any single operation fail (FaultFs) or end the process at it, and then
// check that what is on disk is the old file or the new one, never a torn
// one, and that no temporary file is left.
//
// Every operation returns 0 on success or an errno value; none throws.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zvx {

class Fs {
 public:
  virtual ~Fs() = default;

  /// Creates the folder and every missing ancestor (an existing folder is fine).
  virtual int create_dirs(const std::string& dir) = 0;
  /// Opens with open(2) flags; fd receives the descriptor.
  virtual int open(const std::string& path, int flags, unsigned mode, int& fd) = 0;
  /// Opens an unnamed file in dir (O_TMPFILE), to write and to read.
  /// EOPNOTSUPP, EISDIR or EINVAL mean the file system cannot do it and
  /// the caller uses a named file.
  virtual int open_unnamed(const std::string& dir, unsigned mode, int& fd) = 0;
  /// Gives an unnamed file its name; EEXIST when the name is taken.
  virtual int link_unnamed(int fd, const std::string& path) = 0;
  /// Copies the permission bits of an existing file onto fd (ENOENT when
  /// there is none).
  virtual int copy_mode(int fd, const std::string& from) = 0;
  /// Writes the whole buffer (retrying short writes).
  virtual int write(int fd, const void* data, std::size_t size) = 0;
  virtual int fsync(int fd) = 0;
  virtual int close(int fd) = 0;
  /// Renames, replacing an existing target in one step.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
  /// Flushes a folder's entries (after a rename) to disk.
  virtual int fsync_dir(const std::string& dir) = 0;
  /// Copies up to `max` bytes of `from`, starting at `from_at` (which moves
  /// on by what was copied), to `to` at its file offset, inside the kernel
  /// (one copy_file_range): `copied` receives the count, 0 at the end of
  /// `from` or where the file system stops early. EXDEV, EOPNOTSUPP, EINVAL
  /// and ENOSYS mean it cannot copy between these two files, and the caller
  /// reads and writes instead (copy_file_data). A file system that cannot
  /// copy at all (the default) answers ENOSYS.
  virtual int copy_range(int from, std::uint64_t& from_at, int to, std::size_t max, std::size_t& copied);
  /// Asks the disk to start on `size` bytes of fd from `offset` without
  /// waiting for them; only a hint (fsync still says what is on disk), so
  /// it cannot fail. The default does nothing.
  virtual void start_writeback(int fd, std::uint64_t offset, std::uint64_t size);
};

/// The process's real file system.
Fs& real_fs();

/// Operation kinds, as bits, for choosing which operations a FaultFs may fail.
enum FsOp : std::uint32_t {
  kFsCreateDirs = 1u << 0,
  kFsOpen = 1u << 1,
  kFsOpenUnnamed = 1u << 2,
  kFsLinkUnnamed = 1u << 3,
  kFsCopyMode = 1u << 4,
  kFsWrite = 1u << 5,
  kFsFsync = 1u << 6,
  kFsClose = 1u << 7,
  kFsRename = 1u << 8,
  kFsRemove = 1u << 9,
  kFsFsyncDir = 1u << 10,
  kFsCopyRange = 1u << 11,
  kFsAll = (1u << 12) - 1,
};

/// A file system for tests: forwards to another Fs and fails (or ends the
/// process at) the operation with number `at`, counting from 0 over the
/// operations whose kind is in `kinds`.
class FaultFs : public Fs {
 public:
  enum class Mode {
    Once,     // only operation `at` fails
    Forever,  // operation `at` and every later one of the chosen kinds fail
    Crash,    // the process ends with _exit(kCrashExit) instead of operation `at`
  };
  static constexpr int kCrashExit = 86;

  FaultFs(std::size_t at, Mode mode, int error = 5 /* EIO */,
          std::uint32_t kinds = kFsAll, Fs& base = real_fs());

  /// Operations of the chosen kinds seen so far (failed ones included).
  std::size_t counted() const { return counted_; }
  /// True once an operation has been failed.
  bool fired() const { return fired_; }

  int create_dirs(const std::string& dir) override;
  int open(const std::string& path, int flags, unsigned mode, int& fd) override;
  int open_unnamed(const std::string& dir, unsigned mode, int& fd) override;
  int link_unnamed(int fd, const std::string& path) override;
  int copy_mode(int fd, const std::string& from) override;
  int write(int fd, const void* data, std::size_t size) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int fsync_dir(const std::string& dir) override;
  int copy_range(int from, std::uint64_t& from_at, int to, std::size_t max, std::size_t& copied) override;
  void start_writeback(int fd, std::uint64_t offset, std::uint64_t size) override;

 private:
  // 0 to go on with the real operation, else the errno to report.
  int step(FsOp op);

  std::size_t at_;
  Mode mode_;
  int error_;
  std::uint32_t kinds_;
  Fs& base_;
  std::size_t counted_ = 0;
  bool fired_ = false;
};

}  // namespace zvx
