// Image codec: file bytes to RGBA8 and back.
//
// decode_image recognises the format from the content (PNG, JPEG, WebP, GIF,
// BMP, TIFF; of an animation or a multi-page file the first frame) and always
// answers 8-bit RGBA: grey and palette images are expanded, 16-bit channels
// reduced, alpha 255 where the source has none. The image size is read from
// the header and checked against the pixel budget before pixels are
// allocated. Failures are short Japanese texts, with the library's own text
// appended where it has one; the callers put their own prefix in front.
//
// Nothing here keeps state between calls, and no library is allowed to print
// or to end the process (libjpeg's and libpng's fatal errors are caught).
//
// The program links the functions below that need a format library as
// forwarders to the module that holds those libraries (codec_module.h),
// loaded at the first call; a build without modules links them directly.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "codec/image.h"
#include "core/result.h"

namespace zvx::codec {

enum class Format { Unknown, Png, Jpeg, WebP, Gif, Bmp, Tiff };

/// The format of file bytes, by their signature.
Format sniff_format(std::span<const std::uint8_t> bytes);

/// Lower-case name of a format ("png", "jpeg", ...; "unknown").
std::string_view format_name(Format f);

struct DecodeOptions {
  std::uint64_t max_pixels = kDefaultMaxPixels;
};

/// Decodes any supported format into RGBA8.
Result<Image> decode_image(std::span<const std::uint8_t> bytes, const DecodeOptions& opts = {});

/// Width and height from the header only, without decoding the pixels.
Result<Size> probe_size(std::span<const std::uint8_t> bytes);

/// An 8-bit RGBA PNG file with the library's default compression.
Result<std::vector<std::uint8_t>> encode_png(const Image& img);

/// A baseline JPEG file of the given quality (1..100, clamped). JPEG has no
/// alpha: pixels are composited over the background colour (default white).
struct JpegOptions {
  int quality = 90;
  std::uint8_t background[3] = {255, 255, 255};
};
Result<std::vector<std::uint8_t>> encode_jpeg(const Image& img, const JpegOptions& opts = {});

/// A JPEG's samples as the file holds them, unconverted: one component a
/// pixel (grey), three (RGB) or four (CMYK; YCCK comes out as CMYK), rows
/// from the top. For callers that convert CMYK with a model of their own.
struct JpegSamples {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
  std::vector<std::uint8_t> bytes;  // width * height * components
};
/// Fails with the library's text, or with a Japanese one for a component
/// count other than 1, 3 or 4 and for more than max_pixels pixels (checked
/// before the samples are allocated).
Result<JpegSamples> decode_jpeg_samples(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels);

}  // namespace zvx::codec
