// Uninstalling the resource pack: `--remove-resources [root]`.
//
// Deletes the five resource folders below root (default the executable's
// folder) and removes the Explorer verb and its first-run record from the
// registry stand-in. On this platform the current user's hive is the only
// one there is, so there are no other users' hives to visit. User data in
// the app-data folder is never touched.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "registry/registry.h"

namespace zvx::resources {

/// The task with the hive given: 0 when every existing resource folder was
/// deleted, 1 when one could not be. The registry never changes the code.
int remove_resources_with(const std::vector<std::string>& args, std::size_t pos, reg::Hive& hive);

/// The switch's task, on the current user's hive.
int remove_resources(const std::vector<std::string>& args, std::size_t pos);

}  // namespace zvx::resources
