// The EPS and clipboard self-tests of the switch dispatch (see selftests.h).
#include "toolbox/selftests.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/os_error.h"
#include "core/read_file.h"
#include "core/utf8.h"

namespace zvx {
namespace {

// A plain overwrite; failures are ignored by design.
void write_plain(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Counts decoded characters instead of bytes, so a Japanese file name of three characters counts
// as 3 and not as its 9 UTF-8 bytes.
std::size_t code_points(const std::string& text) { return utf8_decode(text).size(); }

// The file name without its last extension; "out" when there is no name or
// it is not valid text. A name whose only dot is its first keeps it.
std::string stem_of(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string name = p.filename().string();
  // The stem goes into the UTF-8 report as well as into the output path, hence the validity check.
  // For example, "pics/logo.v2.eps" gives "logo.v2", while "pics/.." gives "out".
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return "out";
  return p.stem().string();
}

// A missing member and one of another type both give the fallback, so an odd record still gets its
// report line instead of raising a type error.
std::string text_member(const Json& rec, const char* key, const char* fallback) {
  auto it = rec.find(key);
  return it != rec.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

// Text already at or over the width comes back whole, never cut. The comparison also keeps width -
// n from wrapping around, since both are unsigned.
std::string pad_right(const std::string& text, std::size_t width) {
  const std::size_t n = code_points(text);
  return n >= width ? text : text + std::string(width - n, ' ');
}

std::string pad_left(const std::string& text, std::size_t width) {
  const std::size_t n = code_points(text);
  return n >= width ? text : std::string(width - n, ' ') + text;
}

// Each four characters become a 24-bit group that is cut into up to three bytes. "TWE=" has the
// values 19, 22 and 4 plus one pad, which gives 0x4D6100 and so the two bytes "Ma".
std::optional<std::string> base64_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // The equals sign lands here too, so padding anywhere but at the very end makes the whole text
    // invalid, as do blanks and line breaks.
    return -1;
  };
  // Empty text passes this test and decodes to an empty string, which is distinct from nullopt.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    // Only the last group may be padded. A "=" in third place without one in fourth leaves pad at
    // 0 and is then refused by value().
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (int k = 0; k < 4; ++k) {
      int v = 0;
      if (k >= 4 - pad) {
        v = 0;
      } else {
        v = value(text[i + k]);
        if (v < 0) return std::nullopt;
      }
      // Padded places shift in six zero bits, so the real characters keep their positions at the
      // top of the group.
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    // Canonical form: the bits that padding drops must be zero.
    if ((pad == 1 && (group & 0xFF)) || (pad == 2 && (group & 0xFFFF))) return std::nullopt;
    out.push_back(static_cast<char>(group >> 16));
    if (pad < 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(group & 0xFF));
  }
  return out;
}

// Every input yields one report line. A file that cannot be read, a failed conversion and a
// fallback result each add one problem, and the loop goes on to the next file in all three cases.
int eps_selftest_run(const ArgList& args, std::size_t pos, const EpsConvert& convert) {
  const std::vector<std::string> inputs = switch_values(args, pos);
  std::string folder = ".";
  // The search covers the whole command line, and arg_at() accepts a folder name that begins with
  // "--". A missing value turns into the empty text handled below.
  if (auto out = find_arg(args, "--out")) folder = arg_at(args, *out + 1).value_or("");
  // An empty folder would put every output at the root of the file system.
  if (folder.empty()) folder = ".";
  {
    // The error code is dropped: an existing folder is no error, and if creation fails, the later
    // writes fail silently and the exit code still reflects the conversions alone.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }

  std::string report;
  int problems = 0;
  for (const std::string& path : inputs) {
    const std::string stem = stem_of(path);
    std::string bytes;
    // The converter is given the path, not these bytes. They serve to report an unreadable file
    // early and to fill the in= column.
    if (IoStatus rd = read_regular_file(path, bytes); !rd) {
      report += "ERR  " + pad_right(stem, 28) + " " + error_to_string(rd.error()) + "\n";
      ++problems;
      continue;
    }
    Result<Json> r = convert(path);
    if (!r) {
      report += "ERR  " + pad_right(stem, 28) + " " + r.error() + "\n";
      ++problems;
      continue;
    }
    const Json& rec = *r;
    const bool is_obj = rec.is_object();
    // A record that is not an object gets placeholders in its columns and no image data.
    const std::string kind = is_obj ? text_member(rec, "kind", "?") : "?";
    const std::string mime = is_obj ? text_member(rec, "mime", "?") : "?";
    const std::string uri = is_obj ? text_member(rec, "dataUri", "") : "";
    bool fallback = false;
    std::size_t notes = 0;
    if (is_obj) {
      if (auto it = rec.find("fallback"); it != rec.end() && it->is_boolean()) fallback = it->get<bool>();
      if (auto it = rec.find("notes"); it != rec.end() && it->is_array()) notes = it->size();
    }
    // Any other type, including the "?" placeholder, is written with the png extension.
    const char* ext = mime == "image/jpeg" ? "jpg" : mime == "image/svg+xml" ? "svg" : "png";
    std::string image;
    if (const std::size_t comma = uri.find(','); comma != std::string::npos) {
      // The payload is everything behind the first comma, as in "data:image/png;base64,TWE=".
      // Without a comma or with invalid base64 the image stays empty and the report shows out=0.
      image = base64_decode(std::string_view(uri).substr(comma + 1)).value_or("");
    }
    write_plain(folder + "/" + stem + "." + ext, image);
    // A fallback keeps its "OK" line yet counts as a problem, so the exit code can be 2 although
    // no line says "ERR".
    if (fallback) ++problems;
    report += "OK   " + pad_right(stem, 28) + " in=" + pad_left(std::to_string(bytes.size()), 9) +
              " kind=" + pad_right(kind, 11) + " mime=" + pad_right(mime, 15) +
              " out=" + pad_left(std::to_string(image.size()), 9) +
              " fallback=" + (fallback ? "true" : "false") + " notes=" + std::to_string(notes) + "\n";
  }
  // With no input files the summary reads OK with files=0, and the exit code is 0.
  report += std::string("SELFTEST ") + (problems == 0 ? "OK" : "NG") +
            " files=" + std::to_string(inputs.size()) + " problems=" + std::to_string(problems) + "\n";
  write_plain(folder + "/eps-selftest.txt", report);
  return problems == 0 ? 0 : 2;
}

// The source is asked once, and everything reported comes from that one answer. PNG bytes are
// stored in `out` before decoding, so they are on disk even when the decoder refuses them.
int clip_selftest_run(const std::string& out, const std::function<ClipSource()>& source,
                      const PngDecode& decode) {
  const std::string report_path = out + ".txt";
  const ClipSource clip = source();
  switch (clip.kind) {
    case ClipSource::Kind::Png: {
      write_plain(out, clip.data);
      Result<RgbaImage> img = decode(clip.data);
      if (!img) {
        write_plain(report_path, "CLIP PNG DECODE ERR " + img.error() + "\n");
        return 2;
      }
      const RgbaImage& im = *img;
      // Widened before multiplying: 65536 x 65536 would come out as 0 in 32 bits.
      const std::uint64_t pixels = std::uint64_t{im.width} * im.height;
      std::uint64_t opaque = 0;
      // Alpha is the fourth byte of each pixel, so the walk starts at 3 and steps by 4; only a
      // value of 255 counts as opaque.
      for (std::size_t i = 3; i < im.rgba.size(); i += 4) opaque += im.rgba[i] == 255;
      std::string topleft = "0,0,0,0";
      // A picture without pixel data keeps the zero text instead of reading past the end.
      if (im.rgba.size() >= 4) {
        topleft = std::to_string(im.rgba[0]) + "," + std::to_string(im.rgba[1]) + "," +
                  std::to_string(im.rgba[2]) + "," + std::to_string(im.rgba[3]);
      }
      write_plain(report_path, "CLIP OK png " + std::to_string(im.width) + "x" + std::to_string(im.height) +
                                   " png=" + std::to_string(clip.data.size()) + " bytes opaque=" +
                                   std::to_string(opaque) + "/" + std::to_string(pixels) +
                                   " topleft=rgba(" + topleft + ")\n");
      return 0;
    }
    case ClipSource::Kind::Path:
      write_plain(report_path, "CLIP OK path " + clip.data + "\n");
      return 0;
    case ClipSource::Kind::None:
      write_plain(report_path, "CLIP NONE\n");
      return 1;
    case ClipSource::Kind::Failure:
      write_plain(report_path, "CLIP ERR " + clip.data + "\n");
      return 3;
  }
  // Reached only when kind holds a value outside the enumeration; it then ends like a clipboard
  // failure.
  return 3;
}

}  // namespace zvx
