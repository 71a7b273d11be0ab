// An image file as a data URL for the picker: TIFF decoded into PNG.
#include "dataurl/image_data_url.h"

#include <cstdint>
#include <span>

#include "codec/base64.h"
#include "codec/codec.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "core/read_file.h"
#include "dataurl/data_url.h"

namespace zvx {

// Looks only at the text after the last dot of the last component: "/a/scan.old.TIF" gives "tif"
// and true, "/a.tif/scan" has no dot in its name and gives false.
bool is_tiff_path(std::string_view path) {
  auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  // A name whose only dot leads it, such as ".tiff", has no extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "tif" || ext == "tiff";
}

Result<Json> tiff_png_data_url(const std::string& path) {
  if (!is_absolute_path(path)) return fail(io_error_message(path, custom_error(kNotAbsolutePath)));
  std::string bytes;
  IoStatus st = read_regular_file(path, bytes);
  if (!st) return fail(io_error_message(path, st.error()));
  auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  auto img = codec::decode_image(span);
  if (!img) return fail(path + ": TIFF 画像を読み込めません（" + img.error() + "）");
  // The span points into these bytes, so nothing may use it from here on. Clearing alone may keep
  // the capacity; shrinking asks for the memory back before the PNG and its Base64 text are built.
  bytes.clear();
  bytes.shrink_to_fit();
  auto png = codec::encode_png(*img);
  if (!png) return fail(path + ": PNG に変換できません（" + png.error() + "）");
  return Json(codec::data_url("image/png", *png));
}

// The extension alone picks the branch, and each branch checks for itself that the path is
// absolute.
Result<Json> read_image_data_url(const std::string& path) {
  return is_tiff_path(path) ? tiff_png_data_url(path) : read_file_data_url(path);
}

}  // namespace zvx
