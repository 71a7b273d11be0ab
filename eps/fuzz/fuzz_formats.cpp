// libFuzzer target: the binary readers of the converter on arbitrary bytes:
// the TIFF preview decoder, the calibration that rasterises against it, the
// DSC reader and the JPEG header probe and decoder. Any crash, hang or
// sanitizer report is a bug; error results are expected.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calibrate/calibrate.h"
#include "dsc/dsc.h"
#include "jpeg/jpeg.h"
#include "ps/interp.h"
#include "tiff/tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvx::eps;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TiffResult t = decode_tiff_preview(bytes);
  if (t.ok) preview_to_rgb(t.image);
  read_dsc(bytes);
  if (probe_jpeg_sof(bytes)) decode_photo_jpeg(bytes, size % 2 == 0, CmykMode::Ink);
  // A small drawing calibrated against the bytes as its preview.
  static const char* kDrawing =
      "1 0 0 setrgbcolor 10 10 30 30 rectfill 5 5 50 50 rectclip 0 0 1 setrgbcolor 0 0 moveto 90 90 lineto stroke "
      "0 1 0 setrgbcolor 50 50 20 0 360 arc eofill";
  Interpreter in(make_canvas(0, 0, 100, 100));
  run_program(in, kDrawing);
  std::string svg = "<svg/>";
  std::vector<std::string> notes;
  calibrate_colors(svg, in.canvas.paint_records, in.canvas.clip_paths, bytes, Box{0, 0, 100, 100}, true, notes);
  return 0;
}
