// The maintenance log of one test: TMPDIR points at a fresh folder, so the
// builders' result lines land where the test can read them.
#pragma once
#include <string>

#include "core/maintenance_log.h"
#include "test_dir.h"

namespace zvx::test {

class LogCapture {
 public:
  LogCapture() : env_("TMPDIR", dir_.path().c_str()) {}
  /// Every line appended so far.
  std::string all() const { return file_bytes(maintenance_log_path()); }
  /// The last line, without its line feed.
  std::string last() const {
    std::string s = all();
    if (!s.empty() && s.back() == '\n') s.pop_back();
    const std::size_t nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
  }

 private:
  TestDir dir_;
  EnvVar env_;
};

}  // namespace zvx::test
