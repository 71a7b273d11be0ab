// Uninstalling the resource pack: `--remove-resources [root]`.
//
// Deletes the five resource folders below root (default the executable's
// folder), removes the file-manager verb (its desktop entry) and its
// first-run record in the registry stand-in. On this platform the current
// user's hive and applications folder are the only ones the program
// writes, so there are no other users' to visit. User data in the app-data
// folder is never touched.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "registry/registry.h"

namespace zvx::resources {

/// The task with the hive and the applications folder given: 0 when every
/// existing resource folder was deleted, 1 when one could not be. The verb
/// never changes the code.
int remove_resources_with(const std::vector<std::string>& args, std::size_t pos, reg::Hive& hive,
                          const std::string& applications);

/// The switch's task, on the current user's hive and applications folder.
int remove_resources(const std::vector<std::string>& args, std::size_t pos);

}  // namespace zvx::resources
