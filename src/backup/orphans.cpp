// Orphan copies (see orphans.h).
#include "backup/orphans.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string_view>
#include <vector>

#include "backup/index.h"
#include "backup/sys.h"

namespace zvx::backup {
namespace {

// Day folders are named "YYYYMMDD" (the local date of their copies).
bool is_day_name(std::string_view n) {
  if (n.size() != 8) return false;
  for (char c : n)
    if (c < '0' || c > '9') return false;
  return true;
}

std::int64_t mtime_ms(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Entry names of an open folder (the descriptor stays open).
std::vector<std::string> entry_names(int dirfd) {
  std::vector<std::string> out;
  const int dup = ::dup(dirfd);
  if (dup < 0) return out;
  DIR* d = ::fdopendir(dup);
  if (!d) {
    ::close(dup);
    return out;
  }
  // The duplicate shares the folder's read position with dirfd: start over.
  ::rewinddir(d);
  while (const dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") out.emplace_back(n);
  }
  ::closedir(d);
  return out;
}

struct Candidate {
  std::string day, name;
  std::uint64_t size;
};

// Old regular files of the day folders, not yet checked against the index.
std::vector<Candidate> old_copies(int root, std::int64_t cutoff_ms) {
  std::vector<Candidate> out;
  for (const std::string& day : entry_names(root)) {
    if (!is_day_name(day)) continue;
    UniqueFd dir(::openat(root, day.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) continue;
    for (const std::string& name : entry_names(dir.get())) {
      struct stat st{};
      if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      if (mtime_ms(st) >= cutoff_ms) continue;
      out.push_back({day, name, static_cast<std::uint64_t>(st.st_size)});
    }
  }
  return out;
}

}  // namespace

std::uint64_t remove_orphan_copies(Fs& fs, const std::string& store_dir, std::int64_t cutoff_ms) {
  UniqueFd root(::open(store_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return 0;
  // Most starts find nothing old outside the index and take no lock.
  if (old_copies(root.get(), cutoff_ms).empty()) return 0;
  auto lock = StoreLock::take(fs, store_dir);
  if (!lock) return 0;
  // A copy stays when a line names it, also a line that no longer parses
  // and merely mentions it: only copies nothing refers to go.
  std::set<std::string> named;
  std::vector<std::string> broken;
  for (auto& l : read_backup_index_lines(store_dir)) {
    if (!l.parsed()) broken.push_back(std::move(l.raw));
    else if (l.value.is_object() && l.value.contains("file") && l.value["file"].is_string())
      named.insert(l.value["file"].get<std::string>());
  }
  std::uint64_t freed = 0;
  for (const Candidate& c : old_copies(root.get(), cutoff_ms)) {
    if (named.count(c.day + "\\" + c.name)) continue;
    bool mentioned = false;
    for (const auto& raw : broken) mentioned = mentioned || raw.find(c.name) != std::string::npos;
    if (mentioned) continue;
    UniqueFd dir(::openat(root.get(), c.day.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) continue;
    if (::unlinkat(dir.get(), c.name.c_str(), 0) == 0) freed += c.size;
  }
  return freed;
}

}  // namespace zvx::backup
