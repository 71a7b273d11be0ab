// The EPS converter's single entry: file bytes and options in, an SVG, JPEG
// or PNG with notes out, or an EpsError.
//
// convert_eps decides the physical form (DOS EPS header or plain
// PostScript), reads the DSC comments, picks the page box, classifies the
// file (Illustrator, photo, ordinary PostScript) and hands it to the path
// for its kind; vector results are calibrated against the TIFF preview.
// Any failure after the header check falls back to that preview as PNG.
//
// Invariants: nothing survives a call (one interpreter, one canvas, both
// released before returning); the bytes are only read; notes come in the
// order they were made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ps/canvas.h"

namespace zvx::eps {

struct ConvertOptions {
  std::optional<uint32_t> max_pixels = 2400;  // photo output's longest side; none or 0: no limit
  uint64_t decimals = 3;
  uint64_t step_limit = 20'000'000;
  bool color_calibration = true;
  bool preview_fallback = true;
  bool photo_as_png = false;
  CmykMode cmyk_mode_vector = CmykMode::Ink;
  CmykMode cmyk_mode_photo = CmykMode::Multiplicative;
  uint8_t jpeg_quality = 90;
};

// ORDER SOURCE KINDS: the numbers are the reply's kind codes.
enum class SourceKind : uint8_t { Illustrator = 0, Photo = 1, PostScript = 2 };
enum class OutputFormat : uint8_t { Svg = 0, Jpeg = 1, Png = 2 };

// "illustrator", "photo", "postscript".
const char* source_kind_text(SourceKind k);
// "image/svg+xml", "image/jpeg", "image/png".
const char* mime_type(OutputFormat f);

struct Conversion {
  OutputFormat format = OutputFormat::Svg;
  std::vector<uint8_t> data;
  std::vector<std::string> notes;
  double width_pt = 0;
  double height_pt = 0;
  std::optional<std::pair<uint32_t, uint32_t>> pixel_size;
  bool fallback = false;
  SourceKind kind = SourceKind::PostScript;
};

struct EpsError {
  enum class Kind : uint8_t { NotEps = 0, Structure = 1, Unsupported = 2, Interpretation = 3, Decode = 4 };
  Kind kind = Kind::NotEps;
  std::string text;  // empty for NotEps

  static EpsError not_eps() { return {Kind::NotEps, {}}; }
  static EpsError structure(std::string t) { return {Kind::Structure, std::move(t)}; }
  static EpsError unsupported(std::string t) { return {Kind::Unsupported, std::move(t)}; }
  static EpsError interpretation(std::string t) { return {Kind::Interpretation, std::move(t)}; }
  static EpsError decode(std::string t) { return {Kind::Decode, std::move(t)}; }
};

// The user's text of an error.
std::string eps_error_message(const EpsError& e);

using ConvertResult = std::variant<Conversion, EpsError>;

ConvertResult convert_eps(std::string_view file, const ConvertOptions& opts);

// The DOS EPS binary header: 30 bytes, little-endian, magic C5 D0 D3 C6.
// The WMF preview and the checksum are not used.
inline constexpr size_t kDosEpsHeaderSize = 30;
struct DosEpsHeader {
  uint32_t ps_offset = 0, ps_length = 0;
  uint32_t wmf_offset = 0, wmf_length = 0;
  uint32_t tiff_offset = 0, tiff_length = 0;
  uint16_t checksum = 0;
};
// The header of a file of at least 30 bytes that begins with the magic.
std::optional<DosEpsHeader> read_dos_eps_header(std::string_view file);

// Errors of the run of a PostScript program: "未対応…" texts are
// unsupported content, the rest interpretation failures.
EpsError run_error(std::string text);

}  // namespace zvx::eps
