// Tracing and background-removal self-tests.
#include "imagetools/selftest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "codec/codec.h"
#include "core/os_error.h"
#include "imagetools/background.h"
#include "imagetools/commands.h"

namespace zvx {
namespace {

// Runs the two image tools from the command line: find_arg locates the switch, arg_at takes the
// operands after it, read_file loads the input, and the result is written before a one-line report
// next to it. The trace test goes through trace_to_svg with fixed settings, while the background
// test calls the codec and remove_background directly. A failed read, decode or trace writes only
// the report and returns a nonzero code.
std::optional<std::size_t> find_arg(const std::vector<std::string>& args, std::string_view name) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) return i;
  }
  return std::nullopt;
}

// The argument at i, or the empty text when the list is shorter.
std::string arg_at(const std::vector<std::string>& args, std::size_t i) {
  // This bounds check lets callers ask for positions after a switch without testing the list's
  // length first.
  return i < args.size() ? args[i] : std::string();
}

// An unsigned 8-bit decimal: optional "+", one or more digits, 0..255.
std::optional<std::uint8_t> parse_small_uint(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  // Catches both an empty text and a lone "+".
  if (s.empty()) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps v at 255 or less before the next multiplication, so a long
    // run of digits cannot overflow. "256" is refused, and "007" gives 7.
    if (v > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(v);
}

// The whole file, or the system's error text.
Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  std::vector<std::uint8_t> out;
  std::uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so it is simply tried again.
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int e = errno;
      ::close(fd);
      return fail(os_error_text(e));
    }
    if (n == 0) break;
    // A read may return less than the buffer holds, so only n bytes are appended and the loop goes
    // on until read returns 0.
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

// Writes the file whole, replacing an older one; failures are ignored.
void write_file(const std::string& path, std::string_view data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

std::string_view bool_text(bool b) { return b ? "true" : "false"; }

}  // namespace

int trace_selftest_switch(const std::vector<std::string>& args) {
  // Without the switch the position is the list's length, so the operand lookups below run past
  // the end and yield empty texts.
  std::size_t at = find_arg(args, "--trace-selftest").value_or(args.size());
  const std::string in = arg_at(args, at + 1);
  const std::string out = arg_at(args, at + 2);
  const std::string report = out + ".txt";

  imagetools::TraceParams p;
  p.color_mode = "color";
  p.hierarchical = "stacked";
  p.mode = "spline";
  p.filter_speckle = 4;
  p.color_precision = 7;
  p.layer_difference = 43;
  p.corner_threshold = 70;
  p.length_threshold = 7.5;
  p.splice_threshold = 45;
  p.max_size = 900;
  p.remove_bg = false;
  p.bg_tolerance = 13;  // also reported when removal is off
  if (auto rb = find_arg(args, "--remove-bg")) {
    p.remove_bg = true;
    // The tolerance is optional. In "--remove-bg --grayscale" the next word is no number, so 13 is
    // used, and the separate search below still finds --grayscale.
    p.bg_tolerance = parse_small_uint(arg_at(args, *rb + 1)).value_or(13);
  }
  p.grayscale = find_arg(args, "--grayscale").has_value();

  auto bytes = read_file(in);
  if (!bytes) {
    write_file(report, "SELFTEST READ ERR " + bytes.error() + "\n");
    return 3;
  }
  auto svg = imagetools::trace_to_svg(*bytes, p);
  if (!svg) {
    write_file(report, "SELFTEST ERR " + svg.error() + "\n");
    return 2;
  }
  write_file(out, *svg);
  std::size_t paths = 0;
  // Advances by 5, the length of "<path", so each match counts once. The tracer writes one such
  // element per shape.
  for (std::size_t pos = svg->find("<path"); pos != std::string::npos; pos = svg->find("<path", pos + 5)) ++paths;
  std::string line = "SELFTEST OK in=" + std::to_string(bytes->size()) + " bytes svg=" + std::to_string(svg->size()) +
                     " bytes paths=" + std::to_string(paths) + " remove_bg=" + std::string(bool_text(p.remove_bg)) +
                     " tol=" + std::to_string(p.bg_tolerance) + " gray=" + std::string(bool_text(p.grayscale)) + "\n";
  write_file(report, line);
  return 0;
}

int bg_selftest_switch(const std::vector<std::string>& args) {
  std::size_t at = find_arg(args, "--bg-selftest").value_or(args.size());
  const std::string in = arg_at(args, at + 1);
  const std::string out = arg_at(args, at + 2);
  // A missing, non-numeric or too large third operand gives 24.
  const std::uint8_t tol = parse_small_uint(arg_at(args, at + 3)).value_or(24);
  const std::string report = out + ".txt";

  auto bytes = read_file(in);
  if (!bytes) {
    write_file(report, "BG READ ERR " + bytes.error() + "\n");
    return 3;
  }
  auto decoded = codec::decode_image(*bytes);
  if (!decoded) {
    write_file(report, "BG LOAD ERR " + decoded.error() + "\n");
    return 2;
  }
  codec::Image img = std::move(decoded).value();
  // No shrinking happens on this route, so the PNG keeps the decoded image's size and the reported
  // counts refer to its full pixel count.
  imagetools::remove_background(img, tol, true);

  const std::uint64_t total = img.pixel_count();
  const std::uint64_t transparent = codec::count_transparent_pixels(img.rgba);
  // Integer division rounds down: 1 of 3 pixels gives 33. For an empty image the divisor becomes
  // 1, which yields 0 percent.
  const std::uint64_t percent = transparent * 100 / (total == 0 ? 1 : total);
  unsigned corner = 0, centre[4] = {0, 0, 0, 0};
  // Pixels are read only when there are some; otherwise the zeros set above are reported. Halving
  // a side of at least 1 stays inside the image: width 5 gives column 2.
  if (total > 0) {
    corner = img.px(0, 0)[3];
    const std::uint8_t* c = img.px(img.width / 2, img.height / 2);
    for (int k = 0; k < 4; ++k) centre[k] = c[k];
  }
  // An encoding failure leaves no bytes: an empty file is written and counted.
  auto png = codec::encode_png(img);
  std::string png_bytes = png ? std::string(png->begin(), png->end()) : std::string();
  write_file(out, png_bytes);

  char line[320];
  std::snprintf(line, sizeof line,
                "BG OK %ux%u transparent=%llu/%llu (%llu%%) corner_alpha=%u center=rgba(%u,%u,%u,%u) png=%zu bytes "
                "tol=%u\n",
                img.width, img.height, static_cast<unsigned long long>(transparent),
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(percent), corner, centre[0],
                centre[1], centre[2], centre[3], png_bytes.size(), unsigned{tol});
  write_file(report, line);
  return 0;
}

}  // namespace zvx
