// DSC comments: the page box and the creator, read without running any
// PostScript.
//
// Works on raw bytes, tolerates every line-end convention (LF, CR, CR LF)
// and never fails: what cannot be read is absent. A keyword counts only at
// a line start; "(atend)" in the header defers to the last later value.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvx::eps {

using Box = std::array<double, 4>;  // llx lly urx ury

struct DscInfo {
  std::optional<Box> bounding_box;
  std::optional<Box> hires_bounding_box;
  std::optional<std::string> creator;
};

DscInfo read_dsc(std::string_view section);

// True at 0 and just after CR or LF.
bool at_line_start(std::string_view bytes, size_t pos);
// The first occurrence of `needle` at a line start, at or after `from`.
std::optional<size_t> find_at_line_start(std::string_view bytes, std::string_view needle, size_t from = 0);
// The position just past the line break that ends the line holding `pos`
// (CR LF counts once), or the end of the bytes.
size_t next_line_start(std::string_view bytes, size_t pos);

// The line that begins at start, as lossy UTF-8, without its line break.
std::string line_at(std::string_view bytes, size_t start);

// The value of one keyword (the key includes its colon), "(atend)" resolved.
std::optional<std::string> find_dsc_value(std::string_view bytes, std::string_view key);

// Splits a value at Unicode white space; next() gives the next token that
// reads as a decimal number, skipping the others.
class NumberTokens {
 public:
  explicit NumberTokens(std::string_view value);
  std::optional<double> next();

 private:
  std::vector<std::string> tokens_;
  size_t at_ = 0;
};

// Four finite numbers with llx < urx and lly < ury.
bool box_valid(const Box& b);

// Length of the Unicode white-space character at p of UTF-8 text, or 0.
size_t unicode_space_at(std::string_view text, size_t p);

// Unicode white space trimmed from both ends of UTF-8 text.
std::string trim_unicode(std::string_view text);

}  // namespace zvx::eps
