// read_image_data_url: an image file as a data URL that the web view shows.
//
// The image picker embeds what this gives. Web views draw no TIFF, so a
// TIFF file is decoded here and handed over as PNG; any other file comes
// as read_file_data_url gives it. A file taken whole (an attachment, a CSV
// file) keeps going through read_file_data_url, which never changes bytes.
#pragma once
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace zvx {

/// Whether a path names a TIFF file by its extension (.tif, .tiff, any case).
bool is_tiff_path(std::string_view path);

/// "data:image/png;base64,..." of a TIFF file's first page; a file that does
/// not decode fails with the path, ": " and the reason.
Result<Json> tiff_png_data_url(const std::string& path);

/// A TIFF file as tiff_png_data_url, every other file as read_file_data_url.
Result<Json> read_image_data_url(const std::string& path);

}  // namespace zvx
