// Small binary fixtures built in the tests: TIFF previews and DOS EPS files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvx::eps::test {

struct TiffTag {
  uint16_t tag;
  uint16_t type;  // 3 SHORT, 4 LONG
  std::vector<uint32_t> values;
};

inline void put16(std::string& s, uint32_t v, bool big) {
  if (big) s += char(v >> 8), s += char(v);
  else s += char(v), s += char(v >> 8);
}
inline void put32(std::string& s, uint32_t v, bool big) {
  if (big) put16(s, v >> 16, true), put16(s, v & 0xFFFF, true);
  else put16(s, v & 0xFFFF, false), put16(s, v >> 16, false);
}

// A TIFF whose image data starts at offset 8 (give StripOffsets 8), then
// one IFD, then the values that do not fit their entries.
inline std::string make_tiff(std::vector<TiffTag> tags, const std::string& data, bool big = false) {
  std::string out = big ? "MM" : "II";
  put16(out, 42, big);
  const uint32_t ifd = uint32_t(8 + data.size());
  put32(out, ifd, big);
  out += data;
  const uint32_t after = ifd + 2 + uint32_t(tags.size()) * 12 + 4;
  std::string extra;
  put16(out, uint32_t(tags.size()), big);
  for (const TiffTag& t : tags) {
    const uint32_t size = t.type == 3 ? 2 : 4;
    put16(out, t.tag, big);
    put16(out, t.type, big);
    put32(out, uint32_t(t.values.size()), big);
    std::string vals;
    for (uint32_t v : t.values) size == 2 ? put16(vals, v, big) : put32(vals, v, big);
    if (vals.size() <= 4) {
      vals.resize(4, '\0');
      out += vals;
    } else {
      put32(out, after + uint32_t(extra.size()), big);
      extra += vals;
    }
  }
  put32(out, 0, big);
  return out + extra;
}

// An 8-bit RGB TIFF of w × h pixels, all of one colour or given per pixel.
inline std::string rgb_tiff(uint32_t w, uint32_t h, const std::string& rgb) {
  return make_tiff({{256, 3, {w}}, {257, 3, {h}}, {258, 3, {8, 8, 8}}, {262, 3, {2}}, {273, 4, {8}},
                    {277, 3, {3}}, {279, 4, {uint32_t(rgb.size())}}},
                   rgb);
}
inline std::string solid_rgb_tiff(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  std::string px;
  for (uint32_t i = 0; i < w * h; ++i) px += char(r), px += char(g), px += char(b);
  return rgb_tiff(w, h, px);
}

// A DOS EPS binary file: the 30-byte header, the PostScript, the TIFF.
inline std::string make_dos_eps(const std::string& ps, const std::string& tiff) {
  std::string out = "\xC5\xD0\xD3\xC6";
  put32(out, 30, false);
  put32(out, uint32_t(ps.size()), false);
  put32(out, 0, false);
  put32(out, 0, false);
  put32(out, tiff.empty() ? 0 : uint32_t(30 + ps.size()), false);
  put32(out, uint32_t(tiff.size()), false);
  put16(out, 0xFFFF, false);
  return out + ps + tiff;
}

inline std::string eps_with_box(const std::string& box, const std::string& body) {
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " + box + "\n%%EndComments\n" + body + "\n%%EOF\n";
}

}  // namespace zvx::eps::test
