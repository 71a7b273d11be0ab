// read_file_data_url: a file on disk handed to the page as one data URL.
//
// Every place where the page needs a file's bytes (a picked or dropped
// image, a poster or media file, a CSV or Markdown file, an image for the
// trace and background dialogs) comes through here. Only the extension
// decides the MIME type; the bytes are never sniffed.
#pragma once
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace zvx {

/// The MIME type for a path by its last component's extension, or
/// "application/octet-stream".
std::string data_url_mime_for(std::string_view path);

/// "data:<mime>;base64,<bytes>" of the whole file. Only regular files are
/// read: a folder, pipe, socket or device fails at once with the path, ": "
/// and the reason, so a document naming /dev/zero or a FIFO can neither hang
/// nor exhaust the editor.
Result<Json> read_file_data_url(const std::string& path);

}  // namespace zvx
