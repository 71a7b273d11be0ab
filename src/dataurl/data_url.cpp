// The file-to-data-URL command and its extension table.
#include "dataurl/data_url.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "codec/base64.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "core/read_file.h"
#include "core/utf8.h"

namespace zvx {
namespace {

struct MimeEntry {
  std::string_view ext;
  std::string_view mime;
};

// The match is on the whole lower-cased extension. Text types carry their
// charset inside the data URL's media type, blank included.
constexpr MimeEntry kMimeTable[] = {
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"bmp", "image/bmp"},
    {"avif", "image/avif"},
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"webm", "video/webm"},
    {"ogv", "video/ogg"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"m4a", "audio/mp4"},
    {"aac", "audio/mp4"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"opus", "audio/ogg"},
    {"flac", "audio/flac"},
    {"weba", "audio/webm"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"7z", "application/x-7z-compressed"},
    {"rar", "application/vnd.rar"},
    {"gz", "application/gzip"},
    {"tgz", "application/gzip"},
    {"txt", "text/plain; charset=utf-8"},
    {"log", "text/plain; charset=utf-8"},
    {"ini", "text/plain; charset=utf-8"},
    {"cfg", "text/plain; charset=utf-8"},
    {"md", "text/markdown; charset=utf-8"},
    {"csv", "text/csv; charset=utf-8"},
    {"tsv", "text/tab-separated-values; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"xml", "application/xml; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
};

// Lower-casing by ASCII is the full Unicode lower-casing as far as the table
// can tell: no non-ASCII character lower-cases to a letter or digit that an
// entry uses (the Kelvin sign's "k" appears in none).
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string data_url_mime_for(std::string_view path) {
  constexpr std::string_view kDefault = "application/octet-stream";
  auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  // No dot, or only a leading one (".profile", ".."), gives no extension.
  if (dot == std::string_view::npos || dot == 0) return std::string(kDefault);
  std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || !is_valid_utf8(ext)) return std::string(kDefault);
  const std::string lower = ascii_lower(ext);
  for (const auto& e : kMimeTable)
    if (e.ext == lower) return std::string(e.mime);
  return std::string(kDefault);
}

Result<Json> read_file_data_url(const std::string& path) {
  if (!is_absolute_path(path)) return fail(not_absolute_message(path));
  // The readers' common limit, checked before anything is read: the data
  // URL holds a third more than the file, and the page copies it again.
  std::string bytes;
  IoStatus st = read_regular_file(path, bytes);
  if (!st) {
    // The command only reads, and says so in its refusal of pipes and devices.
    if (st.error().code == 0 && st.error().message == kNotRegularFile)
      return fail(path + ": 通常のファイルではありません（デバイスやパイプは読み込めません）");
    return fail(io_error_message(path, st.error()));
  }
  auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::string url = codec::data_url(data_url_mime_for(path), span);
  bytes.clear();
  bytes.shrink_to_fit();
  return Json(std::move(url));
}

}  // namespace zvx
