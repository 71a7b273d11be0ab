// The built-in configuration and the window permission tables.
#include <gtest/gtest.h>

#include "config/app_config.h"

namespace zvx {
namespace {

// Pins the built-in configuration, the content security policy and the permission table to fixed
// values, so that a changed setting or grant shows up as a failed test. Each test builds the
// object it needs anew, and no state passes between them. The permission table answers two
// separate questions: which window may call a command, and which URLs the opener takes.
TEST(Config, IdentityAndMainWindow) {
  AppConfig c = build_app_config();
  EXPECT_EQ(c.product_name, "Zentrivox");
  EXPECT_EQ(c.version, "1.0.5");
  EXPECT_EQ(c.description, "Zentrivox - Zentrivo ドキュメントエディター");
  EXPECT_EQ(c.main_window.label, "main");
  EXPECT_EQ(c.main_window.page, "/index.html");
  EXPECT_EQ(c.main_window.width, 1280);
  EXPECT_EQ(c.main_window.height, 860);
  EXPECT_EQ(c.main_window.min_width, 520);
  EXPECT_EQ(c.main_window.min_height, 480);
  EXPECT_FALSE(c.main_window.visible);
  EXPECT_FALSE(c.main_window.file_drop);
  // At four bytes a pixel this is 65,536 pixels, such as 256 by 256.
  EXPECT_EQ(c.icon_rgba.size(), 262144u);
}

TEST(Config, IconTableIsTheDrawnIcon) {
  // The table is drawn by a build step; it must be what the drawing gives.
  AppConfig c = build_app_config();
  EXPECT_TRUE(c.icon_rgba == draw_app_icon(kAppIconSize));
}

TEST(Config, ContentSecurityPolicyDirectivesInOrder) {
  std::string csp = content_security_policy();
  // A reverse search limited to position 0 matches only at the very start, so this is a prefix
  // check.
  EXPECT_EQ(csp.rfind("default-src 'self'; img-src 'self' data: https: asset: ", 0), 0u) << csp;
  // One unbroken run of text, so the order and spacing of these directives count too.
  EXPECT_NE(csp.find(std::string(kAssetOrigin) + "; media-src 'self' data:; font-src 'self' data:; "
                     "style-src 'self' 'unsafe-inline'; script-src 'self'; object-src 'none'; base-uri 'none'"),
            std::string::npos)
      << csp;
}

TEST(Config, PermissionTablesGrantMainEverythingAndFiledropNinetyFour) {
  PermissionTable t = build_permission_table();
  EXPECT_EQ(t.grants.size(), 104u);
  int main = 0, filedrop = 0;
  for (const auto& [cmd, windows] : t.grants) {
    // Each bool adds 0 or 1. The totals of 104 and 94 leave ten commands that main has and
    // filedrop lacks.
    main += t.allows(cmd, "main");
    filedrop += t.allows(cmd, "filedrop");
  }
  EXPECT_EQ(main, 104);
  EXPECT_EQ(filedrop, 94);
  for (const char* denied : {"plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message",
                             "plugin:window|set_title", "plugin:window|destroy", "plugin:window|close",
                             "plugin:window|set_size", "plugin:window|set_position", "plugin:opener|open_url"})
    EXPECT_FALSE(t.allows(denied, "filedrop")) << denied;
  EXPECT_TRUE(t.allows("plugin:event|emit", "filedrop"));
  EXPECT_TRUE(t.allows("plugin:event|listen", "filedrop"));
  // A window label without grants gets nothing, even for a command that both known windows may
  // call.
  EXPECT_FALSE(t.allows("plugin:event|listen", "other"));
  EXPECT_FALSE(t.allows("app_version", "main"));  // own commands stand in no table
}

TEST(Config, OpenerScope) {
  PermissionTable t = build_permission_table();
  for (const char* ok : {"https://example.com/", "http://x", "mailto:a@b", "tel:123"}) EXPECT_TRUE(t.opener_allows(ok));
  // Rejection covers other schemes, a web scheme without its colon, and empty text.
  for (const char* no : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "HTTPS//x", ""})
    EXPECT_FALSE(t.opener_allows(no)) << no;
}

}  // namespace
}  // namespace zvx
