// The pieces a text answer travels to the page in.
//
// The page's script engine keeps a string in one byte per character while
// it holds nothing but Latin-1, and in two otherwise; making a string from
// UTF-8 that is all ASCII is also several times cheaper than decoding mixed
// text. A document with embedded images is mostly base64: sent as one
// string, its few Japanese words would make the engine decode and widen all
// of it. Sent as its long ASCII runs and the mixed text between them, the
// runs stay narrow and cheap, and the page joins the pieces back.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace zvx {

struct TextPiece {
  std::size_t offset = 0;
  std::size_t size = 0;
};

/// Runs of ASCII shorter than this stay inside the mixed piece around them:
/// markup between words is not worth a string of its own.
inline constexpr std::size_t kMinAsciiPiece = 4096;

/// The pieces of the text, in order, each non-empty, together exactly the
/// text; every piece is valid UTF-8 (pieces end only next to ASCII bytes, so
/// no character is cut). No value when the text is not valid UTF-8.
std::optional<std::vector<TextPiece>> text_pieces(std::string_view text, std::size_t min_ascii = kMinAsciiPiece);

}  // namespace zvx
