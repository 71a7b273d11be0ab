// Streaming a given text to the window (utf8_stream.h).
#include "platform/gtk/webext/utf8_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/utf8.h"

namespace zvx::webext {
namespace {

// The UTF-16 units converted and sent as one frame: a frame stays far
// below the window's limit (three bytes a unit at most).
constexpr std::size_t kUnitsPerFrame = 1 << 18;
constexpr std::size_t kHead = 4;

void put_length(char* out, std::uint32_t n) {
  for (int i = 0; i < 4; i++) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
}

}  // namespace

Utf8Stream::~Utf8Stream() {
  if (fd_ >= 0) close(fd_);
  if (peer_ >= 0) close(peer_);
}

bool Utf8Stream::open() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  fd_ = fds[0];
  peer_ = fds[1];
  // Room for a few frames, so that the two sides seldom wait for each other.
  const int room = 4 << 20;
  (void)setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  // Waits are bounded (send_all): a window that stops reading must not
  // hold the page for ever.
  (void)fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  return true;
}

int Utf8Stream::release_peer() {
  const int fd = peer_;
  peer_ = -1;
  return fd;
}

bool Utf8Stream::send_all(const char* data, std::size_t size) {
  while (size) {
    // MSG_NOSIGNAL: a window gone is a failed send, not the end of this process.
    const ssize_t n = send(fd_, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      int r;
      do {
        r = poll(&p, 1, stall_ms_);
      } while (r < 0 && errno == EINTR);
      if (r <= 0 || (p.revents & (POLLERR | POLLHUP))) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool Utf8Stream::add(std::u16string_view units) {
  if (fd_ < 0) return false;
  for (std::size_t at = 0; at < units.size();) {
    std::size_t len = std::min(kUnitsPerFrame, units.size() - at);
    // A surrogate pair stays in one frame.
    if (at + len < units.size() && units[at + len - 1] >= 0xD800 && units[at + len - 1] <= 0xDBFF) --len;
    if (scratch_.size() < kHead + utf8_capacity(len)) scratch_.resize(kHead + utf8_capacity(len));
    const std::size_t bytes = utf16_to_utf8(units.substr(at, len), scratch_.data() + kHead);
    at += len;
    if (!bytes) continue;  // a frame of length 0 would end the text
    put_length(scratch_.data(), static_cast<std::uint32_t>(bytes));
    if (!send_all(scratch_.data(), kHead + bytes)) return false;
    size_ += bytes;
  }
  return true;
}

bool Utf8Stream::finish() {
  if (fd_ < 0) return false;
  char end[kHead];
  put_length(end, 0);
  const bool ok = send_all(end, kHead);
  close(fd_);
  fd_ = -1;
  return ok;
}

}  // namespace zvx::webext
