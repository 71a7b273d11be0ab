// The program's copies of the codec functions that need a format library:
// each loads the image codec module at its first call and hands the call
// on (see codec_module.h). When the module cannot be loaded, every such
// call fails with the loader's text; the rest of the program goes on.
#include <dlfcn.h>

#include <string>
#include <utility>

#include "codec/codec_module.h"
#include "core/module_path.h"

namespace zvx::codec {
namespace {

struct Loaded {
  const CodecFunctions* functions = nullptr;
  std::string error;
};

Loaded load() {
  Loaded l;
  // Bound at once, so that a missing symbol fails here and not mid-decode.
  // The functions are used until the process ends, so the module is never
  // closed.
  const std::string path = running_program_module(kImageCodecModule, ZVX_IMAGE_CODEC_MODULE_BUILD_PATH);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto entry = handle ? reinterpret_cast<ImageCodecsFn>(dlsym(handle, kImageCodecEntry)) : nullptr;
  if (entry) l.functions = entry();
  if (!l.functions) {
    const char* why = dlerror();
    l.error = std::string("画像の処理部品を読み込めません: ") + (why ? why : path);
  }
  return l;
}

// Loaded once, by whichever thread calls first.
const Loaded& loaded() {
  static const Loaded l = load();
  return l;
}

// One call handed on to the module's function, or the loader's failure.
template <typename R, typename... Params, typename... Args>
R hand_on(R (*CodecFunctions::*function)(Params...), Args&&... args) {
  const Loaded& l = loaded();
  if (!l.functions) return fail(l.error);
  return (l.functions->*function)(std::forward<Args>(args)...);
}

}  // namespace

Result<Image> decode_image(std::span<const std::uint8_t> bytes, const DecodeOptions& opts) {
  return hand_on(&CodecFunctions::decode_image, bytes, opts);
}

Result<Size> probe_size(std::span<const std::uint8_t> bytes) { return hand_on(&CodecFunctions::probe_size, bytes); }

Result<std::vector<std::uint8_t>> encode_png(const Image& img) { return hand_on(&CodecFunctions::encode_png, img); }

Result<std::vector<std::uint8_t>> encode_jpeg(const Image& img, const JpegOptions& opts) {
  return hand_on(&CodecFunctions::encode_jpeg, img, opts);
}

Result<JpegSamples> decode_jpeg_samples(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
  return hand_on(&CodecFunctions::decode_jpeg_samples, bytes, max_pixels);
}

}  // namespace zvx::codec
