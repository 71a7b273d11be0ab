// Listing one folder, the step every folder walker shares.
#pragma once
#include <string>
#include <vector>

namespace zvx {

/// The full paths (folder joined with the entry name) of one folder's
/// entries, not recursive, "." and ".." left out, in the file system's
/// listing order: callers that need an order sort them. 0, or the errno
/// value when the folder cannot be opened (the caller reports it); an entry
/// that cannot be read is skipped and the listing goes on.
int read_dir_paths(const std::string& folder, std::vector<std::string>& out);

}  // namespace zvx
