// EPS files as common programs write them: made at test time by the tools
// installed with the build's packages (each case skips itself when its tool
// is missing), plus small files in the form of Tk's and cairo's output.
// Every file converts, or ends with the unsupported-content error naming
// what it uses; none ends with an interpretation error.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert.h"

namespace zvx::eps {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

class Workdir {
 public:
  Workdir() {
    const char* tmp = std::getenv("TMPDIR");
    dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvx-eps-producers-XXXXXX";
    if (!mkdtemp(dir_.data())) dir_.clear();
  }
  ~Workdir() {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  const std::string& path() const { return dir_; }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    return dir_ + "/" + name;
  }
  // Runs a shell command inside the folder; true when it made `out`.
  bool make(const std::string& command, const std::string& out) const {
    std::string cmd = "cd '" + dir_ + "' && " + command + " >/dev/null 2>&1";
    struct stat st {};
    return std::system(cmd.c_str()) == 0 && stat((dir_ + "/" + out).c_str(), &st) == 0 && st.st_size > 0;
  }

 private:
  std::string dir_;
};

// "" when the file converts; else the message, which must be the
// unsupported-content one for the test to pass.
void expect_converts_or_unsupported(const std::string& file, const std::string& what, bool must_draw = false) {
  ConvertResult r = convert_eps(file, ConvertOptions{});
  if (const auto* e = std::get_if<EpsError>(&r)) {
    EXPECT_EQ(e->kind, EpsError::Kind::Unsupported) << what << ": " << eps_error_message(*e);
    EXPECT_FALSE(must_draw) << what << ": " << eps_error_message(*e);
    return;
  }
  const Conversion& c = std::get<Conversion>(r);
  EXPECT_EQ(c.format, OutputFormat::Svg) << what;
  if (must_draw) {
    std::string svg(c.data.begin(), c.data.end());
    EXPECT_NE(svg.find("<path"), std::string::npos) << what << ": " << svg.substr(0, 400);
  }
}

TEST(EpsProducers, ToolOutputConvertsOrIsUnsupported) {
  Workdir w;
  ASSERT_FALSE(w.path().empty());
  struct Case {
    const char* tool;
    const char* what;
    const char* input_name;
    const char* input;
    const char* command;
    const char* out;
    bool must_draw;  // the file holds only shapes the converter draws
  };
  const Case cases[] = {
      {"dot", "graphviz", "g.dot", "digraph G { a -> b -> c; a -> c; b [shape=box, style=filled, fillcolor=lightblue]; }",
       "dot -Teps -o dot.eps g.dot", "dot.eps", false},
      {"fig2dev", "fig2dev", "f.fig",
       "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n"
       "2 2 0 1 0 7 50 -1 20 0.000 0 0 -1 0 0 5\n\t 1200 1200 2400 1200 2400 2400 1200 2400 1200 1200\n"
       "1 3 0 2 4 7 50 -1 -1 0.000 1 0.0000 3000 3000 600 600 3000 3000 3600 3000\n",
       "fig2dev -L eps f.fig fig.eps", "fig.eps", true},
      {"gs", "Ghostscript eps2write", "p.ps", "%!PS\n0 0 1 setrgbcolor 10 10 moveto 100 50 lineto 50 100 lineto fill showpage\n",
       "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=eps2write -sOutputFile=gs.eps p.ps", "gs.eps", false},
      {"convert", "ImageMagick", "", "", "convert -size 8x8 gradient:red-blue EPS2:im.eps", "im.eps", false},
      {"convert", "ImageMagick (level 3)", "", "", "convert -size 8x8 gradient:red-blue EPS3:im3.eps", "im3.eps", false},
      {"rsvg-convert", "cairo", "c.svg",
       "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><rect x='2' y='2' width='20' height='20' "
       "fill='green'/><circle cx='25' cy='25' r='10' fill='none' stroke='red' stroke-width='2'/></svg>",
       "rsvg-convert -f eps -o cairo.eps c.svg", "cairo.eps", true},
      {"gnuplot", "gnuplot", "p.gp", "set terminal postscript eps color\nset output 'gnuplot.eps'\nplot sin(x)\n",
       "gnuplot p.gp", "gnuplot.eps", false},
  };
  for (const Case& c : cases) {
    if (!have(c.tool)) {
      std::fprintf(stderr, "skipped %s: %s is not installed\n", c.what, c.tool);
      continue;
    }
    if (*c.input_name) w.write(c.input_name, c.input);
    if (!w.make(c.command, c.out)) {
      ADD_FAILURE() << c.what << ": " << c.command << " made no file";
      continue;
    }
    expect_converts_or_unsupported(slurp(w.path() + "/" + c.out), c.what, c.must_draw);
  }
}

// cairo keeps an image's data source under a name and puts the encoded
// data in the program text after the image call.
TEST(EpsProducers, CairoImageDataSource) {
  const std::string eps =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 30 30\n"
      "/cairo_ascii85_file currentfile /ASCII85Decode filter def\n"
      "/cairo_image { image cairo_ascii85_file status { cairo_ascii85_file flushfile } if } def\n"
      "/DeviceRGB setcolorspace\n"
      "<< /ImageType 1 /Width 4 /Height 4 /BitsPerComponent 8 /Decode [ 0 1 0 1 0 1 ]\n"
      "   /DataSource cairo_ascii85_file /FlateDecode filter /ImageMatrix [ 4 0 0 -4 0 4 ] >>\n"
      "cairo_image\n Gb\"ZW_!iEP!K$iT,%q5^Pc52`~>\nshowpage\n";
  ConvertResult r = convert_eps(eps, ConvertOptions{});
  ASSERT_TRUE(std::holds_alternative<EpsError>(r));
  EXPECT_EQ(eps_error_message(std::get<EpsError>(r)), "未対応の内容です: 未対応: ラスター画像（image / imagemask） [image]");
}

// Tk's canvas prologue reads the language level out of systemdict.
TEST(EpsProducers, TkLanguageLevelTest) {
  const std::string eps =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Tk Canvas Widget\n%%BoundingBox: 0 0 100 100\n"
      "/cstringshow { } bind def\n"
      "systemdict /languagelevel known { systemdict /languagelevel get 2 ge } { false } ifelse\n"
      "{ /level2 true def } { /level2 false def } ifelse\n"
      "level2 { 1 0 0 setrgbcolor } { 0 setgray } ifelse\n"
      "10 10 moveto 90 10 lineto 90 90 lineto closepath fill showpage\n";
  ConvertResult r = convert_eps(eps, ConvertOptions{});
  ASSERT_TRUE(std::holds_alternative<Conversion>(r)) << eps_error_message(std::get<EpsError>(r));
  const Conversion& c = std::get<Conversion>(r);
  std::string svg(c.data.begin(), c.data.end());
  EXPECT_NE(svg.find("fill=\"#"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("fill=\"#000000\""), std::string::npos) << svg;
}

}  // namespace
}  // namespace zvx::eps
