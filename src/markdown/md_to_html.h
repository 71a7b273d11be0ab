// Markdown to HTML for the Markdown import: CommonMark with tables,
// footnotes, strikethrough and task lists, nothing else (no smart
// punctuation). Raw HTML passes through unchanged (the page cleans what it
// inserts); code is escaped.
//
// Shapes the page's mapping relies on, where the library's own differ:
// - a footnote reference is <sup class="footnote-reference"><a href="#LABEL">N</a></sup>;
// - a footnote definition is <div class="footnote-definition" id="LABEL">
//   with <sup class="footnote-definition-label">N</sup> and its blocks, at
//   the place where it was written, also when nothing refers to it.
#pragma once
#include <string>
#include <string_view>

namespace zvx {

/// The HTML rendering of the whole text; an empty text gives "".
std::string md_to_html(std::string_view text);

}  // namespace zvx
