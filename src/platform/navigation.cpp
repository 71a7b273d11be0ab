// Navigation policy of the program's windows (see navigation.h).
#include "platform/navigation.h"

#include "config/app_config.h"

namespace zvx {

namespace {

// Searching backwards from position 0 can match only at the start, so a long address is not
// scanned.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool opens_outside(const std::string& uri) {
  return starts_with(uri, "http://") || starts_with(uri, "https://") || starts_with(uri, "mailto:");
}

}  // namespace

// The slash after the host belongs to the prefix: without it, a longer host name beginning with
// kPageHost would match too.
bool is_own_page(const std::string& uri) {
  return starts_with(uri, (std::string(kPageScheme) + "://" + kPageHost + "/").c_str());
}

bool main_document_allowed(const std::string& uri) { return is_own_page(uri); }

Navigation navigation_verdict(const std::string& uri, bool page_loading, bool user_link) {
  if (is_own_page(uri)) return Navigation::Allow;
  if (page_loading && (uri == "about:blank" || uri == "about:srcdoc")) return Navigation::Allow;
  return user_link && opens_outside(uri) ? Navigation::OpenOutside : Navigation::Refuse;
}

}  // namespace zvx
