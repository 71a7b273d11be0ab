// PendingOpen: the document files named on the command line, queued before
// the event loop starts and handed to the page once (take_pending_open).
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/path_text.h"

namespace zvx {

class PendingOpen {
 public:
  void push(std::string path) {
    std::lock_guard<std::mutex> lock(mu_);
    paths_.push_back(std::move(path));
  }
  /// Empties the queue and returns what it held, in command-line order, in
  /// the page's form (a name that is not UTF-8 travels escaped and comes
  /// back as the same bytes, see core/path_text.h).
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    out.swap(paths_);
    for (auto& p : out) p = path_to_page(p);
    return out;
  }

  /// Whether nothing is queued (a take would then answer an empty list and change nothing).
  bool empty() {
    std::lock_guard<std::mutex> lock(mu_);
    return paths_.empty();
  }

  /// Whether the window that started this process has already asked the
  /// already-open question for the queued files (and the user said open).
  void set_asked(bool asked) {
    std::lock_guard<std::mutex> lock(mu_);
    asked_ = asked;
  }
  bool asked() {
    std::lock_guard<std::mutex> lock(mu_);
    return asked_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> paths_;
  bool asked_ = false;
};

/// The next argument from index `from` on whose lower-cased text ends with
/// ".html", ".htm" or ".md" and that names an existing file (a link to a file
/// counts, a folder does not). Returns its index, or nullopt.
std::optional<size_t> find_document_arg(const std::vector<std::string>& args, size_t from);

/// Every document argument in order (duplicates stay).
std::vector<std::string> document_args(const std::vector<std::string>& args);

}  // namespace zvx
