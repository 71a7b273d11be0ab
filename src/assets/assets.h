// The page files stored in the executable.
//
// Every file under frontend/ is compressed with Brotli at build time into one
// table keyed by its absolute path ("/index.html", "/js/shell/bridge.js"). Nothing
// of the page is read from disk at run time.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zvx {

struct EmbeddedFile {
  const char* path;            // "/css/app.css"
  const unsigned char* data;   // Brotli stream
  std::size_t size;            // compressed size
  std::size_t raw_size;        // size after decompression
};

/// The whole table, sorted by path.
std::span<const EmbeddedFile> embedded_files();

/// The decompressed bytes of one file, or nullopt when the table has no such
/// path (or its stream is damaged).
std::optional<std::string> embedded_file(std::string_view path);

/// The MIME type served for a path, by its extension (with charset for text).
std::string mime_type_for(std::string_view path);

}  // namespace zvx
