// The conversion driver (see convert.h).
#include "convert/convert.h"

#include <algorithm>
#include <cstring>

#include "calibrate/calibrate.h"
#include "dsc/dsc.h"
#include "illustrator/illustrator.h"
#include "photo/photo.h"
#include "preview/preview.h"
#include "ps/interp.h"
#include "svg/svg_writer.h"
#include "tiff/tiff.h"

namespace zvx::eps {

namespace {

// Compared byte for byte with the start of the file; split_file takes the DOS header route only
// when read_dos_eps_header finds these four bytes.
constexpr uint8_t kDosEpsMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
constexpr size_t kSignatureWindow = 1024;
constexpr size_t kKindHead = size_t(1) << 20;  // kind markers are looked for in the first 1 MiB
// decimals beyond this are not supported by the number format.
constexpr uint64_t kMaxDecimals = 65535;

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// Reads four bytes with the lowest first and does no bounds check, so the caller must ensure that
// at + 4 bytes exist. The uint8_t casts matter: where char is signed, a byte of 0x80 or more would
// otherwise sign-extend and set all the higher bits.
uint32_t le32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// A section of the file by offset and length (added in 64 bits): the range
// when it fits, clipped at the end when only the offset lies inside, none
// otherwise.
std::optional<std::string_view> section_at(std::string_view file, uint64_t off, uint64_t len) {
  // For a file of 100 bytes, offset 90 with length 20 ends at 110, so the next test yields the
  // last 10 bytes; offset 100 with length 5 yields none, while offset 100 with length 0 still
  // yields an empty range.
  if (off + len <= file.size()) return file.substr(size_t(off), size_t(len));
  if (off < file.size()) return file.substr(size_t(off));
  return std::nullopt;
}

// Both members are views into the caller's file buffer, which must outlive them.
struct Sections {
  std::string_view postscript;
  std::optional<std::string_view> tiff;
};

// Physical form: DOS EPS header or a plain file that looks like PostScript.
std::variant<Sections, EpsError> split_file(std::string_view file) {
  const char* dos_range = "DOS EPS ヘッダの PostScript 範囲が不正です";
  if (std::optional<DosEpsHeader> h = read_dos_eps_header(file)) {
    // A length of zero is rejected here because section_at would accept it as an empty range.
    if (h->ps_length == 0) return EpsError::structure(dos_range);
    auto ps = section_at(file, h->ps_offset, h->ps_length);
    if (!ps) return EpsError::structure(dos_range);
    Sections s{*ps, std::nullopt};
    // A preview range outside the file is no error: tiff stays empty, and the conversion goes on
    // without calibration or fallback.
    if (h->tiff_length != 0) s.tiff = section_at(file, h->tiff_offset, h->tiff_length);
    return s;
  }
  if (file.size() < 2) return EpsError::not_eps();
  const std::string_view window = file.substr(0, std::min(file.size(), kSignatureWindow));
  bool accepted = file.starts_with("%!");
  if (!accepted && file.size() >= 4) accepted = contains(window, "%!PS");
  // Without "%!PS" in the window, a bare "%!" counts only near the start: at offset 15 it is
  // accepted, at offset 16 it is not.
  if (!accepted) {
    const size_t first = window.find("%!");
    accepted = first != std::string_view::npos && first < 16;
  }
  if (!accepted) return EpsError::not_eps();
  return Sections{file, std::nullopt};
}

// The order of the tests decides: a file with both the Illustrator marker and "beginimage" is
// Illustrator. Photo needs "beginimage" in the head plus a second sign, either a binary section or
// the creator comment; otherwise the file goes to the general interpreter.
SourceKind kind_of(std::string_view ps, const DscInfo& dsc) {
  const size_t n = ps.size();
  const std::string_view head = ps.substr(0, std::min(n, kKindHead));
  if (n >= 14 && contains(head, "Adobe_AGM_Core")) return SourceKind::Illustrator;
  if (n >= 10 && contains(head, "beginimage")) {
    // Searched in the whole PostScript text, not just the head, so a binary section that starts
    // after the first 1 MiB still counts.
    const bool binary = n >= 13 && contains(ps, "%%BeginBinary");
    const bool photoshop = dsc.creator && contains(*dsc.creator, "Photoshop");
    if (binary || photoshop) return SourceKind::Photo;
  }
  return SourceKind::PostScript;
}

std::variant<Drawing, EpsError> run_postscript(std::string_view ps, const Box& box, const ConvertOptions& opts,
                                               bool record_paints) {
  // The clamp comes before the narrowing cast: with a 32-bit unsigned, 4294967298 decimals would
  // otherwise wrap to 2 instead of becoming 65535.
  SvgCanvas canvas = make_canvas(box[0], box[1], box[2], box[3], unsigned(std::min(opts.decimals, kMaxDecimals)),
                                 opts.cmyk_mode_vector);
  // Must be set before the canvas moves into the interpreter; the local canvas is not used after
  // that, and the drawing is taken from in.canvas.
  canvas.record_paints = record_paints;
  Interpreter in(std::move(canvas));
  in.step_limit = opts.step_limit;
  RunOutcome r = run_program(in, ps);
  if (!r.ok) return run_error(std::move(r.error));
  Drawing d = finish_drawing(std::move(in.canvas));
  // A program that draws nothing is still a success; the note tells the user why the SVG is empty.
  if (d.elements == 0) d.doc.notes.push_back("描画要素がありませんでした（空の SVG）");
  return d;
}

// The embedded preview in place of a failed conversion, or the error.
ConvertResult fall_back(EpsError err, const Sections& sec, const ConvertOptions& opts, double width_pt,
                        double height_pt, SourceKind kind) {
  // Each failure on the way returns the original err, so the user reads why the conversion failed
  // and not why its substitute did.
  if (!opts.preview_fallback || !sec.tiff) return err;
  TiffResult tiff = decode_tiff_preview(*sec.tiff);
  if (!tiff.ok) return err;
  EncodeResult png = encode_png(tiff.image.width, tiff.image.height, tiff.image.pixels, 4);
  if (!png.ok) return err;
  Conversion c;
  c.format = OutputFormat::Png;
  c.data = std::move(png.bytes);
  // The result now counts as a success, so this note is what carries the original error's text to
  // the user.
  c.notes.push_back(eps_error_message(err) + " ── EPS に含まれるプレビュー画像（" + std::to_string(tiff.image.width) +
                    "×" + std::to_string(tiff.image.height) + "px）で代替しました");
  c.width_pt = width_pt;
  c.height_pt = height_pt;
  c.pixel_size = std::pair{tiff.image.width, tiff.image.height};
  c.fallback = true;
  c.kind = kind;
  return c;
}

}  // namespace

std::optional<DosEpsHeader> read_dos_eps_header(std::string_view file) {
  // The size test comes first, since memcmp and the fixed-offset reads below depend on it.
  if (file.size() < kDosEpsHeaderSize || std::memcmp(file.data(), kDosEpsMagic, 4) != 0) return std::nullopt;
  DosEpsHeader h;
  h.ps_offset = le32(file, 4), h.ps_length = le32(file, 8);
  h.wmf_offset = le32(file, 12), h.wmf_length = le32(file, 16);
  h.tiff_offset = le32(file, 20), h.tiff_length = le32(file, 24);
  h.checksum = uint16_t(uint8_t(file[28]) | uint8_t(file[29]) << 8);
  return h;
}

const char* source_kind_text(SourceKind k) {
  switch (k) {
    case SourceKind::Illustrator: return "illustrator";
    case SourceKind::Photo: return "photo";
    case SourceKind::PostScript: return "postscript";
  }
  // Reached only by a value outside the enumerators, as every case returns.
  return "postscript";
}

const char* mime_type(OutputFormat f) {
  switch (f) {
    case OutputFormat::Svg: return "image/svg+xml";
    case OutputFormat::Jpeg: return "image/jpeg";
    case OutputFormat::Png: return "image/png";
  }
  return "image/png";
}

std::string eps_error_message(const EpsError& e) {
  switch (e.kind) {
    case EpsError::Kind::NotEps: return "EPS（PostScript）ファイルではありません";
    case EpsError::Kind::Structure: return "EPS の構造を読み取れません: " + e.text;
    case EpsError::Kind::Unsupported: return "未対応の内容です: " + e.text;
    case EpsError::Kind::Interpretation: return "PostScript の解釈に失敗しました: " + e.text;
    case EpsError::Kind::Decode: return "データのデコードに失敗しました: " + e.text;
  }
  return e.text;
}

// Sorts interpreter errors by how their text begins, so rewording those messages can change the
// kind and with it the prefix eps_error_message adds.
EpsError run_error(std::string text) {
  if (text.starts_with("未対応")) return EpsError::unsupported(std::move(text));
  return EpsError::interpretation(std::move(text));
}

// Splits the file, picks a bounding box and a source kind, then takes one of three routes: photo,
// Illustrator or the general interpreter. Once the file is split, a failure on any route goes
// through fall_back, which may still return the preview as PNG; a split error is returned
// directly, as there are no sections to fall back on.
ConvertResult convert_eps(std::string_view file, const ConvertOptions& opts) {
  auto split = split_file(file);
  if (auto* e = std::get_if<EpsError>(&split)) return *e;
  const Sections sec = std::get<Sections>(split);

  const DscInfo dsc = read_dsc(sec.postscript);
  std::optional<Box> box;
  // An invalid high-resolution box does not end the search; the plain one is tried next.
  if (dsc.hires_bounding_box && box_valid(*dsc.hires_bounding_box)) box = dsc.hires_bounding_box;
  else if (dsc.bounding_box && box_valid(*dsc.bounding_box)) box = dsc.bounding_box;
  // Zero stands for an unknown size, which photo and fallback results can carry.
  const double width_pt = box ? (*box)[2] - (*box)[0] : 0;
  const double height_pt = box ? (*box)[3] - (*box)[1] : 0;
  const SourceKind kind = kind_of(sec.postscript, dsc);

  // Handled before the box check, because a photo's size in pixels comes from its own data and a
  // missing box does not stop it.
  if (kind == SourceKind::Photo) {
    auto photo = convert_photo_eps(sec.postscript, opts.max_pixels, opts.photo_as_png, opts.jpeg_quality,
                                   opts.cmyk_mode_photo);
    if (auto* e = std::get_if<EpsError>(&photo)) return fall_back(*e, sec, opts, width_pt, height_pt, kind);
    PhotoOutput& p = std::get<PhotoOutput>(photo);
    Conversion c;
    c.format = p.format;
    c.data = std::move(p.bytes);
    c.notes = std::move(p.notes);
    c.width_pt = width_pt;
    c.height_pt = height_pt;
    c.pixel_size = std::pair{p.width, p.height};
    c.kind = kind;
    return c;
  }

  if (!box) return fall_back(EpsError::structure("%%BoundingBox が無いか不正です"), sec, opts, width_pt, height_pt, kind);
  // Paint records are kept only when there is a preview to calibrate against.
  const bool record_paints = opts.color_calibration && sec.tiff.has_value();
  std::variant<Drawing, EpsError> drawn =
      kind == SourceKind::Illustrator
          ? convert_illustrator_eps(sec.postscript, *box, opts.cmyk_mode_vector,
                                    unsigned(std::min(opts.decimals, kMaxDecimals)), record_paints)
          : run_postscript(sec.postscript, *box, opts, record_paints);
  if (auto* e = std::get_if<EpsError>(&drawn)) return fall_back(*e, sec, opts, width_pt, height_pt, kind);
  Drawing& d = std::get<Drawing>(drawn);
  // Edits the SVG text in place and may add a note, so it has to run before the text is copied and
  // the notes are moved into the result.
  calibrate_colors(d.doc.text, d.paint_records, d.clip_paths, sec.tiff, *box, opts.color_calibration, d.doc.notes);
  Conversion c;
  c.format = OutputFormat::Svg;
  const auto* text = reinterpret_cast<const uint8_t*>(d.doc.text.data());
  c.data.assign(text, text + d.doc.text.size());  // one block copy, not a byte loop
  // Swapping with a temporary releases the buffer at once; clear() would normally keep its
  // capacity.
  std::string().swap(d.doc.text);  // one copy of a large drawing at a time
  c.notes = std::move(d.doc.notes);
  c.width_pt = width_pt;
  c.height_pt = height_pt;
  c.kind = kind;
  return c;
}

}  // namespace zvx::eps
