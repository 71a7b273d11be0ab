// Crash-recovery copies and their locks (see recovery.h).
#include "backup/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "backup/commands.h"
#include "backup/sys.h"
#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "core/read_file.h"
#include "core/utf8.h"

namespace zvx::backup {
namespace {

// The held lock: process-wide, guarded by its mutex. Only ensure_lock and
// release_lock touch it; no file is written or deleted under the mutex.
struct HeldLock {
  std::mutex mutex;
  int fd = -1;
  pid_t owner = 0;     // the process that took it (a forked child does not hold it)
  std::string folder;  // the recovery folder it lives in
};
HeldLock& held() {
  static HeldLock h;
  return h;
}

std::string file_of(const std::string& folder, std::uint32_t pid, const char* ext) {
  return join_path(folder, std::to_string(pid) + "." + ext);
}

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

bool same_inode(int fd, const std::string& path) {
  struct stat a{}, b{};
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool holds_in(const std::string& folder) {
  HeldLock& h = held();
  std::lock_guard<std::mutex> g(h.mutex);
  return h.fd >= 0 && h.owner == ::getpid() && h.folder == folder;
}

// Deletes a lock file only when nobody holds it: 1 deleted, 0 missing,
// -1 held by a living process (or not testable).
int remove_lock_if_free(const std::string& path) {
  // O_NONBLOCK: a FIFO planted under a lock's name must not hang the lister.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  int r = ::flock(fd, LOCK_EX | LOCK_NB);
  int result = -1;
  if (r == 0) {
    // Still the file we locked: never delete a lock a new owner just made.
    if (same_inode(fd, path) && ::unlink(path.c_str()) == 0) result = 1;
    else result = exists(path) ? -1 : 0;
  }
  ::close(fd);
  return result;
}

// Moves a copy left under this process's id by an ended process to a free
// name above every possible process id (see recovery.h). Renames never
// replace anything, so two processes doing this at once cannot collide.
void move_stale_own_copy(const std::string& folder) {
  const std::uint32_t me = own_pid();
  const std::string html = file_of(folder, me, "html"), json = file_of(folder, me, "json");
  const bool has_html = exists(html), has_json = exists(json);
  if (!has_html && !has_json) return;
  std::mt19937 rng(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^ me);
  std::uniform_int_distribution<std::uint32_t> pick(kMaxSystemPid + 1, UINT32_MAX);
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::uint32_t n = pick(rng);
    if (exists(file_of(folder, n, "html")) || exists(file_of(folder, n, "json")) ||
        exists(file_of(folder, n, "lock")))
      continue;
    const std::string first = has_html ? html : json;
    const char* first_ext = has_html ? "html" : "json";
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, file_of(folder, n, first_ext).c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) continue;
      return;
    }
    if (has_html && has_json)
      (void)::renameat2(AT_FDCWD, json.c_str(), AT_FDCWD, file_of(folder, n, "json").c_str(), RENAME_NOREPLACE);
    // The ended process's lock file is of no use to anyone now.
    (void)remove_lock_if_free(file_of(folder, me, "lock"));
    return;
  }
}

// Takes this process's lock in `folder` unless it is already held there.
Status ensure_lock(Fs& fs, const std::string& folder) {
  HeldLock& h = held();
  const std::string path = file_of(folder, own_pid(), "lock");
  bool fresh = false;
  {
    std::unique_lock<std::mutex> g(h.mutex);
    if (h.fd >= 0 && h.owner == ::getpid() && h.folder == folder) return ok_status();
    if (h.fd >= 0) {
      // Inherited through fork, or taken in another app-data folder: not ours
      // to keep. Closing a forked copy does not release the parent's lock.
      ::close(h.fd);
      h.fd = -1;
    }
    // A lister may hold the file for an instant while it tests it, and may
    // then delete it: lock, then check the name still leads to our file.
    for (int attempt = 0;; ++attempt) {
      int fd = -1;
      if (int e = fs.open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666, fd))
        return fail(os_error_text(e));
      int r;
      do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
      } while (r != 0 && errno == EINTR);
      if (r != 0) {
        int e = errno;
        (void)fs.close(fd);
        if (e == EWOULDBLOCK && attempt < 200) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        return fail(os_error_text(e));
      }
      if (!same_inode(fd, path)) {
        (void)fs.close(fd);
        continue;
      }
      if (::ftruncate(fd, 0) != 0) {
        // Not fatal: the lock carries no content.
      }
      h.fd = fd;
      h.owner = ::getpid();
      h.folder = folder;
      fresh = true;
      break;
    }
  }
  if (fresh) move_stale_own_copy(folder);
  return ok_status();
}

void release_lock() {
  HeldLock& h = held();
  std::lock_guard<std::mutex> g(h.mutex);
  if (h.fd >= 0 && h.owner == ::getpid()) ::close(h.fd);
  h.fd = -1;
  h.owner = 0;
  h.folder.clear();
}

void remove_recovery_files(std::uint32_t pid, bool own) {
  if (own) release_lock();
  const std::string folder = recovery_dir();
  (void)::unlink(file_of(folder, pid, "html").c_str());
  (void)::unlink(file_of(folder, pid, "json").c_str());
  (void)remove_lock_if_free(file_of(folder, pid, "lock"));
}

// The canonical decimal form only ("12", never "012" or "+12"): the
// stem must name the same files the pid does.
bool parse_pid(std::string_view s, std::uint32_t& out) {
  if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + std::uint64_t(c - '0');
  }
  if (v > UINT32_MAX) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

std::string recovery_dir() { return path_join(app_data_dir(), "recovery"); }

bool holds_recovery_lock() { return holds_in(recovery_dir()); }

Status write_recovery_copy(Fs& fs, const std::string& html, const std::string& name,
                           const std::optional<std::string>& path) {
  const std::string folder = recovery_dir();
  if (int e = fs.create_dirs(folder)) return fail(os_error_text(e));
  // The lock is held before any copy file is written, so a living
  // process's copy is never without its lock.
  if (auto st = ensure_lock(fs, folder); !st) return st;
  const std::uint32_t pid = own_pid();
  Json meta = {{"at", read_clock().rfc3339},
               {"name", name},
               {"path", path ? Json(path_to_page(*path)) : Json(nullptr)},
               {"pid", pid}};
  IoStatus w = write_file_atomic(file_of(folder, pid, "html"), html, fs);
  if (!w) return fail(error_to_string(w.error()));
  w = write_file_atomic(file_of(folder, pid, "json"), meta.dump(-1, ' ', false, Json::error_handler_t::replace), fs);
  if (!w) return fail(error_to_string(w.error()));
  return ok_status();
}

void clear_recovery_copy() { remove_recovery_files(own_pid(), true); }

Json list_recovery_copies() {
  Json items = Json::array();
  const std::string folder = recovery_dir();
  const std::uint32_t me = own_pid();
  if (!holds_in(folder)) move_stale_own_copy(folder);
  DIR* d = ::opendir(folder.c_str());
  if (!d) return Json{{"items", items}};
  std::vector<std::uint32_t> pids;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    auto dot = n.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || n.substr(dot + 1) != "json") continue;
    std::uint32_t pid;
    if (!parse_pid(n.substr(0, dot), pid) || pid == me) continue;
    pids.push_back(pid);
  }
  ::closedir(d);
  for (std::uint32_t pid : pids) {
    // Orphan test: a lock that is missing, or that we can take, belongs to
    // an ended process; its file goes with the test.
    if (remove_lock_if_free(file_of(folder, pid, "lock")) < 0) continue;
    struct stat st{};
    const std::string html = file_of(folder, pid, "html");
    if (::stat(html.c_str(), &st) != 0 || st.st_size == 0) {
      remove_recovery_files(pid, false);
      continue;
    }
    std::string text;
    const std::string meta_path = file_of(folder, pid, "json");
    if (IoStatus rd = read_regular_file(meta_path, text); !rd) {
      if (rd.error().code != ENOENT) report_skipped_file("RECOVERY", meta_path, rd.error());
      text.clear();
    }
    Json meta = Json::parse(text, nullptr, false);
    if (meta.is_discarded() || !meta.is_object()) meta = Json::object();
    auto str = [&](const char* k) -> Json {
      auto it = meta.find(k);
      return it != meta.end() && it->is_string() ? *it : Json();
    };
    Json at = str("at"), name = str("name"), path = str("path");
    items.push_back(Json{{"at", at.is_string() ? at : Json("")},
                         {"name", name.is_string() ? name : Json("")},
                         {"path", path},
                         {"pid", pid},
                         {"size", static_cast<std::uint64_t>(st.st_size)}});
  }
  return Json{{"items", items}};
}

Result<std::string> read_recovery_copy(std::uint32_t pid) {
  std::string text;
  if (IoStatus rd = read_regular_file(file_of(recovery_dir(), pid, "html"), text); !rd)
    return fail(error_to_string(rd.error()));
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return text;
}

Status adopt_recovery_copy(std::uint32_t pid) {
  const std::uint32_t me = own_pid();
  if (pid == me) return ok_status();
  const std::string folder = recovery_dir();
  if (int e = real_fs().create_dirs(folder)) return fail(os_error_text(e));
  if (auto st = ensure_lock(real_fs(), folder); !st) return st;
  for (const char* ext : {"html", "json"}) {
    const std::string from = file_of(folder, pid, ext);
    if (exists(from)) (void)::rename(from.c_str(), file_of(folder, me, ext).c_str());
  }
  (void)remove_lock_if_free(file_of(folder, pid, "lock"));
  return ok_status();
}

void discard_recovery_copy(std::uint32_t pid) { remove_recovery_files(pid, false); }

}  // namespace zvx::backup

namespace zvx {

Result<Json> write_recovery(const Args& args) {
  auto st = backup::write_recovery_copy(real_fs(), args.text("html"), args.text("name"), args.opt_text("path"));
  if (!st) return st.failure();
  return Json(nullptr);
}

Result<Json> clear_recovery(const Args&) {
  backup::clear_recovery_copy();
  return Json(nullptr);
}

Result<Json> list_recoveries(const Args&) { return backup::list_recovery_copies(); }

Result<Json> read_recovery(const Args& args) {
  auto text = backup::read_recovery_copy(args.uint32("pid"));
  if (!text) return text.failure();
  return Json(std::move(*text));
}

Result<Json> adopt_recovery(const Args& args) {
  auto st = backup::adopt_recovery_copy(args.uint32("pid"));
  if (!st) return st.failure();
  return Json(nullptr);
}

Result<Json> discard_recovery(const Args& args) {
  backup::discard_recovery_copy(args.uint32("pid"));
  return Json(nullptr);
}

}  // namespace zvx
