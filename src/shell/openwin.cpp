// The open-file registry (see openwin.h).
#include "shell/openwin.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

#include "core/app_data.h"
#include "core/fs.h"
#include "core/os_error.h"
#include "core/utf8.h"

namespace zvx {
namespace {

// A record bigger than this is nobody's (a path is far shorter).
constexpr off_t kMaxRecordBytes = 1 << 20;
// A record that vanishes under its owner between open and lock is made anew.
constexpr int kOpenAttempts = 8;

// The held record: process-wide, guarded by its mutex.
struct HeldRecord {
  std::mutex mu;
  int fd = -1;
  pid_t owner = 0;   // a forked child does not own its parent's record
  std::string path;  // the record file
};
HeldRecord& held() {
  static HeldRecord h;
  return h;
}

bool same_file(int fd, const std::string& path) {
  struct stat a{}, b{};
  return ::fstat(fd, &a) == 0 && a.st_nlink > 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

std::string record_path(const std::string& dir, std::uint32_t pid) {
  return path_join(dir, std::to_string(pid) + ".json");
}

// Opens and locks this process's record; the descriptor, or an errno.
int open_own_record(const std::string& path, int& fd_out) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errno;
    int r;
    do r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
      int err = errno;
      ::close(fd);
      return err;
    }
    // Another process may have taken the file for an ended one's and
    // deleted it between our open and our lock; then start again.
    if (same_file(fd, path)) {
      fd_out = fd;
      return 0;
    }
    ::close(fd);
  }
  return EAGAIN;
}

enum class Probe { Gone, Alive, Skip };

// Locks another process's record to learn whether its owner runs. An
// ended owner's record is deleted (under the lock, and only when the name
// still leads to the file that was locked). `content` receives a living
// owner's record.
Probe probe_record(const std::string& path, std::string* content) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) {
      // A link cannot hold a lock: nobody's record.
      ::unlink(path.c_str());
      return Probe::Gone;
    }
    return Probe::Skip;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Probe::Skip;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (same_file(fd, path)) ::unlink(path.c_str());
    ::close(fd);
    return Probe::Gone;
  }
  if (content) {
    content->clear();
    if (st.st_size <= kMaxRecordBytes) {
      char buf[8192];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0 && content->size() <= size_t(kMaxRecordBytes))
        content->append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return Probe::Alive;
}

struct Entry {
  std::string name;
  std::uint32_t pid;
};

// The records of other processes in the folder, in listing order; false
// when the folder cannot be listed.
bool list_records(const std::string& dir, std::vector<Entry>& out) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    auto pid = record_pid(name);
    if (pid && *pid != self) out.push_back({name, *pid});
  }
  ::closedir(d);
  return true;
}

}  // namespace

std::string normalize_path_key(const std::string& path) {
  // This platform's file names are case-sensitive and "\\" is a character
  // of a name: two spellings are the same file only when they are equal.
  // (Folding them would ask "already open?" for a different file.)
  return path;
}

std::optional<std::uint32_t> record_pid(const std::string& file_name) {
  if (!is_valid_utf8(file_name)) return std::nullopt;
  std::string stem = file_name;
  if (auto dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
  size_t i = 0;
  if (i < stem.size() && stem[i] == '+') ++i;
  if (i == stem.size()) return std::nullopt;
  std::uint64_t v = 0;
  for (; i < stem.size(); ++i) {
    if (stem[i] < '0' || stem[i] > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(stem[i] - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::string openwin_dir() { return path_join(app_data_dir(), "openwin"); }

Status mark_open_file(const std::string& dir, const std::optional<std::string>& path) {
  if (int err = real_fs().create_dirs(dir); err != 0) return fail(os_error_text(err));
  std::vector<Entry> others;
  if (list_records(dir, others))
    for (const auto& e : others) probe_record(path_join(dir, e.name), nullptr);

  HeldRecord& h = held();
  std::lock_guard<std::mutex> lock(h.mu);
  const std::string mine = record_path(dir, static_cast<std::uint32_t>(::getpid()));
  // A record of another folder, of a parent process before a fork, or one
  // that someone deleted (it can only be lost while nothing held it) is
  // opened afresh.
  if (h.fd >= 0 && (h.owner != ::getpid() || h.path != mine || !same_file(h.fd, mine))) {
    if (h.owner == ::getpid()) ::close(h.fd);
    h.fd = -1;
  }
  if (h.fd < 0) {
    int fd = -1;
    if (int err = open_own_record(mine, fd); err != 0) return fail(os_error_text(err));
    h.fd = fd;
    h.owner = ::getpid();
    h.path = mine;
  }
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Keys are in code-point order already: "at" before "path".
  std::string text = Json{{"at", now}, {"path", path.value_or("")}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (::ftruncate(h.fd, 0) != 0) return fail(os_error_text(errno));
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::pwrite(h.fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    done += static_cast<size_t>(n);
  }
  return ok_status();
}

Json find_open_windows(const std::string& dir, const std::string& path) {
  const std::string key = normalize_path_key(path);
  Json windows = Json::array();
  std::vector<Entry> others;
  if (list_records(dir, others)) {
    for (const auto& e : others) {
      std::string content;
      if (probe_record(path_join(dir, e.name), &content) != Probe::Alive) continue;
      Json rec = Json::parse(content, nullptr, false);
      if (!rec.is_object()) continue;
      auto p = rec.find("path");
      if (p == rec.end() || !p->is_string()) continue;
      const std::string text = p->get<std::string>();
      if (text.empty() || normalize_path_key(text) != key) continue;
      windows.push_back(Json{{"path", text}, {"pid", e.pid}});
    }
  }
  return Json{{"windows", windows}};
}

void release_open_file_record() {
  HeldRecord& h = held();
  std::lock_guard<std::mutex> lock(h.mu);
  if (h.fd >= 0 && h.owner == ::getpid()) ::close(h.fd);
  h.fd = -1;
}

}  // namespace zvx
