// backup_file, backup_list, backup_prune, backup_delete and backup_restore.
//
// Listing never changes a file and takes no lock. Pruning and deletion read
// a store's index without the lock first, so a start with nothing expired
// writes nothing (not even a lock file); only a store that loses lines is
// locked, read again under the lock and rewritten, which keeps every line
// another window appended meanwhile.
#include "backup/commands.h"

#include <sys/stat.h>

#include <climits>
#include <set>

#include "backup/index.h"
#include "backup/orphans.h"
#include "backup/store.h"
#include "backup/sys.h"
#include "backup/writer.h"
#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "core/read_file.h"

namespace zvx {
namespace backup {
namespace {

std::string string_member(const Json& v, const char* key) {
  if (!v.is_object()) return {};
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// `size` when it is a non-negative integer, else 0.
std::uint64_t size_member(const Json& v) {
  auto it = v.find("size");
  if (it == v.end()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) {
    auto s = it->get<std::int64_t>();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
  }
  return 0;
}

// `t` when it is an integer of at least 1, else 0.
std::int64_t positive_t(const Json& v) {
  if (!v.is_object()) return 0;
  auto it = v.find("t");
  if (it == v.end()) return 0;
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    return u > std::uint64_t(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return std::max<std::int64_t>(0, it->get<std::int64_t>());
  return 0;
}

// Deletes the copy a value names; answers the bytes it counts as freed
// (its `size` when something existed there). Nothing outside the store and
// no link is ever touched; failures are ignored.
std::uint64_t delete_copy(StoreWalker& walker, const Json& value, bool count_size) {
  auto comps = split_under(string_member(value, "file"));
  if (!comps) return 0;
  struct stat st{};
  if (walker.stat(*comps, st) != 0) return 0;
  (void)walker.unlink(*comps);
  return count_size && value.is_object() ? size_member(value) : 0;
}

// Rewrites one store under its lock: `drop` picks the values to remove,
// `on_drop` sees each one before it goes. Lines that do not parse stay as
// they are, also when every backup is deleted: a damaged line may be the
// only trace of a copy, and no rewrite can tell what it named.
template <class Drop, class OnDrop>
Status rewrite_store(Fs& fs, const std::string& dir, bool always, Drop drop, OnDrop on_drop,
                     std::uint64_t& removed) {
  auto lock = StoreLock::take(fs, dir);
  if (!lock) return lock.failure();
  std::vector<IndexLine> lines = read_backup_index_lines(dir);
  bool any_value = false;
  for (const auto& l : lines) any_value = any_value || l.parsed();
  if (!any_value) return ok_status();
  std::vector<IndexLine> kept;
  kept.reserve(lines.size());
  std::uint64_t dropped = 0;
  for (auto& l : lines) {
    if (!l.parsed()) {
      kept.push_back(std::move(l));
    } else if (drop(l.value)) {
      on_drop(l.value);
      ++dropped;
    } else {
      kept.push_back(std::move(l));
    }
  }
  if (dropped == 0 && !always) return ok_status();
  if (auto st = write_backup_index(fs, dir, kept); !st) return st;
  removed += dropped;
  remove_empty_dirs(dir);
  return ok_status();
}

}  // namespace

Json backup_list_with(std::optional<std::uint64_t> limit) {
  std::vector<Json> items;
  std::uint64_t total = 0, offline = 0;
  std::int64_t oldest = 0;
  // A store whose index cannot be read looks empty; the manager says so.
  Json index_errors = Json::array();
  for (const auto& store : backup_stores()) {
    StoreWalker walker(store.dir);
    std::string unreadable;
    std::vector<Json> values = read_backup_index(store.dir, &unreadable);
    if (!unreadable.empty()) index_errors.push_back(path_text(unreadable));
    for (auto& v : values) {
      if (!v.is_object() || v.empty()) continue;
      const std::string file = string_member(v, "file");
      if (file.empty()) continue;
      auto comps = split_under(file);
      if (!comps) continue;
      struct stat st{};
      if (walker.stat(*comps, st) != 0) continue;
      total += size_member(v);
      if (store.name == "local") ++offline;
      if (std::int64_t t = positive_t(v); t >= 1 && (oldest == 0 || t < oldest)) oldest = t;
      v["store"] = store.name;
      items.push_back(std::move(v));
    }
  }
  const std::uint64_t count = items.size();
  sort_by_t_desc(items);
  if (limit && *limit != 0 && *limit < items.size()) items.resize(*limit);
  Json out = Json::object();
  out["count"] = count;
  out["custom"] = settings_backup_dir().has_value();
  out["dir"] = path_text(main_backup_dir());
  out["indexErrors"] = std::move(index_errors);
  out["items"] = Json(std::move(items));
  out["localDir"] = path_text(local_backup_dir());
  out["offline"] = offline;
  out["oldest"] = oldest;
  out["totalSize"] = total;
  return out;
}

Result<Json> backup_prune_with(Fs& fs, std::int64_t days) {
  std::uint64_t freed = 0, removed = 0;
  if (days < 1) return Json{{"freed", 0}, {"removed", 0}};
  const std::int64_t now = read_clock().unix_ms;
  constexpr std::int64_t kDay = 86400000;
  // A retention longer than the clock's age expires nothing.
  const std::int64_t cutoff = days > now / kDay ? INT64_MIN : now - days * kDay;
  auto expired = [cutoff](const Json& v) {
    std::int64_t t = positive_t(v);
    return t >= 1 && t < cutoff;
  };
  for (const auto& store : backup_stores()) {
    // Unlocked look first: most starts find nothing expired and must write
    // nothing.
    bool any = false;
    for (const auto& v : read_backup_index(store.dir))
      if (expired(v)) {
        any = true;
        break;
      }
    if (any) {
      StoreWalker walker(store.dir);
      auto st = rewrite_store(
          fs, store.dir, false, expired, [&](const Json& v) { freed += delete_copy(walker, v, true); }, removed);
      if (!st) return st.failure();
    }
    // Copies of interrupted backups that never reached the index expire too.
    if (cutoff != INT64_MIN) freed += remove_orphan_copies(fs, store.dir, cutoff);
  }
  return Json{{"freed", freed}, {"removed", removed}};
}

Result<Json> backup_delete_with(Fs& fs, const std::vector<std::string>& files,
                                const std::optional<std::string>& store) {
  std::set<std::string> names(files.begin(), files.end());
  const bool all = files.empty();
  std::uint64_t removed = 0;
  for (const auto& s : backup_stores()) {
    if (!all && store && *store != s.name) continue;
    auto selected = [&](const Json& v) { return all || names.count(string_member(v, "file")) > 0; };
    bool any = false;
    for (const auto& v : read_backup_index(s.dir))
      if (selected(v)) {
        any = true;
        break;
      }
    if (!any) continue;
    StoreWalker walker(s.dir);
    auto st = rewrite_store(
        fs, s.dir, all, selected, [&](const Json& v) { delete_copy(walker, v, false); }, removed);
    if (!st) return st.failure();
  }
  return Json{{"removed", removed}};
}

Result<Json> backup_restore_with(Fs& fs, const std::string& file, const std::optional<std::string>& store,
                                 const std::optional<std::string>& dest) {
  const std::string dir = backup_store_dir(store.value_or("main"));
  const Json* line = nullptr;
  std::vector<Json> values = read_backup_index(dir);
  for (const auto& v : values) {
    if (v.is_object() && v.contains("file") && v["file"].is_string() && v["file"].get<std::string>() == file) {
      line = &v;
      break;
    }
  }
  if (!line) return fail("バックアップの記録が見つかりません");
  auto comps = split_under(file);
  if (!comps) return comps.failure();
  StoreWalker walker(dir);
  struct stat st{};
  int se = walker.stat(*comps, st);
  // A link below the store is refused like a path that leaves it.
  if (se == ELOOP) return fail("不正なパス: " + file);
  if (se != 0) return fail("バックアップの実体がありません");
  // `src` holds the name in the page's form: bytes that are not UTF-8 come
  // back as they were, so the copy returns to the very file it came from.
  std::string target = dest ? *dest : path_from_page(string_member(*line, "src"));
  if (target.empty()) return fail("戻し先が分かりません");

  auto before = backup_document(fs, target, "restore");
  if (!before) return before.failure();

  UniqueFd fd;
  std::string bytes;
  if (int e = walker.open_read(*comps, fd)) return fail(e == ELOOP ? "不正なパス: " + file : os_error_text(e));
  if (IoStatus rd = read_regular_fd(fd.get(), bytes); !rd) return fail(io_error_message(file, rd.error()));
  IoStatus w = write_file_atomic(target, bytes, fs);
  if (!w) return fail(io_error_message(target, w.error()));
  const Json& saved = (*before)["saved"];
  return Json{{"backedUp", saved.is_boolean() && saved.get<bool>()}, {"path", path_text(target)}};
}

}  // namespace backup

Result<Json> backup_file(const Args& args) {
  return backup::backup_document(real_fs(), args.text("path"), args.opt_text("reason").value_or("save"));
}

Result<Json> backup_list(const Args& args) { return backup::backup_list_with(args.opt_count("limit")); }

Result<Json> backup_prune(const Args& args) { return backup::backup_prune_with(real_fs(), args.int64("days")); }

Result<Json> backup_delete(const Args& args) {
  return backup::backup_delete_with(real_fs(), args.text_list("files"), args.opt_text("store"));
}

Result<Json> backup_restore(const Args& args) {
  return backup::backup_restore_with(real_fs(), args.text("file"), args.opt_text("store"), args.opt_text("dest"));
}

}  // namespace zvx
