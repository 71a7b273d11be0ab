// Execution of filtered files: collecting the chain, reading the encoded
// data from the current input, decoding filter by filter (RunLength and
// Flate live here), then running the decoded program.
//
// Invariants: the program runs only after the whole chain has decoded; every
// decoder's output is bounded by what is left of the memory budget, so a
// decompression bomb ends with the memory text.
#include <zlib.h>

#include <algorithm>

#include "ascii85/ascii85.h"
#include "lzw/lzw.h"
#include "ps/interp.h"

namespace zvx::eps {

namespace {

// Runs a program that sits behind a chain of decoding filters. exec_file follows the files down to
// their base, takes the bytes from a data file or from the unread part of the current input, and
// sends them through the decoders until run_bytes receives the result. From the current input only
// ASCII85 and hex are read, and the read position moves past what they used. Each decoder reports
// through DecodeResult; a failure becomes the Flow that ends the call before anything runs.
DecodeResult decode_run_length(std::string_view in, size_t max_out) {
  DecodeResult r;
  size_t i = 0, n = in.size();
  while (i < n) {
    uint8_t b = uint8_t(in[i++]);
    if (b == 128) break;
    if (b < 128) {
      // A length byte of 2 copies the next 3 bytes; input that ends early yields what is there.
      size_t count = std::min<size_t>(size_t(b) + 1, n - i);
      // Written as a subtraction so that no sum can overflow; this test keeps r.data within
      // max_out, so the difference cannot wrap.
      if (count > max_out - r.data.size()) { r.error = memory_limit_text(max_out); return r; }
      r.data.append(in.substr(i, count));
      i += count;
    } else {
      if (i >= n) break;
      // 255 repeats the next byte 2 times, 129 repeats it 128 times.
      size_t count = 257 - size_t(b);
      if (count > max_out - r.data.size()) { r.error = memory_limit_text(max_out); return r; }
      r.data.append(count, in[i++]);
    }
  }
  r.ok = true;
  return r;
}

// Inflates with the given window bits (15: zlib wrapper, -15: raw deflate).
bool inflate_with(std::string_view in, int window_bits, size_t max_out, std::string& out, std::string& why) {
  z_stream zs{};
  if (inflateInit2(&zs, window_bits) != Z_OK) { why = "zlib の初期化に失敗しました"; return false; }
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = uInt(std::min<size_t>(in.size(), 0x7FFFFFFF));
  // decode_flate may call twice with the same string, so the partial output of a failed first try
  // must go.
  out.clear();
  char buf[65536];
  int rc = Z_OK;
  while (true) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    size_t got = sizeof buf - zs.avail_out;
    if (got > max_out - out.size()) {
      inflateEnd(&zs);
      why = memory_limit_text(max_out);
      return false;
    }
    out.append(buf, got);
    if (rc == Z_STREAM_END) break;
    // Truncated input shows up here: with no input left, a call that can make no progress returns
    // Z_BUF_ERROR.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) { rc = Z_DATA_ERROR; why = "データが途中で終わっています"; break; }
    if (rc != Z_OK) {
      why = zs.msg ? zs.msg : "inflate エラー " + std::to_string(rc);
      break;
    }
  }
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

DecodeResult decode_flate(std::string_view in, size_t max_out) {
  DecodeResult r;
  std::string why;
  if (inflate_with(in, 15, max_out, r.data, why)) { r.ok = true; return r; }
  // A memory failure is told from other failures by its prefix, so memory_limit_text has to begin
  // with VMerror; raw deflate is tried only after the other failures.
  if (why.rfind("VMerror", 0) == 0) { r.error = why; return r; }
  if (inflate_with(in, -15, max_out, r.data, why)) { r.ok = true; return r; }
  r.error = why.rfind("VMerror", 0) == 0 ? why : "FlateDecode に失敗しました: " + why;
  return r;
}

Flow apply_filter(Interpreter& in, const PsFile& f, std::string& data) {
  size_t cap = in.memory_left();
  DecodeResult r;
  switch (f.filter) {
    case FilterKind::Ascii85: r = decode_ascii85(data, cap); break;
    case FilterKind::AsciiHex: r = decode_ascii_hex(data, cap); break;
    case FilterKind::Lzw: r = decode_lzw(data, f.early, cap); break;
    case FilterKind::RunLength: r = decode_run_length(data, cap); break;
    case FilterKind::Flate: r = decode_flate(data, cap); break;
    case FilterKind::Dct: return unsupported("DCTDecode（JPEG）を PostScript として実行しようとしました");
    case FilterKind::SubFile: return unsupported("SubFileDecode");
    case FilterKind::Other: return unsupported("フィルタ " + f.other_name);
  }
  if (!r.ok) return fail(std::move(r.error));
  data = std::move(r.data);
  return {};
}

}  // namespace

Flow exec_file(Interpreter& in, const PsObject& file) {
  // The chain, innermost (applied to the raw data) first.
  std::vector<const PsFile*> chain;
  const PsFile* base = &file.file();
  while (base->file_kind == PsFile::Kind::Filtered) {
    chain.push_back(base);
    base = &base->source.file();
  }
  // For Flate over ASCII85 over currentfile the walk collects Flate, then ASCII85; reversed,
  // ASCII85 decodes first.
  std::reverse(chain.begin(), chain.end());

  std::string data;
  size_t first = 0;
  if (base->file_kind == PsFile::Kind::Data) {
    data = base->source.bytes();
  } else {
    if (chain.empty()) return unsupported("currentfile を直接 exec しています");
    if (in.input.empty()) return fail("ファイルがありません");
    InputSource& src = in.input.back();
    std::string_view rest(reinterpret_cast<const char*>(src.data()) + src.pos, src.size() - src.pos);
    const PsFile& f = *chain[0];
    if (f.filter == FilterKind::Ascii85) {
      DecodeResult r = decode_ascii85(rest, in.memory_left());
      if (!r.ok) return fail(std::move(r.error));
      src.pos += r.used;
      data = std::move(r.data);
    } else if (f.filter == FilterKind::AsciiHex) {
      size_t end = rest.find('>');
      std::string_view part = rest.substr(0, end);
      DecodeResult r = decode_ascii_hex(part, in.memory_left());
      if (!r.ok) return fail(std::move(r.error));
      // The '>' is consumed too: in "48656C>" end is 6 and the position moves by 7. Without a '>'
      // the whole rest is consumed.
      src.pos += end == std::string_view::npos ? rest.size() : end + 1;
      data = std::move(r.data);
    } else {
      return unsupported("currentfile から生バイナリのフィルタ（" + filter_kind_text(f) + "）を読む形式です");
    }
    // chain[0] is already decoded at this point; the loop below must not apply it again.
    first = 1;
  }
  for (size_t i = first; i < chain.size(); ++i) PS_CHECK(apply_filter(in, *chain[i], data));
  return run_bytes(in, std::make_shared<const std::string>(std::move(data)));
}

}  // namespace zvx::eps
