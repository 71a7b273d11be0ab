// The about box's notices: generated from the editor's link graph.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "about/about.h"

namespace zvx {
namespace {

TEST(AboutNotices, ListEveryKindOfLinkOnceWithItsNotice) {
  const Json r = about::linked_notices();
  std::set<std::string> names;
  for (const auto& lib : r.at("libraries")) {
    const std::string name = lib.at("name");
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
    EXPECT_FALSE(lib.at("files").get<std::string>().empty()) << name;
    EXPECT_GT(lib.at("notice").get<std::string>().size(), 100u) << name << " has no real notice";
  }
  // One library of each way a folder links one: a pkg-config target of the
  // top folder (brotli) and of a subfolder (libzip through a deferred
  // link), a find module's target (zlib from the EPS library), a bare
  // library file (cmark-gfm), a header-only package (nlohmann-json3), the
  // window module's own links (webkit2gtk, GTK) and the image codec
  // module's (libpng and libjpeg-turbo through pkg-config, giflib through a
  // find module).
  for (const char* want : {"brotli", "libpng1.6", "libzip", "giflib", "zlib", "cmark-gfm", "nlohmann-json3",
                           "webkit2gtk", "gtk+3.0", "libjpeg-turbo"}) {
    EXPECT_TRUE(names.count(want)) << want << " is linked but not listed";
  }
}

TEST(AboutNotices, CarryTheFullTextOfEveryLicenceANoticeNamesByPath) {
  const Json r = about::linked_notices();
  std::string all;
  for (const auto& lib : r.at("libraries")) all += lib.at("notice").get<std::string>();
  ASSERT_FALSE(r.at("licenses").empty());
  bool lgpl = false;
  for (const auto& l : r.at("licenses")) {
    const std::string path = l.at("path");
    EXPECT_NE(all.find(path), std::string::npos) << path << " is named by no notice";
    EXPECT_GT(l.at("text").get<std::string>().size(), 1000u) << path;
    lgpl = lgpl || l.at("id") == "LGPL-2.1";
  }
  EXPECT_TRUE(lgpl) << "GTK and WebKit are under the LGPL: its text must travel with them";
}

}  // namespace
}  // namespace zvx
