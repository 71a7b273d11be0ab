// TIFF preview decoder (see tiff.h).
#include "tiff/tiff.h"

#include <map>
#include <optional>
#include <variant>

#include "lzw/lzw.h"

namespace zvx::eps {

namespace {

// Turns a TIFF preview held in memory into 8-bit RGBA pixels or packed RGB. read_layout reads the
// byte order, one directory and its tags through Reader and checks sizes and limits, and the later
// steps rely on its Layout. decode_tiff_preview decompresses the strips into one zero-padded
// buffer of raw_len bytes and converts that row by row. decode_tiff_preview_rgb first asks
// rgb_in_place whether the file's own bytes can serve; otherwise it decodes in full and lays the
// result on white with preview_to_rgb. Failures come back as an error text in the result.
struct Reader {
  std::string_view d;
  bool little = true;

  // Comparing n with the bytes left after off, rather than off + n with the size, cannot overflow;
  // the first test keeps the subtraction from wrapping.
  bool has(uint64_t off, uint64_t n) const { return off <= d.size() && n <= d.size() - off; }
  // The readers below do no bounds check of their own, so callers establish the range with has()
  // first.
  uint8_t u8(uint64_t o) const { return uint8_t(d[o]); }
  uint32_t u16(uint64_t o) const {
    return little ? uint32_t(u8(o)) | uint32_t(u8(o + 1)) << 8 : uint32_t(u8(o)) << 8 | uint32_t(u8(o + 1));
  }
  uint32_t u32(uint64_t o) const {
    return little ? u16(o) | u16(o + 2) << 16 : u16(o) << 16 | u16(o + 2);
  }
};

struct Entry {
  uint32_t type = 0, count = 0;
  uint64_t value_pos = 0;  // where the values are
};

constexpr const char* kOutOfRange = "TIFF: 範囲外";

uint32_t type_size(uint32_t type) {
  switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
  }
}

// The values of an entry as unsigned 32-bit numbers, or an error.
bool entry_values(const Reader& r, const Entry& e, std::vector<uint32_t>& out, std::string& err) {
  uint64_t size = type_size(e.type);
  uint64_t total = size * e.count;
  uint64_t pos = e.value_pos;
  // Up to four bytes of values sit in the entry itself; beyond that the field holds their file
  // offset. Two 16-bit values (4 bytes) are read in place, three (6 bytes) through the offset.
  if (total > 4) {
    if (!r.has(pos, 4)) return err = kOutOfRange, false;
    pos = r.u32(pos);
  }
  // This must come before the reserve: a value takes at least one byte, so a count that passes is
  // no larger than the file and a forged one cannot ask for a huge allocation.
  if (!r.has(pos, total)) return err = kOutOfRange, false;
  out.clear();
  out.reserve(e.count);
  for (uint64_t i = 0; i < e.count; ++i) {
    uint64_t o = pos + i * size;
    switch (e.type) {
      case 1: case 2: case 6: case 7: out.push_back(r.u8(o)); break;
      case 3: case 8: out.push_back(r.u16(o)); break;
      case 4: case 9: out.push_back(r.u32(o)); break;
      case 5: case 10: {
        uint32_t num = r.u32(o), den = r.u32(o + 4);
        // Rationals are cut to whole numbers, and a zero denominator gives 0 instead of a division
        // by zero.
        out.push_back(den == 0 ? 0 : num / den);
        break;
      }
      default: out.push_back(0); break;
    }
  }
  return true;
}

// Every value a sample of `bits` bits can take, scaled to 0..255: v × 255 /
// (2^bits − 1) rounded to the nearest, halves up (no value is negative).
// Built once per image, so that no sample is divided; for 8 bits it is the
// identity and is not used.
std::vector<uint8_t> sample_scale(uint32_t bits) {
  const uint64_t max = (uint64_t(1) << bits) - 1;
  std::vector<uint8_t> table(max + 1);
  // Doubling both sides adds the half needed for rounding in whole numbers. With 16 bits max is
  // 65535: v = 128 gives 130815 / 131070 = 0, and v = 129 gives 131325 / 131070 = 1.
  for (uint64_t v = 0; v <= max; ++v) table[v] = uint8_t((v * 510 + max) / (2 * max));
  return table;
}

}  // namespace

// Each control byte n starts a packet: 0..127 copies the next n + 1 bytes, 129..255 repeats the
// next byte 257 - n times, and 128 does nothing. The bytes 253 7 1 5 6 give 7 7 7 7 5 6. Truncated
// input ends the output early. The size is tested only between packets, so the result may exceed
// `expected` by up to 127 bytes and the caller cuts it.
std::string unpack_packbits(std::string_view in, size_t expected) {
  std::string out;
  size_t i = 0;
  while (i < in.size() && out.size() < expected) {
    uint8_t n = uint8_t(in[i++]);
    if (n <= 127) {
      size_t len = std::min<size_t>(size_t(n) + 1, in.size() - i);
      out.append(in.substr(i, len));
      i += len;
    } else if (n >= 129) {
      if (i >= in.size()) break;
      out.append(size_t(257 - n), in[i++]);
    }
  }
  return out;
}

namespace {

// What the header says about the one image: everything checked before a
// strip is read.
struct Layout {
  Reader r;
  uint32_t width = 0, height = 0, bits = 1, compression = 1, photometric = 1, samples = 1, predictor = 1;
  uint32_t rows_per_strip = 1;
  std::vector<uint32_t> offsets, counts, colormap, extra;
  int have_map = 0, have_extra = 0;
  uint64_t row_len = 0, raw_len = 0;
};

// The header's layout, or its error text.
std::variant<Layout, std::string> read_layout(std::string_view bytes) {
  if (bytes.size() < 2 || bytes[0] != bytes[1] || (bytes[0] != 'I' && bytes[0] != 'M'))
    return std::string("TIFF ではありません");
  Layout l;
  l.r = Reader{bytes, bytes[0] == 'I'};
  const Reader& r = l.r;
  if (!r.has(0, 8)) return std::string(kOutOfRange);
  if (r.u16(2) != 42) return std::string("TIFF のマジック番号が不正です");
  uint64_t ifd = r.u32(4);
  if (!r.has(ifd, 2)) return std::string(kOutOfRange);
  uint32_t n = r.u16(ifd);
  // Checks the whole directory at once, 12 bytes an entry, so the loop below can read its fields
  // without further tests.
  if (!r.has(ifd + 2, uint64_t(n) * 12)) return std::string(kOutOfRange);
  std::map<uint32_t, Entry> tags;
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t o = ifd + 2 + uint64_t(i) * 12;
    // The position of the value field is kept, not its content, because its meaning depends on
    // type and count. If a tag occurs twice, the later entry wins.
    tags[r.u16(o)] = Entry{r.u16(o + 2), r.u32(o + 4), o + 8};
  }
  std::string err;
  auto values = [&](uint32_t tag, std::vector<uint32_t>& out) -> int {  // 1 present, 0 absent, -1 error
    auto it = tags.find(tag);
    if (it == tags.end()) return 0;
    return entry_values(r, it->second, out, err) ? 1 : -1;
  };
  auto single = [&](uint32_t tag, uint32_t def, uint32_t& out) -> bool {
    std::vector<uint32_t> v;
    int got = values(tag, v);
    if (got < 0) return false;
    // A tag that is present with a count of 0 also falls back to the default.
    out = got && !v.empty() ? v[0] : def;
    return true;
  };
  uint32_t planar;
  if (!single(256, 0, l.width) || !single(257, 0, l.height) || !single(258, 1, l.bits) ||
      !single(259, 1, l.compression) || !single(262, 1, l.photometric) || !single(277, 1, l.samples) ||
      !single(284, 1, planar) || !single(317, 1, l.predictor))
    return err;
  // Needs the height read above: without this tag the whole image is one strip.
  if (!single(278, l.height, l.rows_per_strip)) return err;
  // With 0 rows per strip every strip would be given no rows and the image would stay blank.
  if (l.rows_per_strip == 0) l.rows_per_strip = 1;
  int have_offsets = values(273, l.offsets);
  int have_counts = values(279, l.counts);
  l.have_map = values(320, l.colormap);
  l.have_extra = values(338, l.extra);
  if (have_offsets < 0 || have_counts < 0 || l.have_map < 0 || l.have_extra < 0) return err;

  const uint32_t width = l.width, height = l.height, bits = l.bits;
  if (width < 1 || width > kTiffMaxSide || height < 1 || height > kTiffMaxSide)
    return "TIFF の寸法が不正です（" + std::to_string(width) + "x" + std::to_string(height) + "）";
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
    return "TIFF: 非対応のビット深度 " + std::to_string(bits);
  if (planar != 1) return std::string("TIFF: Planar 形式は非対応です");
  if (have_offsets == 0 || l.offsets.empty()) return std::string("TIFF: StripOffsets がありません");
  // A pixel of no samples has no colour; its rows would be empty.
  if (l.samples == 0) return std::string("TIFF: SamplesPerPixel が 0 です");
  // Rows start on a byte boundary, so the bits are rounded up: 10 pixels of one 1-bit sample take
  // (10 + 7) / 8 = 2 bytes.
  l.row_len = (uint64_t(width) * l.samples * bits + 7) / 8;
  l.raw_len = l.row_len * height;
  if (uint64_t(width) * height > kTiffMaxPixels || l.raw_len > kTiffMaxRawBytes)
    return "TIFF: 画像が大きすぎます（" + std::to_string(width) + "x" + std::to_string(height) + "）";
  // Without byte counts a single one is made up, running from the first offset to the end of the
  // file, or 0 if that offset lies past the end. One strip is then decoded, since strips are
  // paired with counts.
  if (have_counts == 0)
    l.counts = {uint32_t(std::min<uint64_t>(bytes.size() - std::min<uint64_t>(l.offsets[0], bytes.size()), UINT32_MAX))};
  return l;
}

bool has_alpha(const Layout& l) { return l.samples > 1 && l.have_extra > 0 && !l.extra.empty(); }

// The image's bytes where they lie in the file, when it is uncompressed
// 8-bit RGB without alpha or predictor and its strips follow one another
// completely (what EPS tools write): the pixels need no decoding at all.
const uint8_t* rgb_in_place(const Layout& l) {
  if (l.compression != 1 || l.bits != 8 || l.samples != 3 || l.photometric != 2 || l.predictor == 2 || has_alpha(l))
    return nullptr;
  const std::string_view bytes = l.r.d;
  const uint64_t start = l.offsets[0];
  uint64_t at = start, need = l.raw_len;
  for (size_t i = 0; i < std::min(l.offsets.size(), l.counts.size()) && need > 0; ++i) {
    // While need is above 0 there are rows left, so i * rows_per_strip is below the height and the
    // subtraction cannot wrap.
    const uint64_t rows = std::min<uint64_t>(l.rows_per_strip, l.height - uint64_t(i) * l.rows_per_strip);
    const uint64_t expected = rows * l.row_len;
    // Each strip must start exactly where the one before ended. With 300-byte rows, 10 rows a
    // strip and a start at 8, the offsets have to be 8, 3008, 6008 and so on.
    if (l.offsets[i] != at || l.counts[i] < expected || !l.r.has(at, expected)) return nullptr;
    at += expected, need -= expected;
  }
  return need == 0 ? reinterpret_cast<const uint8_t*>(bytes.data() + start) : nullptr;
}

}  // namespace

TiffResult decode_tiff_preview(std::string_view bytes) {
  TiffResult res;
  auto failed = [&](std::string t) {
    res.error = std::move(t);
    return res;
  };
  auto read = read_layout(bytes);
  if (auto* e = std::get_if<std::string>(&read)) return failed(std::move(*e));
  const Layout& l = std::get<Layout>(read);
  const Reader& r = l.r;
  const uint32_t width = l.width, height = l.height, bits = l.bits, compression = l.compression;
  const uint32_t photometric = l.photometric, samples = l.samples, predictor = l.predictor;
  const uint32_t rows_per_strip = l.rows_per_strip;
  const std::vector<uint32_t>&offsets = l.offsets, &counts = l.counts, &colormap = l.colormap, &extra = l.extra;
  const uint64_t row_len = l.row_len, raw_len = l.raw_len;

  std::string raw;
  raw.reserve(raw_len);
  const size_t strips = std::min(offsets.size(), counts.size());
  for (size_t i = 0; i < strips; ++i) {
    uint64_t first_row = uint64_t(i) * rows_per_strip;
    uint64_t rows = first_row >= height ? 0 : std::min<uint64_t>(rows_per_strip, height - first_row);
    size_t expected = size_t(rows * row_len);
    uint64_t off = offsets[i];
    if (off >= bytes.size()) return failed("TIFF: ストリップが範囲外です");
    std::string_view src = bytes.substr(off, std::min<uint64_t>(counts[i], bytes.size() - off));
    // The strip decodes straight onto the end of the image buffer
    // (uncompressed bytes are copied once), cut or padded to its length.
    const size_t start = raw.size();
    if (compression == 1) {
      raw.append(src.substr(0, std::min(src.size(), expected)));
    } else if (compression == 5) {
      DecodeResult d = decode_lzw(src, true, expected + row_len + 4096);
      if (!d.ok) return failed(d.error);
      raw.append(d.data, 0, std::min(d.data.size(), expected));
    } else if (compression == 32773) {
      const std::string unpacked = unpack_packbits(src, expected);
      raw.append(unpacked, 0, std::min(unpacked.size(), expected));
    } else {
      return failed("TIFF: 非対応の圧縮方式 " + std::to_string(compression));
    }
    // A strip that decodes short is filled with zeros, so the next one still starts at its proper
    // row.
    raw.resize(start + expected, '\0');
    if (bits == 8 && predictor == 2) {
      for (uint64_t row = 0; row < rows; ++row) {
        char* p = raw.data() + start + row * row_len;
        // Each byte holds the difference from the same channel one pixel to the left, so the sums
        // must run left to right, restarting at every row. For RGB, 10 20 30 5 5 5 becomes 10 20
        // 30 15 25 35.
        for (uint64_t k = samples; k < row_len; ++k) p[k] = char(uint8_t(p[k]) + uint8_t(p[k - samples]));
      }
    }
    if (raw.size() >= raw_len) break;
  }
  raw.resize(raw_len, '\0');

  auto sample = [&](uint64_t row, uint64_t k) -> uint32_t {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(raw.data()) + row * row_len;
    switch (bits) {
      case 8: return p[k];
      case 16: return r.little ? uint32_t(p[2 * k]) | uint32_t(p[2 * k + 1]) << 8
                               : uint32_t(p[2 * k]) << 8 | uint32_t(p[2 * k + 1]);
      default: {
        // Samples are packed from the high bit down, and 1, 2 or 4 bits never straddle a byte. For
        // 2 bits and k = 5, bit is 10, so byte 1 is shifted right by 4.
        uint64_t bit = k * bits;
        uint32_t byte = p[bit / 8];
        uint32_t shift = 8 - bits - uint32_t(bit % 8);
        return (byte >> shift) & ((1u << bits) - 1);
      }
    }
  };

  // The pixel loop reads three samples for RGB, so fewer would run past the pixel.
  if (photometric == 2 && samples < 3) return failed("TIFF: RGB なのに成分数が 3 未満です");
  const uint64_t levels = uint64_t(1) << bits;
  if (photometric == 3) {
    if (l.have_map == 0) return failed("TIFF: パレットがありません");
    if (colormap.size() < 3 * levels) return failed("TIFF: パレットが不足しています");
  } else if (photometric > 3) {
    return failed("TIFF: 非対応の Photometric " + std::to_string(photometric));
  }
  const bool with_alpha = has_alpha(l);
  const bool associated = with_alpha && extra[0] == 1;

  PreviewImage& img = res.image;
  img.width = width;
  img.height = height;
  img.pixels.resize(size_t(width) * height * 4);
  img.colour = photometric == 2;
  uint8_t* out = img.pixels.data();

  if (photometric == 3) {
    // Palette: the index is the unscaled sample.
    for (uint64_t y = 0; y < height; ++y) {
      for (uint64_t x = 0; x < width; ++x, out += 4) {
        const uint64_t k0 = x * samples;
        uint8_t c[3];
        uint32_t idx = sample(y, k0);
        if (idx >= levels) return failed("TIFF: パレットが不足しています");
        // The map holds all reds, then all greens, then all blues, `levels` of each, as 16-bit
        // values whose high byte is kept.
        for (int ch = 0; ch < 3; ++ch) c[ch] = uint8_t(colormap[size_t(ch * levels + idx)] >> 8);
        if (c[0] != c[1] || c[1] != c[2]) img.colour = true;
        uint32_t a = 255;
        if (with_alpha) {
          const uint64_t max = levels - 1;
          a = uint32_t((uint64_t(sample(y, k0 + samples - 1)) * 510 + max) / (2 * max));
        }
        // Associated colours were multiplied by alpha, which is divided out here with rounding: v
        // = 64 at a = 128 gives (16320 + 64) / 128 = 128. Alpha 0 would divide by zero and 255
        // changes nothing, so both are left out; the cap handles colours larger than their alpha.
        if (associated && a >= 1 && a <= 254)
          for (uint8_t& v : c) v = uint8_t(std::min<uint32_t>(255, (uint32_t(v) * 255 + a / 2) / a));
        out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = uint8_t(a);
      }
    }
    res.ok = true;
    return res;
  }

  // Grey and RGB: each row's samples scaled to 0..255 first (8-bit rows are
  // read where they lie), then turned into pixels.
  const uint64_t row_samples = uint64_t(width) * samples;
  const std::vector<uint8_t> scale = bits == 8 ? std::vector<uint8_t>() : sample_scale(bits);
  std::vector<uint8_t> scaled(bits == 8 ? 0 : row_samples);
  for (uint64_t y = 0; y < height; ++y) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(raw.data()) + y * row_len;
    if (bits != 8) {
      for (uint64_t k = 0; k < row_samples; ++k) scaled[k] = scale[sample(y, k)];
      s = scaled.data();
    }
    if (photometric == 2 && samples == 3 && !with_alpha) {
      for (uint64_t x = 0; x < width; ++x, out += 4, s += 3) out[0] = s[0], out[1] = s[1], out[2] = s[2], out[3] = 255;
      continue;
    }
    for (uint64_t x = 0; x < width; ++x, out += 4, s += samples) {
      uint8_t c[3];
      if (photometric == 2) {
        c[0] = s[0], c[1] = s[1], c[2] = s[2];
      } else {
        // Photometric 0 counts from white, so a sample of 0 becomes 255.
        const uint8_t g = photometric == 0 ? uint8_t(255 - s[0]) : s[0];
        c[0] = c[1] = c[2] = g;
      }
      const uint32_t a = with_alpha ? s[samples - 1] : 255;
      if (associated && a >= 1 && a <= 254)
        for (uint8_t& v : c) v = uint8_t(std::min<uint32_t>(255, (uint32_t(v) * 255 + a / 2) / a));
      out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = uint8_t(a);
    }
  }
  res.ok = true;
  return res;
}

std::vector<uint8_t> preview_to_rgb(const PreviewImage& img) {
  std::vector<uint8_t> rgb(size_t(img.width) * img.height * 3);
  const uint8_t* p = img.pixels.data();
  uint8_t* o = rgb.data();
  for (size_t i = 0, n = size_t(img.width) * img.height; i < n; ++i, p += 4, o += 3) {
    const uint32_t a = p[3];
    if (a == 255) {  // most previews have no alpha: the colour as it is
      o[0] = p[0], o[1] = p[1], o[2] = p[2];
      continue;
    }
    // Blends over a white background, rounding down: a colour of 100 at alpha 51 gives (52020 +
    // 5100) / 255 = 224.
    for (int ch = 0; ch < 3; ++ch) o[ch] = uint8_t((255 * (255 - a) + uint32_t(p[ch]) * a) / 255);
  }
  return rgb;
}

PreviewRgb decode_tiff_preview_rgb(std::string_view bytes) {
  PreviewRgb out;
  auto read = read_layout(bytes);
  if (auto* e = std::get_if<std::string>(&read)) {
    out.error = std::move(*e);
    return out;
  }
  const Layout& l = std::get<Layout>(read);
  if (const uint8_t* in_place = rgb_in_place(l)) {
    out.ok = true, out.width = l.width, out.height = l.height, out.colour = true;
    // Nothing is copied: rgb points into the caller's bytes, which must outlive the result. On the
    // other path it points into the result's own storage.
    out.rgb = in_place;
    return out;
  }
  TiffResult full = decode_tiff_preview(bytes);
  if (!full.ok) {
    out.error = std::move(full.error);
    return out;
  }
  out.ok = true, out.width = full.image.width, out.height = full.image.height, out.colour = full.image.colour;
  out.storage = preview_to_rgb(full.image);
  out.rgb = out.storage.data();
  return out;
}

}  // namespace zvx::eps
