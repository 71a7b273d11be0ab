// The skill template builder (--build-skill-template): puts the whole
// document style library, unminified and with a header per file, into the
// skill template between its marker and the next end of a style element,
// so that a document an agent writes from the template looks right alone.
//
// The stylesheets are read from the skill folder itself (assets/*.css and
// assets/themes/*.css), so the template always matches the files an agent
// finds beside it; in the development tree those are links to the page's
// own library files.
//
// Invariant: the template is only written after every stylesheet and the
// template were read and the marker checked; it is replaced atomically, so
// it always holds its old content or the complete new one. What stood
// between the marker and the end of the style element is dropped, so a
// second run gives the same bytes.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/fs.h"
#include "skill/skill_io.h"

namespace zvx::skill {

/// The marker that opens the template's library copy (exactly once).
inline constexpr const char* kTemplateMarker = "<style id=\"zvx-inline\">";
/// The paper rule after the last stylesheet (the document default).
inline constexpr const char* kTemplatePageRule = "\n@page{ size:A4 portrait; margin:14mm; }\n";

/// One stylesheet of the template: where it is read (also the path shown
/// in messages) and the name in its section header.
struct Stylesheet {
  std::string path;
  std::string name;
};

/// The stylesheets in cascade order and how to read them.
struct StyleLibrary {
  std::vector<Stylesheet> files;
  std::function<TextRead(const std::string& path)> read;
};

/// True for a theme file name: extension "css" in any letter case (a name
/// that is only ".css" has no extension).
bool is_theme_stylesheet(const std::string& name);

/// The theme files among a folder's entry names, sorted by name in byte
/// order (upper-case before lower-case).
std::vector<std::string> theme_stylesheets(const std::vector<std::string>& names);

/// The style library of a skill folder's assets folder: core.css,
/// parts.css, illust-foldertree.css, color-themes.css, the stylesheets of
/// its "themes" folder (none when that folder cannot be listed), then
/// zentrivox-doc.css; read from disk as UTF-8.
StyleLibrary skill_style_library(const std::string& assets_dir);

/// The text that goes after the marker: per file a line feed, the header
/// "/* ==== name ==== */", a line feed and the file's text; then the page
/// rule. Stops at the first file that cannot be read (`failed` gets it).
bool template_css(const StyleLibrary& lib, std::string& css, const Stylesheet*& failed, IoError& error);

/// Builds the template below the skill root (root/assets/template.html)
/// from the given library;
/// appends one result line to the maintenance log and, after failures
/// concerning the template itself, writes that line to template.html.txt.
bool build_template(const std::string& root, const StyleLibrary& lib, Fs& fs = real_fs());

/// The toolbox task: the skill root is the argument after the switch
/// unless it is missing or begins with "--" (default: the executable's
/// folder, "..", "..", "zentrivo"). Exit code 0 or 1.
int build_skill_template_task(const std::vector<std::string>& args, std::size_t pos);

}  // namespace zvx::skill
