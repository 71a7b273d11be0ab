// The socket a long text of the page is streamed to the window through,
// while it is turned into UTF-8: the window writes it into the file it is
// meant for as it comes, so that the conversion here and the way to the disk
// there overlap (platform/text_handoff.h, receive_text_stream, reads it).
//
// Kept apart from the engine's interface so that it can be tried without a
// web process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zvx::webext {

class Utf8Stream {
 public:
  /// Waits at most this long for the window to take more of the text; a
  /// window that takes nothing for that long has let the text go.
  static constexpr int kStallMs = 10000;

  /// Makes the socket; false when none can be made.
  bool open();

  /// The window's end of the socket, to send; the caller owns it from here.
  int release_peer();

  /// Sends the UTF-8 of `units`; false when the window no longer takes it.
  bool add(std::u16string_view units);

  /// Sends the end of the text and closes this end; false when the window
  /// no longer takes it. Without it the window sees a text cut short.
  bool finish();

  /// The text's bytes sent so far.
  std::uint64_t size() const { return size_; }

  explicit Utf8Stream(int stall_ms = kStallMs) : stall_ms_(stall_ms) {}
  Utf8Stream(const Utf8Stream&) = delete;
  Utf8Stream& operator=(const Utf8Stream&) = delete;
  ~Utf8Stream();

 private:
  bool send_all(const char* data, std::size_t size);
  int stall_ms_;
  int fd_ = -1;
  int peer_ = -1;
  std::uint64_t size_ = 0;
  std::vector<char> scratch_;
};

}  // namespace zvx::webext
