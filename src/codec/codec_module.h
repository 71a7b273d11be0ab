// The image codecs as a module of their own.
//
// libtiff (with Lerc, zstd, lzma, jbig and libdeflate behind it), libpng,
// libjpeg, libwebp and giflib serve only the commands that read or write
// images; linked into the program they would be loaded and relocated at
// the start of every run, which costs a `zvx-invoke` call more than many
// commands' own work and the editor's start a little too. So the functions
// of codec.h that need them are the module "zvx-image-codecs.so" (see
// kImageCodecModule), and the program's copies of those functions
// (codec_loader.cpp) load it at the first call and hand the call on.
//
// The module holds its own copies of what it uses of the codec, all of
// them hidden: the only symbol it offers is its entry point, so its calls
// never bind to the program's forwarders of the same names.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "codec/codec.h"

namespace zvx::codec {

/// File name of the module, looked for beside the program, else in the
/// installed layout's folder (program_module_path), else where the build
/// that made the program put it (a copy of a test program elsewhere).
inline constexpr const char* kImageCodecModule = "zvx-image-codecs.so";

/// The module's entry point, found by this name (C linkage, no mangling):
/// it answers the table of the module's functions.
inline constexpr const char* kImageCodecEntry = "zvx_image_codecs";

/// The functions of codec.h that the module holds. Program and module come
/// from the same build, so the table needs no version of its own.
struct CodecFunctions {
  Result<Image> (*decode_image)(std::span<const std::uint8_t> bytes, const DecodeOptions& opts);
  Result<Size> (*probe_size)(std::span<const std::uint8_t> bytes);
  Result<std::vector<std::uint8_t>> (*encode_png)(const Image& img);
  Result<std::vector<std::uint8_t>> (*encode_jpeg)(const Image& img, const JpegOptions& opts);
  Result<JpegSamples> (*decode_jpeg_samples)(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels);
};
using ImageCodecsFn = const CodecFunctions* (*)();

}  // namespace zvx::codec
