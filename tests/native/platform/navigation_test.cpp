// The windows' navigation policy: our pages only, the blank page only while
// a page starts, outside links handed to the desktop.
#include "platform/navigation.h"

#include <gtest/gtest.h>

namespace zvx {
namespace {

// Each row asks for one verdict on an address and its two flags. A page of our own needs the exact
// host and a path: the bare host app and the host app.evil are both refused, so a match on the
// first letters alone would fail here. A data: or javascript: address stays refused even when it
// comes from a link.
TEST(NavigationPolicy, OnlyOwnPagesAndTheStartingBlankPageLoad) {
  struct Case {
    const char* uri;
    // The flags matter for different addresses: about:blank turns from Refuse to Allow with
    // loading but stays refused with user_link alone, while an https address turns from Refuse to
    // OpenOutside with user_link.
    bool loading, user_link;
    Navigation want;
  };
  const Case cases[] = {
      {"zvx://app/index.html", false, false, Navigation::Allow},
      {"zvx://app/drop.html", true, false, Navigation::Allow},
      {"zvx://app/index.html#part", false, true, Navigation::Allow},
      {"about:blank", true, false, Navigation::Allow},
      {"about:srcdoc", true, false, Navigation::Allow},
      {"about:blank", false, false, Navigation::Refuse},
      {"about:blank", false, true, Navigation::Refuse},
      {"about:srcdoc", false, false, Navigation::Refuse},
      {"about:settings", true, false, Navigation::Refuse},
      {"data:text/html,<script>x()</script>", false, false, Navigation::Refuse},
      {"data:text/html,x", true, true, Navigation::Refuse},
      {"data:text/plain,x", false, true, Navigation::Refuse},
      {"blob:zvx://app/0b8f7c1e-0000-4000-8000-000000000000", false, false, Navigation::Refuse},
      {"javascript:x()", false, true, Navigation::Refuse},
      {"file:///etc/passwd", false, true, Navigation::Refuse},
      {"zvx://other/index.html", false, false, Navigation::Refuse},
      {"zvx://app", false, false, Navigation::Refuse},
      {"zvx://app.evil/index.html", false, false, Navigation::Refuse},
      {"https://example.com/", false, true, Navigation::OpenOutside},
      {"http://example.com/", false, true, Navigation::OpenOutside},
      {"mailto:a@example.com", false, true, Navigation::OpenOutside},
      {"https://example.com/", false, false, Navigation::Refuse},
      {"", false, false, Navigation::Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(navigation_verdict(c.uri, c.loading, c.user_link), c.want)
        << c.uri << " loading=" << c.loading << " link=" << c.user_link;
  }
}

// This check takes the address alone, with no loading flag, so about:blank is refused here
// although navigation_verdict allows it while a page loads.
TEST(NavigationPolicy, MainDocumentComesOnlyFromOwnPages) {
  EXPECT_TRUE(main_document_allowed("zvx://app/index.html"));
  EXPECT_FALSE(main_document_allowed("about:blank"));
  EXPECT_FALSE(main_document_allowed("data:text/html,x"));
  EXPECT_FALSE(main_document_allowed("https://example.com/"));
}

}  // namespace
}  // namespace zvx
