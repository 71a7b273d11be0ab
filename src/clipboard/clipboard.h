// Clipboard commands: text in and out, and the image reader.
//
// The reader tries, in this order: the PNG bytes the clipboard offers as
// "image/png"; a bitmap offered as "image/bmp" (a BMP file, or a bare
// device-independent bitmap), turned into PNG by the DIB rules below; the
// first file of a copied file list ("text/uri-list", else GNOME's
// "x-special/gnome-copied-files") when its extension names an image.
// Damaged or unknown content is never an error: it reads as nothing.
//
// Every scan of clipboard data is bounded by the data's own length; sizes
// read from a header are checked against that length in 64-bit arithmetic
// before they are used.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace zvx {

class SystemClipboard;

/// What the image reader found.
struct ClipImage {
  enum class Kind { Png, Path, None, Failure };
  Kind kind = Kind::None;
  std::string data;  // PNG bytes, the file path, or the failure text
};

/// DIB rules, steps 1-4: the BMP file (14-byte file header + the bitmap
/// bytes unchanged) for a device-independent bitmap, or nullopt when its
/// header is not acceptable.
std::optional<std::vector<std::uint8_t>> clip_dib_to_bmp(std::span<const std::uint8_t> dib);

/// DIB rules, all steps: the bitmap decoded, an all-transparent picture made
/// opaque, encoded as PNG. A failure text when any step fails.
Result<std::vector<std::uint8_t>> clip_dib_to_png(std::span<const std::uint8_t> dib);

/// The bitmap bytes of "image/bmp" data: a BMP file loses its 14-byte file
/// header; anything else is taken as a bare bitmap.
std::span<const std::uint8_t> clip_bmp_payload(std::span<const std::uint8_t> data);

/// Clipboard text as the page gets it: up to the first NUL, with every
/// invalid UTF-8 sequence replaced by U+FFFD.
std::string clip_clean_text(std::string_view text);

/// The local path of the first entry of a URI list (or of GNOME's copied-
/// files list, whose "copy"/"cut" line is skipped); nullopt when the first
/// entry is not a local file.
std::optional<std::string> clip_first_file(std::string_view list);

/// The extension of a path's file name: after its last dot; "" when the
/// name has no dot, its only dot is the first character, or it is "..".
std::string clip_extension(std::string_view path);

/// True for png, jpg, gif, bmp, svg, jpeg, webp and avif, in any case.
bool clip_is_image_extension(std::string_view ext);

/// Runs the image reader once on a clipboard.
ClipImage clip_read_image(SystemClipboard& cb);

/// The ClipboardImage reply: {"kind":"png","dataUrl":...}, {"kind":"path",
/// "path":...} or {"kind":"none"}. Only for the first three kinds.
Json clip_image_json(const ClipImage& img);

/// --clip-selftest [OUT]: opens the desktop clipboard without a window and
/// reports what the image reader found (see toolbox/selftests.h).
int clip_selftest_switch(const std::vector<std::string>& args, std::size_t pos);

}  // namespace zvx
