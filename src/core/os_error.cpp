// Error texts for file-system failures (see os_error.h).
#include "core/os_error.h"

#include <cerrno>
#include <cstring>

#include "core/json_text.h"

namespace zvx {

std::string os_error_text(int code) {
  char buf[256];
  // GNU strerror_r may return a static text instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  std::string out = text ? text : "Unknown error";
  out += " (os error ";
  out += std::to_string(code);
  out += ')';
  return out;
}

std::string error_to_string(const IoError& err) {
  return err.code != 0 ? os_error_text(err.code) : err.message;
}

std::string io_error_message(std::string_view context, const IoError& err) {
  // A path is quoted as given, but a hostile one of megabytes is cut.
  std::string out = context.size() <= kMaxQuotedPath ? std::string(context) : quoted_excerpt(context, kMaxQuotedPath);
  out += ": ";
  out += error_to_string(err);
  return out;
}

}  // namespace zvx
