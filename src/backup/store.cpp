// Backup stores, identity and folder ownership (see store.h).
#include "backup/store.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "backup/siphash.h"
#include "backup/sys.h"
#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/file_names.h"
#include "core/json_file.h"
#include "core/read_file.h"
#include "core/utf8.h"

namespace zvx::backup {

// Works out who this installation is and which folders take its backups. The PC and user names
// form the per-PC folder name and go into a new owner id. The main folder comes from the setting
// by way of backup_root_for(), or is the local one when nothing is set. backup_dir_owner_state()
// compares a folder's owner.json with this identity, and may thereby create the installation's own
// record through ensure_owner_id().
std::string host_name() {
  std::string v = computer_name();
  if (v.empty() && !std::getenv("COMPUTERNAME") && !std::getenv("HOSTNAME")) v = "PC";
  return v;
}

std::string user_name() {
  std::string v = zvx::user_name();
  if (v.empty() && !std::getenv("USERNAME") && !std::getenv("USER")) v = "user";
  return v;
}

std::string backup_identity_name() { return safe_file_name(host_name() + "_" + user_name()); }

// The time and pid make ids from the same PC and user differ, so an id cannot be worked out again
// from the names: it lasts only as long as its stored record.
std::string make_owner_id(const std::string& host, const std::string& user, long long unix_ns, long pid) {
  const std::string s = host + "|" + user + "|" + std::to_string(unix_ns) + "|" + std::to_string(pid);
  auto h = [](const std::string& text) {
    SipHasher13 hasher;
    hasher.write(text);
    const unsigned char ff = 0xFF;
    hasher.write(&ff, 1);
    return hex16(hasher.finish());
  };
  return h(s) + h(s + "#2");
}

std::string ensure_owner_id() {
  const std::string path = path_join(app_data_dir(), "owner.json");
  Json rec = read_json_file(path);
  if (rec.is_object()) {
    auto it = rec.find("ownerId");
    // A missing, empty or non-string ownerId counts as no id, and the whole record is then
    // replaced.
    if (it != rec.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
  }
  const ClockReading now = read_clock();
  const std::string host = host_name(), user = user_name();
  const std::string id = make_owner_id(host, user, now.unix_ns, static_cast<long>(::getpid()));
  Json out = {{"createdAt", now.rfc3339}, {"host", host}, {"ownerId", id}, {"user", user}, {"v", 1}};
  (void)write_json_pretty(path, out);  // a lost record only means a new id next time
  return id;
}

std::optional<std::string> settings_backup_dir() {
  Json s = read_json_file(path_join(app_data_dir(), "ZentrivoxSetting.json"));
  if (!s.is_object()) return std::nullopt;
  auto it = s.find("backupDir");
  if (it == s.end() || !it->is_string()) return std::nullopt;
  std::string v = trim_unicode(it->get<std::string>());
  // A setting of white space alone counts as unset, so main_backup_dir() uses the local folder.
  if (v.empty()) return std::nullopt;
  return v;
}

std::string backup_root_for(const std::string& chosen) {
  struct stat st{};
  // A folder that already carries an owner.json is used as it is, so no second folder is nested in
  // it. Otherwise, for PC1_staff1, "/bk" becomes "/bk/PC1_staff1", while "/bk/PC1_staff1/" is
  // returned unchanged.
  if (::stat(join_path(chosen, "owner.json").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return chosen;
  const std::string ident = backup_identity_name();
  // The last real component: trailing separators do not make one.
  std::string trimmed = chosen;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::string_view last = last_component(trimmed);
  if (is_valid_utf8(last) && last == ident) return chosen;
  return join_path(chosen, ident);
}

std::string local_backup_dir() { return path_join(app_data_dir(), "backup"); }

std::string main_backup_dir() {
  if (auto dir = settings_backup_dir()) return backup_root_for(*dir);
  return local_backup_dir();
}

std::vector<StoreRef> backup_stores() {
  std::string main = main_backup_dir();
  std::string local = local_backup_dir();
  // One folder under two names would have its copies scanned twice.
  if (same_path(main, local)) return {{"main", main}};
  return {{"main", main}, {"local", local}};
}

std::string backup_store_dir(const std::string& name) {
  return name == "local" ? local_backup_dir() : main_backup_dir();
}

OwnerState backup_dir_owner_state(const std::string& dir) {
  OwnerState out;
  std::string text;
  struct stat st{};
  const std::string owner = join_path(dir, "owner.json");
  // An owner.json that cannot be read or is not UTF-8 does not end the check here. The folder is
  // looked at instead, and the file itself makes it non-empty, hence "unknown".
  bool readable = ::stat(owner.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                  read_regular_file(owner, text).ok() && is_valid_utf8(text);
  if (readable) {
    Json rec = Json::parse(text, nullptr, false);
    // Text that is not JSON still counts as a record, but an empty one: it has no ownerId and so
    // can never be "ok".
    if (rec.is_discarded()) rec = Json::object();
    auto str = [&](const char* key) -> std::string {
      if (!rec.is_object()) return {};
      auto it = rec.find(key);
      return it != rec.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string id = str("ownerId");
    // The id is tested before the names, so a folder stays "ok" after the PC or user is renamed.
    // Matching names with a different id give "adopt", as when app-data was lost and a new id was
    // made.
    if (!id.empty() && id == ensure_owner_id())
      out.state = "ok";
    else if (str("host") == host_name() && str("user") == user_name())
      out.state = "adopt";
    else
      out.state = "other";
    out.record = std::move(rec);
    return out;
  }
  if (::stat(dir.c_str(), &st) != 0) {
    out.state = "new";
    return out;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    out.state = "unknown";
    return out;
  }
  out.state = "new";
  // Even an empty folder lists "." and "..", so one other name is enough to show that something of
  // unknown origin is there.
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") {
      out.state = "unknown";
      break;
    }
  }
  ::closedir(d);
  return out;
}

}  // namespace zvx::backup
