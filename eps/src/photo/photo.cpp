// Photo EPS path (see photo.h).
#include "photo/photo.h"

#include <charconv>
#include <cmath>

#include "ascii85/ascii85.h"
#include "dsc/dsc.h"
#include "preview/preview.h"
#include "ps/value.h"
#include "util/text.h"

namespace zvx::eps {

namespace {

// Gets one photo out of an EPS section by text search and encodes it again. extract_photo_jpeg
// works outward from the %%BeginBinary line: the text before it names the filters and the sample
// polarity, the bytes after beginimage are the data. convert_photo_eps chains extraction, size
// probe, decoding, downscale_to_max and one encoder, and an error from a step ends the chain and
// becomes the result. No state is kept between calls.
constexpr size_t kHeaderWindow = 4096;

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// The byte count of "%%BeginBinary: N": the text between the first and a
// second colon, trimmed, as an unsigned decimal with an optional "+".
std::optional<uint64_t> binary_count(const std::string& line) {
  size_t c1 = line.find(':');
  if (c1 == std::string::npos) return std::nullopt;
  size_t c2 = line.find(':', c1 + 1);
  std::string piece = trim_unicode(std::string_view(line).substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1));
  std::string_view digits = piece;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t v = 0;
  // An unsigned parse refuses a minus sign and reports overflow, and the end test refuses trailing
  // text such as "12 Bytes"; the caller then treats the count as absent.
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
  return v;
}

}  // namespace

std::variant<PhotoSource, EpsError> extract_photo_jpeg(std::string_view s) {
  const size_t n = s.size();
  std::optional<size_t> b = n >= 13 ? find_at_line_start(s, "%%BeginBinary") : std::nullopt;
  if (!b) return EpsError::structure("写真 EPS に %%BeginBinary がありません");
  const std::optional<uint64_t> count = binary_count(line_at(s, *b));

  // For a marker at 10000 the window covers 5904 to 9999; at 300 it covers 0 to 299, since the
  // unsigned subtraction must not go below zero.
  const size_t wstart = *b > kHeaderWindow ? *b - kHeaderWindow : 0;
  const std::string window = utf8_lossy(s.substr(wstart, *b - wstart));
  // Offsets found here count from the start of window, so they index window and never s.
  const size_t ds = window.find("/DataSource");
  const std::string_view filters = ds == std::string::npos ? std::string_view(window) : std::string_view(window).substr(ds);
  if (!contains(filters, "DCTDecode")) {
    const char* name = "生データ";
    for (const char* f : {"RunLengthDecode", "LZWDecode", "FlateDecode", "ASCIIHexDecode"}) {
      if (contains(filters, f)) {
        name = f;
        break;
      }
    }
    return EpsError::unsupported(std::string("写真 EPS の符号化が JPEG（DCTDecode）ではありません（") + name + "）");
  }
  PhotoSource src;
  // ASCII85 is tested first and wins when both names occur; DCTDecode with neither means binary
  // data.
  src.encoding = contains(filters, "ASCII85Decode")    ? PhotoEncoding::Ascii85Text
                 : contains(filters, "ASCIIHexDecode") ? PhotoEncoding::HexText
                                                       : PhotoEncoding::Raw;
  if (size_t d = window.find("/Decode"); d != std::string::npos) {
    // "/Decode", white space, then "[1": the samples are stored as ink.
    size_t p = d + 7;
    while (size_t l = unicode_space_at(window, p)) p += l;
    src.decode_inverted = std::string_view(window).substr(p).starts_with("[1");
  }

  std::optional<size_t> bi = find_bytes(s, "beginimage", *b);
  if (!bi || n - *b < 10) return EpsError::structure("写真 EPS に beginimage がありません");
  size_t d = *bi + 10;
  while (d < n && s[d] != '\r' && s[d] != '\n') ++d;
  // Just one line end is skipped, two bytes for CR LF and one for a lone CR or LF, because the
  // next byte already belongs to the data.
  if (d < n) d += (s[d] == '\r' && d + 1 < n && s[d + 1] == '\n') ? 2 : 1;

  std::string_view rest = s.substr(d);
  switch (src.encoding) {
    case PhotoEncoding::Raw:
      // The minimum is taken in 64 bits before the cast, so a count past the end of the section is
      // cut to what remains. Without a usable count the whole rest is taken.
      src.jpeg = std::string(count ? rest.substr(0, size_t(std::min<uint64_t>(*count, rest.size()))) : rest);
      break;
    case PhotoEncoding::Ascii85Text: {
      DecodeResult r = decode_ascii85(rest);
      if (!r.ok) return EpsError::decode(r.error);
      src.jpeg = std::move(r.data);
      break;
    }
    case PhotoEncoding::HexText: {
      size_t gt = rest.find('>');
      DecodeResult r = decode_ascii_hex(gt == std::string_view::npos ? rest : rest.substr(0, gt));
      if (!r.ok) return EpsError::decode(r.error);
      src.jpeg = std::move(r.data);
      break;
    }
  }
  // The casts matter where char is signed: there a stored FF would compare as -1 and never equal
  // 0xFF.
  if (src.jpeg.size() < 2 || uint8_t(src.jpeg[0]) != 0xFF || uint8_t(src.jpeg[1]) != 0xD8)
    return EpsError::decode("取り出したデータが JPEG ではありません");
  return src;
}

std::variant<Photo, EpsError> downscale_to_max(Photo photo, std::optional<uint32_t> limit) {
  const uint32_t longer = std::max(photo.width, photo.height);
  if (!limit || *limit == 0 || longer <= *limit) return photo;
  // 4000 × 3000 with limit 1000 gives r = 0.25 and a result of 1000 × 750.
  const double r = double(*limit) / double(longer);
  auto side = [](double v) {
    double s = std::round(v);
    // A very flat photo keeps one pixel: 10000 × 3 with limit 100 gives 0.03, which rounds to 0
    // and is raised to 1.
    return uint32_t(s < 1 ? 1 : s);
  };
  const uint32_t nw = side(double(photo.width) * r), nh = side(r * double(photo.height));
  Photo out;
  out.width = nw;
  out.height = nh;
  std::string err;
  if (!resize_rgb(photo.rgb, photo.width, photo.height, nw, nh, out.rgb, err))
    return EpsError::decode("写真を縮小できません: " + err);
  return out;
}

PhotoConversion convert_photo_eps(std::string_view section, std::optional<uint32_t> max_pixels, bool as_png,
                                  uint8_t jpeg_quality, CmykMode mode) {
  auto src = extract_photo_jpeg(section);
  if (auto* e = std::get_if<EpsError>(&src)) return *e;
  PhotoSource& ps = std::get<PhotoSource>(src);
  // Probed before the JPEG bytes are released below; the note at the end needs the size the file
  // declared.
  const std::optional<JpegSofInfo> sof = probe_jpeg_sof(ps.jpeg);
  if (!sof) return EpsError::decode("JPEG のヘッダ（SOF）が見つかりません");
  PhotoResult decoded = decode_photo_jpeg(ps.jpeg, ps.decode_inverted, mode);
  if (!decoded.ok) return EpsError::decode(decoded.error);
  // src lives until the function returns, so the compressed bytes are dropped here, before scaling
  // and encoding; clear alone would keep the capacity.
  ps.jpeg.clear();
  ps.jpeg.shrink_to_fit();
  auto scaled = downscale_to_max(std::move(decoded.photo), max_pixels);
  if (auto* e = std::get_if<EpsError>(&scaled)) return *e;
  Photo& photo = std::get<Photo>(scaled);

  PhotoOutput out;
  EncodeResult enc = as_png ? encode_png(photo.width, photo.height, photo.rgb, 3)
                            : encode_jpeg_rgb(photo.width, photo.height, photo.rgb, jpeg_quality);
  if (!enc.ok) return EpsError::decode(enc.error);
  out.format = as_png ? OutputFormat::Png : OutputFormat::Jpeg;
  out.bytes = std::move(enc.bytes);
  out.width = photo.width;
  out.height = photo.height;
  if (photo.width != sof->width || photo.height != sof->height) {
    out.notes.push_back("写真を " + std::to_string(sof->width) + "×" + std::to_string(sof->height) + "px から " +
                        std::to_string(photo.width) + "×" + std::to_string(photo.height) + "px に縮小しました");
  }
  return out;
}

}  // namespace zvx::eps
