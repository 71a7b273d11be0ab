// The main window's file drop decisions (see file_drop_rules.h).
#include "platform/gtk/file_drop_rules.h"

#include <glib.h>

#include <algorithm>

#include "core/path_text.h"

namespace zvx {

DragClaim first_look(bool from_this_program, const std::vector<std::string>& targets) {
  if (from_this_program) return DragClaim::Page;
  bool uris = std::find(targets.begin(), targets.end(), kUriListTarget) != targets.end();
  return uris ? DragClaim::Probe : DragClaim::Page;
}

namespace {

bool is_this_host(const char* host) {
  if (!host || !*host) return true;
  if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
  const char* own = g_get_host_name();
  return own && g_ascii_strcasecmp(host, own) == 0;
}

}  // namespace

UriListPaths paths_of_uri_list(std::string_view text) {
  UriListPaths out;
  std::string list(text);  // g_uri_list_extract_uris wants a terminated string
  gchar** uris = g_uri_list_extract_uris(list.c_str());
  if (!uris) return out;
  // An empty list, or one with nothing but comments, has no first entry and so does not count as a
  // file drag.
  bool all = uris[0] != nullptr;
  for (gchar** u = uris; *u; ++u) {
    gchar* host = nullptr;
    gchar* file = g_filename_from_uri(*u, &host, nullptr);
    // One entry that is not a local file clears the flag, yet the other paths are still collected:
    // a file URI followed by an http link gives one path and only_files false. Callers must check
    // only_files before using paths. The file test comes first because a failed conversion gives
    // null.
    if (file && is_this_host(host) && *file) out.paths.push_back(path_to_page(file));
    else all = false;
    g_free(file);
    g_free(host);
  }
  g_strfreev(uris);
  out.only_files = all;
  return out;
}

}  // namespace zvx
