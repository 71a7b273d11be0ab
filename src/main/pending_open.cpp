/*
 * Picks document files out of an argument list, testing the ending of each argument first and the
 * file system second, so that stat runs only for names that could match.
 */
#include "main/pending_open.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace zvx {
namespace {

bool has_document_ending(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which a UTF-8
  // byte held in a plain char can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  auto ends = [&](const char* e) {
    size_t n = std::char_traits<char>::length(e);
    return s.size() >= n && s.compare(s.size() - n, n, e) == 0;
  };
  return ends(".html") || ends(".htm") || ends(".md");
}

bool is_existing_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);  // stat follows links
}

}  // namespace

std::optional<size_t> find_document_arg(const std::vector<std::string>& args, size_t from) {
  // Index 0 holds the program's own name, so even a `from` of 0 starts at 1.
  for (size_t i = std::max<size_t>(from, 1); i < args.size(); ++i)
    if (has_document_ending(args[i]) && is_existing_file(args[i])) return i;
  return std::nullopt;
}

std::vector<std::string> document_args(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (auto i = find_document_arg(args, 1); i; i = find_document_arg(args, *i + 1)) out.push_back(args[*i]);
  return out;
}

}  // namespace zvx
