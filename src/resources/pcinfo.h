// The check that keeps PC-specific information out of the shipped skill
// folders: absolute drive paths, user home folders, development folders
// and the packing user's name.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zvx::resources {

/// The kind of the first test that holds for one line ("drive-abs-path",
/// "user-home-path", "dev-tree", "username"), or "" when none does.
/// `user` is the lowercased user name; shorter than 3 bytes it never
/// matches.
std::string_view pc_info_kind(std::string_view line, std::string_view user);

/// The packing user's name with ASCII letters lowercased: USERNAME, else
/// USER, else the account database (empty when none is known).
std::string pc_info_user();

/// Every finding below the folder: "[kind] rel/path:line: text", where
/// text is the trimmed line cut to 120 characters. Unsorted; a missing
/// folder has none. Only md, js, htm, html, css, txt and json files are
/// read; unreadable and non-UTF-8 files are skipped.
std::vector<std::string> scan_pc_info(const std::string& folder, std::string_view user);

}  // namespace zvx::resources
