// The skill template builder: which stylesheets go in, the marker checks,
// a second run giving the same bytes, and every failure leaving the
// template as it was.
#include "skill/template_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/fs.h"
#include "log_capture.h"
#include "test_dir.h"

namespace zvx::skill {
namespace {

using test::file_bytes;
using test::LogCapture;
using test::put_file;
using test::TestDir;

// One marker, with old content in the style element for a build to replace. The text around the
// element has to survive byte for byte.
const std::string kTemplate =
    "<html><head>\n<style id=\"zvx-inline\">old copy</style>\n</head><body><div class=\"page\"></div></body></html>\n";

// A library held in memory: files named "core.css" etc., any of which may
// be left out to make its read fail.
StyleLibrary fake_library(std::map<std::string, std::string> texts, const std::vector<std::string>& themes = {}) {
  StyleLibrary lib;
  // The order of this list is the order in which the stylesheets appear in the template. Here path
  // and shown name are the same.
  for (const char* f : {"core.css", "parts.css", "illust-foldertree.css", "color-themes.css"}) lib.files.push_back({f, f});
  // Themes sit between the fixed files and zentrivox-doc.css. The path carries "themes/" for
  // reading, while the bare name goes into the heading above the inserted text.
  for (const std::string& t : theme_stylesheets(themes)) lib.files.push_back({"themes/" + t, t});
  lib.files.push_back({"zentrivox-doc.css", "zentrivox-doc.css"});
  // The map is captured by copy, since the returned library is used after this function's
  // parameters are gone.
  lib.read = [texts](const std::string& path) {
    TextRead r;
    auto it = texts.find(path);
    if (it == texts.end()) {
      // Error 2 is "no such file", which gives the same message as a stylesheet missing on disk.
      r.error = os_error(2);
    } else {
      r.ok = true;
      r.text = it->second;
    }
    return r;
  };
  return lib;
}

// The entry for themes/A.css is read only if the library lists that theme, so tests without themes
// can use the same map.
std::map<std::string, std::string> all_files() {
  return {{"core.css", ".a{}"}, {"parts.css", ".b{}"}, {"illust-foldertree.css", ".c{}"},
          {"color-themes.css", ".d{}"}, {"zentrivox-doc.css", ".e{}"}, {"themes/A.css", ".t{}"}};
}

// The extension matches in either case, but sorting is by byte, so "Z.CSS" comes before "a.css". A
// bare ".css" has no stem and is dropped, and "x.css.bak" ends in another extension.
TEST(SkillTemplate, ThemeFilesByExtensionInByteOrder) {
  EXPECT_EQ(theme_stylesheets({"b.css", "a.css", "A.css", "Z.CSS", ".css", "x.css.bak", "notes.txt", "c.Css"}),
            (std::vector<std::string>{"A.css", "Z.CSS", "a.css", "b.css", "c.Css"}));
  EXPECT_TRUE(theme_stylesheets({}).empty());
}

TEST(SkillTemplate, InsertsTheLibraryOnceAndASecondRunChangesNothing) {
  LogCapture log;
  TestDir root;
  const std::string tpl = root / "assets/template.html";
  put_file(tpl, kTemplate);
  const StyleLibrary lib = fake_library(all_files(), {"A.css"});
  ASSERT_TRUE(build_template(root.path(), lib));
  // Each file is preceded by a line feed and a heading line, and the page rule closes the block.
  // css_bytes counts all of this string, headings and outer line feeds included.
  const std::string css =
      "\n/* ==== core.css ==== */\n.a{}\n/* ==== parts.css ==== */\n.b{}\n/* ==== illust-foldertree.css ==== */\n.c{}"
      "\n/* ==== color-themes.css ==== */\n.d{}\n/* ==== A.css ==== */\n.t{}\n/* ==== zentrivox-doc.css ==== */\n.e{}"
      "\n@page{ size:A4 portrait; margin:14mm; }\n";
  const std::string first = file_bytes(tpl);
  EXPECT_EQ(first, "<html><head>\n<style id=\"zvx-inline\">" + css + "</style>\n</head><body><div class=\"page\"></div></body></html>\n");
  const std::string line = "TEMPLATE OK css_bytes=" + std::to_string(css.size()) + " files=6 out=" + tpl;
  EXPECT_EQ(log.last(), line);

  // The second run starts from a template that already holds the library. It must replace that
  // content, not add to it, so both the bytes and the reported size stay the same.
  ASSERT_TRUE(build_template(root.path(), lib));
  EXPECT_EQ(file_bytes(tpl), first);
  EXPECT_EQ(log.last(), line);
  EXPECT_FALSE(std::filesystem::exists(tpl + ".txt"));
}

TEST(SkillTemplate, WithoutThemesOnlyTheFiveFixedFiles) {
  LogCapture log;
  TestDir root;
  put_file(root / "assets/template.html", kTemplate);
  ASSERT_TRUE(build_template(root.path(), fake_library(all_files())));
  // The spaces on both sides keep the search from matching a longer number such as 50.
  EXPECT_NE(log.last().find(" files=5 "), std::string::npos) << log.last();
}

TEST(SkillTemplate, BadTemplatesAreLeftAsTheyWere) {
  struct Case {
    const char* name;
    std::string tpl;
    std::string line;
  };
  const std::string marker = kTemplateMarker;
  const std::string count_tail = " 個（ちょうど1個必要。コメント等に同じ文字列を書かないこと）";
  // Markers are counted over the whole text, so one inside an HTML comment makes 2. In the last
  // case the only </style> stands before the marker, and the search for the end tag looks after
  // it.
  const Case cases[] = {
      {"two markers, one in a comment", "<!-- " + marker + " -->\n" + kTemplate,
       "TEMPLATE ERR マーカー " + marker + " が 2" + count_tail},
      {"no marker", "<html><style>x</style></html>", "TEMPLATE ERR マーカー " + marker + " が 0" + count_tail},
      {"no end of style after the marker", "</style>" + marker + "x", "TEMPLATE ERR </style> が見つかりません"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    TestDir root;
    const std::string tpl = root / "assets/template.html";
    put_file(tpl, c.tpl);
    EXPECT_FALSE(build_template(root.path(), fake_library(all_files()))) << c.name;
    EXPECT_EQ(log.last(), c.line) << c.name;
    EXPECT_EQ(file_bytes(tpl), c.tpl) << c.name;
    // These failures also write their log line to a file beside the template. last() drops the
    // line feed, so it is added back here.
    EXPECT_EQ(file_bytes(tpl + ".txt"), c.line + "\n") << c.name;
  }
}

TEST(SkillTemplate, UnreadableInputs) {
  LogCapture log;
  TestDir root;
  const std::string tpl = root / "assets/template.html";

  // A missing stylesheet: its line, no result file, the template untouched.
  put_file(tpl, kTemplate);
  auto files = all_files();
  // The library still lists parts.css, so its read fails with error 2 while the template itself is
  // good.
  files.erase("parts.css");
  EXPECT_FALSE(build_template(root.path(), fake_library(files)));
  EXPECT_EQ(log.last(), "TEMPLATE ERR CSS を読めません parts.css: そのようなファイルやディレクトリはありません (os error 2)");
  EXPECT_EQ(file_bytes(tpl), kTemplate);
  EXPECT_FALSE(std::filesystem::exists(tpl + ".txt"));

  // A template that is not UTF-8 (the message shows its path as text).
  TestDir other;
  // The byte FF is legal in a Linux file name but is not UTF-8. The file is opened by its raw
  // path, while the message shows the replacement character EF BF BD in that place.
  const std::string bad_dir = other / "r\xFF";
  const std::string bad_tpl = bad_dir + "/assets/template.html";
  put_file(bad_tpl, "<style id=\"zvx-inline\">\xFF</style>");
  EXPECT_FALSE(build_template(bad_dir, fake_library(all_files())));
  const std::string shown = other / "r\xEF\xBF\xBD/assets/template.html";
  EXPECT_EQ(log.last(), "TEMPLATE ERR template.html を読めません " + shown + ": stream did not contain valid UTF-8");
  EXPECT_EQ(file_bytes(bad_tpl + ".txt"), log.last() + "\n");

  // No template at all.
  TestDir empty;
  EXPECT_FALSE(build_template(empty.path(), fake_library(all_files())));
  EXPECT_EQ(log.last(), "TEMPLATE ERR template.html を読めません " + (empty / "assets/template.html") +
                            ": そのようなファイルやディレクトリはありません (os error 2)");
}

TEST(SkillTemplate, AFailedWriteNeverLeavesATruncatedTemplate) {
  LogCapture log;
  TestDir root;
  const std::string tpl = root / "assets/template.html";
  put_file(tpl, kTemplate);
  // Each round moves the single fault one operation later: at=0, then 1, and so on. The loop ends
  // with the first run that finishes before reaching its fault, which must succeed, so every
  // operation before that has been made to fail once.
  for (std::size_t at = 0;; ++at) {
    FaultFs fs(at, FaultFs::Mode::Once, 28 /* ENOSPC */);
    const bool ok = build_template(root.path(), fake_library(all_files()), fs);
    if (!fs.fired()) {
      ASSERT_TRUE(ok);
      break;
    }
    const std::string now = file_bytes(tpl);
    // A build may succeed although the fault fired. The new template must then be in place, and
    // the old one is put back so that the next round starts from the same state. After a failure
    // nothing needs restoring, as the template must be unchanged.
    if (ok) {
      EXPECT_NE(now, kTemplate) << at;
      put_file(tpl, kTemplate);
      continue;
    }
    EXPECT_EQ(now, kTemplate) << at;
    EXPECT_TRUE(log.last().starts_with("TEMPLATE ERR 書込失敗 " + tpl + ": ")) << log.last();
    // The exact set of names shows that no temporary file stays behind after a failed write.
    EXPECT_EQ(test::names_in(root / "assets"), (std::set<std::string>{"template.html", "template.html.txt"})) << at;
  }
}

// A skill folder on disk: the five fixed stylesheets and the given theme
// entries (a name ending in "/" is made a folder).
void put_skill_folder(const TestDir& root, const std::vector<std::string>& themes) {
  for (const auto& [name, text] : all_files()) {
    // Theme files are left to the caller's list, so the themes/A.css entry of the shared map is
    // skipped here.
    if (!name.starts_with("themes/")) put_file(root / ("assets/" + name), text);
  }
  for (const std::string& t : themes) {
    if (t.ends_with("/")) {
      std::filesystem::create_directories(root / ("assets/themes/" + t));
    } else {
      put_file(root / ("assets/themes/" + t), "/* " + t + " */");
    }
  }
  put_file(root / "assets/template.html", kTemplate);
}

TEST(SkillTemplate, TheSwitchReadsTheSkillFoldersStylesheets) {
  LogCapture log;
  TestDir root;
  // Seven entries, of which four are themes: b.css, A.css, a.css and Z.CSS. With the five fixed
  // files that gives the files=9 expected below.
  put_skill_folder(root, {"b.css", "A.css", "a.css", "Z.CSS", ".css", "x.css.bak", "notes.txt"});
  // An empty argument is an empty root: paths relative to the current folder.
  char* old = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(root.path().c_str()), 0);
  // The last argument is the position of the switch in the list; the root is the argument after
  // it.
  const int rc = build_skill_template_task({"zentrivox", "--build-skill-template", ""}, 1);
  // The current folder belongs to the whole process, so it is restored before rc is checked.
  // Otherwise a failed build would leave later tests running inside this test's folder.
  ASSERT_EQ(::chdir(old), 0);
  std::free(old);
  ASSERT_EQ(rc, 0) << log.last();
  EXPECT_TRUE(log.last().starts_with("TEMPLATE OK css_bytes=")) << log.last();
  EXPECT_TRUE(log.last().ends_with(" files=9 out=assets/template.html")) << log.last();

  const std::string out = file_bytes(root / "assets/template.html");
  std::vector<std::size_t> at;
  for (const char* name : {"core.css", "parts.css", "illust-foldertree.css", "color-themes.css", "A.css", "Z.CSS",
                           "a.css", "b.css", "zentrivox-doc.css"}) {
    at.push_back(out.find(std::string("/* ==== ") + name + " ==== */\n"));
    EXPECT_NE(at.back(), std::string::npos) << name;
  }
  // Positions were collected in the expected order, so ascending offsets prove the order in the
  // output: fixed files, themes by byte, then zentrivox-doc.css.
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_EQ(out.find("x.css.bak"), std::string::npos);
  // Searched with part of the heading, because ".css" alone occurs in every other stylesheet's
  // name.
  EXPECT_EQ(out.find("==== .css"), std::string::npos);

  // Without a themes folder: the five fixed files, no error.
  TestDir bare;
  put_skill_folder(bare, {});
  // remove_all reports no error for a path that does not exist, so this holds whether or not the
  // helper made the folder.
  std::filesystem::remove_all(bare / "assets/themes");
  ASSERT_EQ(build_skill_template_task({"zentrivox", "--build-skill-template", bare.path()}, 1), 0) << log.last();
  EXPECT_TRUE(log.last().ends_with(" files=5 out=" + (bare / "assets/template.html"))) << log.last();
}

TEST(SkillTemplate, BadSkillFolders) {
  struct Case {
    const char* name;
    std::vector<std::string> themes;
    const char* remove;  // a fixed stylesheet taken away
    std::string line_start;
  };
  // A folder named y.css is not skipped: it is listed by its name, and reading it fails with error
  // 21. The text {root} stands for the test folder, whose path is known only at run time.
  const Case cases[] = {
      {"a folder named like a stylesheet", {"a.css", "y.css/"}, nullptr,
       "TEMPLATE ERR CSS を読めません {root}/assets/themes/y.css: ディレクトリです (os error 21)"},
      {"a missing parts.css", {}, "parts.css",
       "TEMPLATE ERR CSS を読めません {root}/assets/parts.css: そのようなファイルやディレクトリはありません (os error 2)"},
      {"a missing zentrivox-doc.css", {"a.css"}, "zentrivox-doc.css",
       "TEMPLATE ERR CSS を読めません {root}/assets/zentrivox-doc.css: そのようなファイルやディレクトリはありません (os error 2)"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    TestDir root;
    put_skill_folder(root, c.themes);
    if (c.remove) std::filesystem::remove(root / (std::string("assets/") + c.remove));
    EXPECT_EQ(build_skill_template_task({"zentrivox", "--build-skill-template", root.path()}, 1), 1) << c.name;
    std::string line = c.line_start;
    // 6 is the length of "{root}".
    line.replace(line.find("{root}"), 6, root.path());
    EXPECT_EQ(log.last(), line) << c.name;
    EXPECT_EQ(file_bytes(root / "assets/template.html"), kTemplate) << c.name;
    EXPECT_FALSE(std::filesystem::exists(root / "assets/template.html.txt")) << c.name;
  }

  // A theme stylesheet that is not UTF-8.
  LogCapture log;
  TestDir root;
  put_skill_folder(root, {});
  put_file(root / "assets/themes/bad.css", "a{content:'\xFF'}");
  EXPECT_EQ(build_skill_template_task({"zentrivox", "--build-skill-template", root.path()}, 1), 1);
  EXPECT_EQ(log.last(), "TEMPLATE ERR CSS を読めません " + (root / "assets/themes/bad.css") +
                            ": stream did not contain valid UTF-8");
  EXPECT_EQ(file_bytes(root / "assets/template.html"), kTemplate);
}

TEST(SkillTemplate, TheRepositorysSkillFolderHoldsThePageLibrary) {
  // The skill folder's stylesheets are the page's own library files (links
  // in the development tree), so the template an agent copies styles a
  // document exactly as the editor's export does.
  const std::string top = std::filesystem::path(ZVX_SOURCE_DIR).string();
  const StyleLibrary lib = skill_style_library(top + "/zentrivo/assets");
  std::vector<std::string> themes;
  // Folder iteration has no fixed order, which does not matter here: only the number of themes is
  // used.
  for (const auto& e : std::filesystem::directory_iterator(top + "/frontend/assets/themes")) {
    themes.push_back(e.path().filename().string());
  }
  // Five fixed files plus the page's themes. A theme present on one side only changes the count,
  // which the comparison of each file below could miss.
  ASSERT_EQ(lib.files.size(), 5 + theme_stylesheets(themes).size());
  for (const Stylesheet& f : lib.files) {
    // The page keeps its files in three places: zentrivox-doc.css in frontend/css, themes in
    // frontend/assets/themes, and the rest in frontend/assets.
    const std::string page_file = f.name == "zentrivox-doc.css" ? top + "/frontend/css/" + f.name
                                  : f.path.find("/themes/") != std::string::npos ? top + "/frontend/assets/themes/" + f.name
                                                                                : top + "/frontend/assets/" + f.name;
    const TextRead r = lib.read(f.path);
    ASSERT_TRUE(r.ok) << f.path;
    EXPECT_EQ(r.text, file_bytes(page_file)) << f.path;
    // Nothing in the library may end the template's style element early
    // or make a second marker.
    EXPECT_EQ(r.text.find("</style"), std::string::npos) << f.path;
    // A marker brought in by a stylesheet would make the next build count 2 and refuse the
    // template.
    EXPECT_EQ(r.text.find(kTemplateMarker), std::string::npos) << f.path;
  }
}

}  // namespace
}  // namespace zvx::skill
