// The image codec module's entry point (see codec_module.h).
#include "codec/codec_module.h"

extern "C" __attribute__((visibility("default"))) const zvx::codec::CodecFunctions* zvx_image_codecs() {
  using namespace zvx::codec;
  static constexpr CodecFunctions functions{&decode_image, &probe_size, &encode_png, &encode_jpeg,
                                            &decode_jpeg_samples};
  return &functions;
}
