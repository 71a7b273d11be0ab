/*
 * Gives short Markdown texts to md_to_html and compares the HTML, mostly as whole strings, so that
 * a changed newline or attribute fails as well. Single constructs are rows of a table run through
 * one parameterised test; tables, loose lists and footnotes have tests of their own. The footnote
 * tests fix the rules that matter most to links: where a definition is placed, how it is numbered,
 * and that a reference and its definition share the label as their anchor.
 */
#include "markdown/md_to_html.h"

#include <gtest/gtest.h>

#include <string>

namespace zvx {
namespace {

bool has(const std::string& html, const std::string& part) { return html.find(part) != std::string::npos; }

// One row: what names the construct and is printed when the comparison of expected with the
// converted markdown fails.
struct ShapeCase {
  const char* what;
  const char* markdown;
  const char* expected;
};

class MdToHtmlShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(MdToHtmlShapes, GivesThePageItsShapes) {
  const ShapeCase& c = GetParam();
  EXPECT_EQ(md_to_html(c.markdown), c.expected) << c.what;
}

// Each row becomes a test named by its index, since the names in what hold spaces, which a test
// name may not. A new row in the middle therefore renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MdToHtmlShapes,
    testing::Values(
        ShapeCase{"empty text", "", ""},
        ShapeCase{"double tildes", "~~gone~~\n", "<p><del>gone</del></p>\n"},
        ShapeCase{"fenced code keeps the info string's first word",
                  "```bash extra\nls <x>\n```\n",
                  "<pre><code class=\"language-bash\">ls &lt;x&gt;\n</code></pre>\n"},
        ShapeCase{"straight quotes stay straight", "\"q\" 'a' -- ...\n", "<p>&quot;q&quot; 'a' -- ...</p>\n"},
        ShapeCase{"unknown tag passes, in backticks it is escaped", "a <foo> b `<foo>`\n",
                  "<p>a <foo> b <code>&lt;foo&gt;</code></p>\n"},
        ShapeCase{"raw HTML block passes", "<div class=\"x\">\nhi\n</div>\n", "<div class=\"x\">\nhi\n</div>\n"},
        ShapeCase{"ordered list not starting at 1", "3. a\n4. b\n", "<ol start=\"3\">\n<li>a</li>\n<li>b</li>\n</ol>\n"},
        ShapeCase{"task list", "- [x] done\n- [ ] open\n",
                  "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n"
                  "<li><input type=\"checkbox\" disabled=\"\" /> open</li>\n</ul>\n"},
        ShapeCase{"no autolinks", "see www.example.com\n", "<p>see www.example.com</p>\n"}),
    [](const testing::TestParamInfo<ShapeCase>& i) { return "case" + std::to_string(i.index); });

TEST(MdToHtml, PipeTableHasOneHeadAndOneBodyRow) {
  std::string html = md_to_html("| a | b |\n|---|---|\n| 1 | 2 |\n");
  EXPECT_EQ(html,
            "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n"
            "<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>\n");
}

// The definition's id is the bare label, so the reference's "#n" finds it, while the number shown
// is counted separately from the label.
TEST(MdToHtml, FootnoteDefinitionStaysWhereItWasWritten) {
  std::string html = md_to_html("Text[^n].\n\n[^n]: The *note*.\n\nAfter.\n");
  EXPECT_EQ(html,
            "<p>Text<sup class=\"footnote-reference\"><a href=\"#n\">1</a></sup>.</p>\n"
            "<div class=\"footnote-definition\" id=\"n\"><sup class=\"footnote-definition-label\">1</sup>\n"
            "<p>The <em>note</em>.</p>\n</div>\n"
            "<p>After.</p>\n");
  EXPECT_FALSE(has(html, "footnotes")) << "no section of its own at the end";
}

// a is referenced first and gets 1, so b gets 2 although its definition stands first in the text.
// [^B] finds [^b] regardless of case and links to the definition's spelling, "#b". The second [^a]
// repeats number 1 and its link.
TEST(MdToHtml, FootnotesAreNumberedByFirstReferenceAndLinkToTheirLabel) {
  std::string html = md_to_html("[^b]: bee\n\nOne[^a] two[^B] again[^a].\n\n[^a]: ay\n");
  EXPECT_EQ(html,
            "<div class=\"footnote-definition\" id=\"b\"><sup class=\"footnote-definition-label\">2</sup>\n"
            "<p>bee</p>\n</div>\n"
            "<p>One<sup class=\"footnote-reference\"><a href=\"#a\">1</a></sup>"
            " two<sup class=\"footnote-reference\"><a href=\"#b\">2</a></sup>"
            " again<sup class=\"footnote-reference\"><a href=\"#a\">1</a></sup>.</p>\n"
            "<div class=\"footnote-definition\" id=\"a\"><sup class=\"footnote-definition-label\">1</sup>\n"
            "<p>ay</p>\n</div>\n");
}

// With no reference to take a number from, the note still gets one, here 1, and stays between its
// neighbours.
TEST(MdToHtml, UnreferencedFootnoteIsKept) {
  std::string html = md_to_html("Intro.\n\n[^lone]: Nobody points here.\n\nEnd.");
  EXPECT_EQ(html,
            "<p>Intro.</p>\n"
            "<div class=\"footnote-definition\" id=\"lone\"><sup class=\"footnote-definition-label\">1</sup>\n"
            "<p>Nobody points here.</p>\n</div>\n"
            "<p>End.</p>\n");
}

TEST(MdToHtml, TextEndingInAnOpenFenceIsNotChangedByFootnoteKeeping) {
  // The open fence runs to the end of the text; nothing may be added to it.
  std::string html = md_to_html("[^x]: note\n\n```\ncode");
  // The unreferenced note is missing here, unlike in the test above: the code block must hold just
  // "code" and the newline that closes its last line.
  EXPECT_EQ(html, "<pre><code>code\n</code></pre>\n");
  EXPECT_FALSE(has(html, "[^")) << html;
}

// [^x]: begins a definition only at the start of a block; in the middle of a line it is plain
// text, as is a reference whose label nobody defines.
TEST(MdToHtml, ReferenceToAMissingDefinitionStaysText) {
  EXPECT_EQ(md_to_html("See[^none] and [^x]: not a definition\n"),
            "<p>See[^none] and [^x]: not a definition</p>\n");
}

// A raw quote in the label would end the attribute early. href and id must be escaped alike, or
// the link would no longer lead to its note.
TEST(MdToHtml, FootnoteLabelIsEscapedInAttributes) {
  std::string html = md_to_html("a[^\"&<]\n\n[^\"&<]: n\n");
  EXPECT_TRUE(has(html, "<a href=\"#&quot;&amp;&lt;\">1</a>")) << html;
  EXPECT_TRUE(has(html, "id=\"&quot;&amp;&lt;\"")) << html;
}

// The blank line between the items makes the list loose, hence the paragraphs; the task list in
// the table above has none and keeps its text directly in li.
TEST(MdToHtml, LooseListItemsWrapTheirTextInParagraphs) {
  EXPECT_EQ(md_to_html("- a\n\n- b\n"), "<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n");
}

}  // namespace
}  // namespace zvx
