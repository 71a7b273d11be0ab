// The manual page from the switch table (see man_page.h).
#include "toolbox/man_page.h"

namespace zvx {
namespace {

// Text as roff reads it: backslashes doubled, minus signs as \- (options
// stay searchable and copyable), and a control character at a line's
// start taken literally.
std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    // An option such as --tool comes out as \-\-tool, and a\b as a\eb. Each input character is
    // looked at once, so the backslashes added here are not escaped again; running text through
    // roff() twice would do that.
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  // \& prints nothing but keeps the dot or quote from being the first character of the line. This
  // check covers the start of the whole text, so callers pass single lines.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

// The literal blocks are already roff and carry their own \- and macros, so edits there must be
// escaped by hand. The version and the table's texts go through roff().
std::string man_page(const std::vector<ToolboxSwitch>& switches, const std::string& version) {
  std::string page =
      ".TH ZENTRIVOX 1 \"\" \"Zentrivox " + roff(version) + "\" \"User Commands\"\n"
      ".SH NAME\n"
      "zentrivox \\- editor that builds styled HTML documents from ready\\-made parts\n"
      ".SH SYNOPSIS\n"
      ".B zentrivox\n"
      ".RI [ FILE ...]\n"
      ".br\n"
      ".B zentrivox\n"
      ".I SWITCH\n"
      ".RI [ OPERAND ...]\n"
      ".SH DESCRIPTION\n"
      "Zentrivox builds a document from about 160 ready\\-made parts (headings, tables, charts, flow\n"
      "diagrams and more) and saves it as one self\\-contained HTML file that any web browser shows.\n"
      "Its interface is Japanese.\n"
      ".PP\n"
      "Each HTML file named on the command line opens in a window of its own; a Markdown file\n"
      "(.md) is imported into a new document.\n"
      ".SH OPTIONS\n"
      "A switch runs its task instead of the editor and ends the program; none of them needs a\n"
      "display. When several stand on one command line, the one listed first here wins.\n";
  // Table order is kept because the sentence just above promises that the first switch listed
  // wins.
  for (const ToolboxSwitch& sw : switches) {
    // .TP takes the next line as the tag and what follows as its indented text, so name and
    // operands must share one line.
    page += ".TP\n\\fB" + roff(sw.name) + "\\fR";
    // Null and empty operands are treated alike and leave no trailing blank.
    if (sw.operands && *sw.operands) page += " " + roff(sw.operands);
    page += "\n" + roff(sw.summary ? sw.summary : "") + "\n";
  }
  page +=
      ".SH FILES\n"
      ".TP\n"
      ".I ~/.config/Quarnelbury/Zentrivox/\n"
      "Settings, saved themes, user icons and parts, and recovery copies (below $APPDATA, else\n"
      "$XDG_CONFIG_HOME, when set).\n"
      ".TP\n"
      ".I ~/.local/share/applications/zentrivox\\-open.desktop\n"
      "The file\\-manager verb, an extra Open With choice for HTML and Markdown files, written at the\n"
      "first start (below $XDG_DATA_HOME when that is set).\n"
      ".TP\n"
      ".I /usr/share/zentrivox/\n"
      "Templates, illustrations, the AI skill folders and the manual.\n";
  return page;
}

}  // namespace zvx
