// Texts of a failed open (see open_failure.h).
#include "platform/open_failure.h"

namespace zvx {

std::string open_failure_text(const std::string& path, OpenTarget target, bool no_handler,
                              const std::string& detail) {
  // Any target other than Folder or Link is worded as a file.
  const char* what = target == OpenTarget::Folder ? "フォルダ" : target == OpenTarget::Link ? "リンク" : "ファイル";
  if (no_handler) return std::string(what) + "を開けるアプリケーションが見つかりません: " + path;
  std::string out = std::string(what) + "を開けませんでした: " + path;
  // With an empty detail the brackets are left out too, and the text ends with the path.
  if (!detail.empty()) out += "（" + detail + "）";
  return out;
}

}  // namespace zvx
