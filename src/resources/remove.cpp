/*
 * Deletes the resource folders below a root, then removes the file-manager verb, logging each
 * step. remove_resources supplies the current user's hive and applications folder to
 * remove_resources_with, which does the work. A folder that fails is remembered in a flag and the
 * run goes on, so the verb is removed in either case.
 */
#include "resources/remove.h"

#include <cerrno>
#include <filesystem>

#include "core/app_data.h"
#include "core/maintenance_log.h"
#include "core/os_error.h"
#include "icons/resources.h"
#include "shellmenu/shellmenu.h"
#include "toolbox/switch_args.h"

namespace zvx::resources {

namespace fs = std::filesystem;

int remove_resources_with(const std::vector<std::string>& args, std::size_t pos, reg::Hive& hive,
                          const std::string& applications) {
  const std::string root = value_at(args, pos + 1).value_or(exe_dir());
  bool failed = false;
  for (const char* name : kResourceFolders) {
    const std::string path = path_join(root, name);
    std::error_code ec;
    // Does not follow links, so a link to a folder is not taken for a folder below.
    const auto st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) {
      append_maintenance_log("REMOVE SKIP (not found) " + path);
      continue;
    }
    // Only a real folder is deleted: a file, or a link, of that name is
    // not what the pack installed.
    if (!fs::is_directory(st)) {
      append_maintenance_log("REMOVE ERR " + path + ": " + os_error_text(ENOTDIR));
      failed = true;
      continue;
    }
    // Links inside the folder are deleted, not followed. After an error part of the folder may
    // already be gone.
    fs::remove_all(path, ec);
    if (ec) {
      append_maintenance_log("REMOVE ERR " + path + ": " + os_error_text(ec.value()));
      failed = true;
    } else {
      append_maintenance_log("REMOVE OK " + path);
    }
  }

  // Only the current user's entry: other users' folders are theirs.
  const int keys = shellmenu::remove_shell_menu_all(hive, applications);
  // Comes after the removal, so that the notice finds the entry already gone.
  shellmenu::notify_associations_changed(applications);
  append_maintenance_log("SHELLMENU REMOVE OK (" + std::to_string(keys) + " keys)");
  return failed ? 1 : 0;
}

int remove_resources(const std::vector<std::string>& args, std::size_t pos) {
  reg::Hive hive = reg::current_user_hive();
  return remove_resources_with(args, pos, hive, shellmenu::applications_folder());
}

}  // namespace zvx::resources
