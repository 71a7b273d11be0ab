// Backup stores, the installation's identity and backup-folder ownership.
//
// Two stores: "main" (the folder chosen in the backup manager, or
// app-data/backup) and "local" (always app-data/backup), which takes the
// copies the main store failed to take. A chosen folder may be shared by
// several PCs and users, so each installation writes into a sub-folder named
// after its PC and user, and a folder taken into use carries an owner.json
// that says whose it is.
//
// Nothing here fails and nothing is cached: every call reads its files anew
// and a missing or broken file falls back to its default.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace zvx::backup {

/// The PC name: $COMPUTERNAME, else $HOSTNAME (a set value is used even when
/// empty), else the system's host name, else "PC".
std::string host_name();
/// The user name: $USERNAME, else $USER, else the account name, else "user".
std::string user_name();
/// safe_file_name(host + "_" + user), e.g. "PC1_staff1".
std::string backup_identity_name();
/// This installation's 32-digit owner id from app-data/owner.json, created
/// (and written, best effort) when missing.
std::string ensure_owner_id();
/// The owner id derivation: SipHash-1-3 of S+0xFF and of S+"#2"+0xFF, where
/// S = host|user|nanoseconds|pid.
std::string make_owner_id(const std::string& host, const std::string& user, long long unix_ns, long pid);

/// The configured backup folder (settings `backupDir`, trimmed), if any.
std::optional<std::string> settings_backup_dir();
/// The folder actually used for a chosen folder (itself when it holds an
/// owner.json or already is the per-PC folder, else the per-PC sub-folder).
std::string backup_root_for(const std::string& chosen);
/// The main store's folder.
std::string main_backup_dir();
/// app-data/backup: the local store.
std::string local_backup_dir();

struct StoreRef {
  std::string name;  // "main" or "local"
  std::string dir;
};
/// The stores to scan, "main" first; "local" only when it is another folder.
std::vector<StoreRef> backup_stores();
/// "local" (exactly) gives the local folder, any other name the main one.
std::string backup_store_dir(const std::string& name);

struct OwnerState {
  std::string state;  // "ok", "adopt", "other", "new", "unknown"
  Json record = Json::object();
};
/// The ownership state of a backup folder and its parsed owner record.
OwnerState backup_dir_owner_state(const std::string& dir);

}  // namespace zvx::backup
