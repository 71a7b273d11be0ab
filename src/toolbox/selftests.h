// The self-tests that the switch dispatch runs itself: the EPS converter
// over several files and the clipboard image reader. The services they test
// come from other subsystems and are passed in, so the report logic stands
// on its own.
//
// Reports are UTF-8 text with "\n" line ends, written in one piece over any
// earlier file (not atomically); failures to write a report or an output
// are ignored and change neither the report nor the exit code.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "toolbox/switch_args.h"

namespace zvx {

/// Converts one EPS file; on success an EpsImageResult record ("kind",
/// "mime", "dataUri", "fallback", "notes").
using EpsConvert = std::function<Result<Json>(const std::string& path)>;

/// --eps-selftest FILES... [--out FOLDER]: writes each converted image and
/// "<folder>/eps-selftest.txt"; 0, or 2 when any file had a problem.
int eps_selftest_run(const ArgList& args, std::size_t pos, const EpsConvert& convert);

/// What the clipboard holds, as the clipboard image source reports it.
struct ClipSource {
  enum class Kind { Png, Path, None, Failure };
  Kind kind = Kind::None;
  std::string data;  // PNG bytes, the file path, or the failure text
};

/// A decoded picture: 8-bit RGBA, row by row.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};
using PngDecode = std::function<Result<RgbaImage>(const std::string& png)>;

/// --clip-selftest [OUT]: the report "<out>.txt"; 0 (an image or a path),
/// 1 (nothing), 2 (the PNG does not decode) or 3 (the clipboard failed).
int clip_selftest_run(const std::string& out, const std::function<ClipSource()>& source,
                      const PngDecode& decode);

/// The bytes of standard (padded) base64, or nullopt when it is not.
std::optional<std::string> base64_decode(std::string_view text);

/// The text padded with blanks to `width` characters (code points).
std::string pad_right(const std::string& text, std::size_t width);
std::string pad_left(const std::string& text, std::size_t width);

}  // namespace zvx
