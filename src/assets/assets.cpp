/*
 * Finds a page file in the built-in table by binary search and decompresses it into a new string,
 * and picks a MIME type from the end of a path. The two functions share no state and do not call
 * each other.
 */
#include "assets/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace zvx {

std::optional<std::string> embedded_file(std::string_view path) {
  auto files = embedded_files();
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return std::string_view(f.path) < p; });
  // lower_bound stops at the first path not less than the wanted one, so a miss can land on a
  // neighbour and the names must be compared again.
  if (it == files.end() || std::string_view(it->path) != path) return std::nullopt;
  std::string out(it->raw_size, '\0');
  // Goes in as the room available and comes back as the bytes written; a stream shorter than
  // `raw_size` is refused too.
  size_t out_size = out.size();
  auto rc = BrotliDecoderDecompress(it->size, it->data, &out_size, reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != it->raw_size) return std::nullopt;
  return out;
}

std::string mime_type_for(std::string_view path) {
  struct Row {
    const char* ext;
    const char* mime;
  };
  static const Row rows[] = {
      {".html", "text/html; charset=utf-8"},  {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},    {".json", "application/json; charset=utf-8"},
      {".svg", "image/svg+xml"},              {".png", "image/png"},
      {".jpg", "image/jpeg"},                 {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                  {".webp", "image/webp"},
      {".woff2", "font/woff2"},               {".woff", "font/woff"},
      {".ttf", "font/ttf"},                   {".txt", "text/plain; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"}, {".ico", "image/x-icon"},
      {".map", "application/json; charset=utf-8"},
  };
  // The match is case-sensitive and includes the dot, so "/a.mjs" does not match ".js".
  for (const auto& r : rows) {
    size_t n = std::strlen(r.ext);
    if (path.size() >= n && path.substr(path.size() - n) == r.ext) return r.mime;
  }
  return "application/octet-stream";
}

}  // namespace zvx
