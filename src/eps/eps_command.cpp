// The EPS conversion command (see eps_command.h).
#include "eps/eps_command.h"

#include <cmath>

#include "codec/base64.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "core/read_file.h"

namespace zvx::epscmd {
namespace {

Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

Result<Json> convert_file(const std::string& path, std::optional<std::uint32_t> max_dim) {
  std::string bytes;
  if (IoStatus st = read_regular_file(path, bytes); !st) return fail(io_error_message(path, st.error()));
  eps::ConvertResult r = eps::convert_eps(bytes, options_for(max_dim));
  if (const auto* err = std::get_if<eps::EpsError>(&r)) return fail(eps::eps_error_message(*err));
  std::string().swap(bytes);  // the input is not needed for the reply
  return eps_image_result(std::move(std::get<eps::Conversion>(r)));
}

}  // namespace

eps::ConvertOptions options_for(std::optional<std::uint32_t> max_dim) {
  eps::ConvertOptions o;
  o.max_pixels = kDefaultMaxPixels;
  if (max_dim) {
    if (*max_dim == 0) o.max_pixels = std::nullopt;
    else o.max_pixels = *max_dim;
  }
  return o;
}

Json eps_image_result(eps::Conversion c) {
  const char* mime = eps::mime_type(c.format);
  Json r = Json::object();
  r["dataUri"] = codec::data_url(mime, c.data);
  std::vector<std::uint8_t>().swap(c.data);
  r["fallback"] = c.fallback;
  r["heightPt"] = finite_or_null(c.height_pt);
  r["isVector"] = c.format == eps::OutputFormat::Svg;
  r["kind"] = eps::source_kind_text(c.kind);
  r["mime"] = mime;
  r["notes"] = std::move(c.notes);
  r["pixelSize"] = c.pixel_size ? Json::array({c.pixel_size->first, c.pixel_size->second}) : Json(nullptr);
  r["widthPt"] = finite_or_null(c.width_pt);
  return r;
}

Result<Json> eps_file_to_image(const std::string& path, std::optional<std::uint32_t> max_dim) {
  if (!is_absolute_path(path)) return fail(not_absolute_message(path));
  return convert_file(path, max_dim);
}

// The self-test's files come from its command line, where a path relative
// to the folder it was started in is what the user means.
Result<Json> eps_selftest_convert(const std::string& path) { return convert_file(path, kDefaultMaxPixels); }

}  // namespace zvx::epscmd
