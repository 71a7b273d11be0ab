// check_backup_dir, claim_backup_dir and open_backup_dir: examining and
// taking into use a folder the user chose in the backup manager.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/commands.h"
#include "backup/store.h"
#include "backup/sys.h"
#include "core/atomic_write.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "platform/shell.h"

namespace zvx {
namespace backup {
namespace {

std::string record_string(const Json& rec, const char* key) {
  if (!rec.is_object()) return {};
  auto it = rec.find(key);
  return it != rec.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whether a probe file can be written where `dir` is or would be created:
// the nearest existing folder on the way up.
bool probe_writable(const std::string& dir) {
  std::string p = dir;
  struct stat st{};
  while (::stat(p.c_str(), &st) != 0) {
    std::string up = parent_path(p);
    if (up.empty() || up == p) return false;
    p = up;
  }
  const std::string probe = join_path(p, ".zvxwtest." + std::to_string(::getpid()) + ".tmp");
  // O_NONBLOCK: a FIFO planted under the probe's name in a shared folder
  // fails to open instead of waiting for a reader.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  bool ok = ::write(fd, "x", 1) == 1;
  ok = (::close(fd) == 0) && ok;
  (void)::unlink(probe.c_str());
  return ok;
}

}  // namespace

Result<Json> check_backup_dir_with(const std::string& path) {
  const std::string trimmed = trim_unicode(path);
  if (trimmed.empty()) return fail("フォルダを指定してください");
  // A relative folder would be looked for, and created, below whatever
  // folder the process happens to run in.
  if (!is_absolute_path(trimmed)) return fail(not_absolute_message(trimmed));
  const std::string dir = backup_root_for(trimmed);
  OwnerState os = backup_dir_owner_state(dir);
  const bool writable = os.state != "other" && os.state != "unknown" && probe_writable(dir);
  return Json{
      {"dir", path_text(dir)},
      {"host", record_string(os.record, "host")},
      {"lastUsedAt", record_string(os.record, "lastUsedAt")},
      {"me", {{"folder", backup_identity_name()}, {"host", host_name()}, {"user", user_name()}}},
      {"state", os.state},
      {"user", record_string(os.record, "user")},
      {"writable", writable},
  };
}

Result<Json> claim_backup_dir_with(Fs& fs, const std::string& path, bool adopt) {
  const std::string trimmed = trim_unicode(path);
  if (trimmed.empty()) return fail("フォルダを指定してください");
  // A relative folder would be looked for, and created, below whatever
  // folder the process happens to run in.
  if (!is_absolute_path(trimmed)) return fail(not_absolute_message(trimmed));
  const std::string dir = backup_root_for(trimmed);
  OwnerState os = backup_dir_owner_state(dir);
  if (os.state == "other") {
    std::string host = record_string(os.record, "host"), user = record_string(os.record, "user");
    // Missing or non-string values only; an empty string is shown as it is.
    auto has = [&](const char* k) { return os.record.is_object() && os.record.contains(k) && os.record[k].is_string(); };
    if (!has("host")) host = "不明なPC";
    if (!has("user")) user = "不明なユーザー";
    return fail("このフォルダは別の環境（" + host + " の " + user + "）が使っています。ほかのフォルダを指定してください。");
  }
  if (os.state == "adopt" && !adopt) return fail("引き継ぎが承認されていません");
  if (os.state == "unknown")
    return fail(
        "このフォルダは Zentrivox のバックアップフォルダではありません（中身があります）。"
        "空のフォルダか、新しいフォルダを指定してください。");
  if (int e = fs.create_dirs(dir)) return fail(io_error_message(dir, os_error(e)));
  const std::string now = read_clock().rfc3339;
  std::string created = record_string(os.record, "createdAt");
  const bool keep_created = os.record.is_object() && os.record.contains("createdAt") && os.record["createdAt"].is_string();
  Json rec = {
      {"app", "Zentrivox"},
      {"createdAt", keep_created ? created : now},
      {"host", host_name()},
      {"lastUsedAt", now},
      {"ownerId", ensure_owner_id()},
      {"user", user_name()},
      {"v", 1},
  };
  if (auto st = write_json_pretty(join_path(dir, "owner.json"), rec, fs); !st) return st.failure();
  return Json{{"dir", path_text(dir)}, {"state", os.state}};
}

}  // namespace backup

Result<Json> check_backup_dir(const Args& args) { return backup::check_backup_dir_with(args.text("path")); }

Result<Json> claim_backup_dir(const Args& args) {
  return backup::claim_backup_dir_with(real_fs(), args.text("path"), args.opt_flag("adopt").value_or(false));
}

Result<Json> open_backup_dir(const Args& args, CommandContext& ctx) {
  const std::string dir = backup::backup_store_dir(args.opt_text("store").value_or("main"));
  if (int e = real_fs().create_dirs(dir)) return fail(os_error_text(e));
  if (!ctx.shell) return fail("no shell");
  if (auto st = ctx.shell->open_uri(dir); !st) return st.failure();
  return Json(nullptr);
}

}  // namespace zvx
