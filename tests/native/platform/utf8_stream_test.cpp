// The socket a long page text is streamed to the window through: what the
// window's reader gets is exactly the text's UTF-8, whatever the pieces and
// frame ends; a window that stops reading is a failed send, never the end of
// the page's process nor a wait without end.
#include "platform/gtk/webext/utf8_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "utf8_cases.h"

#include "platform/text_handoff.h"

namespace zvx::webext {
namespace {

TEST(Utf8Stream, TheWindowReadsExactlyTheTextsUtf8) {
  for (const Utf8Case& c : utf8_cases()) {
    SCOPED_TRACE(c.name);
    Utf8Stream stream;
    ASSERT_TRUE(stream.open());
    const int peer = stream.release_peer();
    ASSERT_GE(peer, 0);
    Result<std::shared_ptr<const GivenText>> got = fail("not read");
    std::thread window([&] { got = receive_text_stream(peer, ""); });
    for (const auto& p : c.pieces) ASSERT_TRUE(stream.add(p));
    EXPECT_TRUE(stream.finish());
    window.join();
    close(peer);
    EXPECT_EQ(stream.size(), c.utf8.size());
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ((*got)->text(), c.utf8);
  }
}

TEST(Utf8Stream, AWindowThatStopsReadingFailsTheSend) {
  const std::u16string text(16 << 20, u'x');  // more than the socket holds
  Utf8Stream gone;
  ASSERT_TRUE(gone.open());
  close(gone.release_peer());
  // No SIGPIPE: the test process lives on to see the failure.
  EXPECT_FALSE(gone.add(text));
  EXPECT_FALSE(gone.finish());

  // A window that keeps its end but takes nothing lets the text go after
  // the stall's time.
  Utf8Stream stalled(200);
  ASSERT_TRUE(stalled.open());
  const int peer = stalled.release_peer();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(stalled.add(text));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  close(peer);
}

}  // namespace
}  // namespace zvx::webext
