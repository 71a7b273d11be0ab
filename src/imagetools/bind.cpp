// Binds the image tool commands into the command table. The router has
// already checked every argument's kind, so the getters only convert.
#include "imagetools/commands.h"
#include "router/command_table.h"

namespace zvx {

// Registers two commands, each a lambda without captured state that copies the named arguments
// into a parameter struct, hands the image text to the matching imagetools function and returns
// its answer as Json, or its failure unchanged. The quoted argument names are the contract with
// the caller, so a key renamed here must change there too.
void bind_imagetools_commands(CommandTable& table) {
  table.bind("trace_image_to_svg", [](const Args& a, CommandContext&) -> Result<Json> {
    imagetools::TraceParams p;
    p.color_mode = a.text("colorMode");
    p.hierarchical = a.text("hierarchical");
    p.mode = a.text("mode");
    p.filter_speckle = a.count("filterSpeckle");
    p.color_precision = a.int32("colorPrecision");
    p.layer_difference = a.int32("layerDifference");
    p.corner_threshold = a.int32("cornerThreshold");
    p.length_threshold = a.number("lengthThreshold");
    p.splice_threshold = a.int32("spliceThreshold");
    // The size stays optional here. load_prepared later turns an absent one into 0, so "not sent"
    // and 0 both mean no limit.
    p.max_size = a.opt_uint32("maxSize");
    p.remove_bg = a.flag("removeBg");
    p.bg_tolerance = a.byte("bgTolerance");
    p.grayscale = a.flag("grayscale");
    auto svg = imagetools::trace_data_url(a.text("imageBase64"), p);
    if (!svg) return svg.failure();
    return Json(std::move(svg).value());
  });

  table.bind("remove_bg_to_png", [](const Args& a, CommandContext&) -> Result<Json> {
    imagetools::RemoveBgParams p;
    p.tolerance = a.byte("tolerance");
    p.feather = a.flag("feather");
    p.grayscale = a.flag("grayscale");
    p.max_size = a.opt_uint32("maxSize");
    auto url = imagetools::remove_bg_to_png(a.text("imageBase64"), p);
    if (!url) return url.failure();
    return Json(std::move(url).value());
  });
}

}  // namespace zvx
