// Filling and sealing the memory file of a given text (utf8_memory_file.h).
#include "platform/gtk/webext/utf8_memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/utf8.h"

namespace zvx::webext {
namespace {

// The UTF-16 units converted in one step: the scratch buffer stays small
// (three bytes a unit) however long the text.
constexpr std::size_t kUnitsPerStep = 1 << 18;

bool write_all(int fd, const char* data, std::size_t size) {
  while (size) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Utf8MemoryFile::~Utf8MemoryFile() {
  if (fd_ >= 0) close(fd_);
}

bool Utf8MemoryFile::open() {
  // Its pages are made as the writes come: made all at once ahead (the
  // text's length is known) they cost no less.
  fd_ = memfd_create("zvx-given", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  return fd_ >= 0;
}

bool Utf8MemoryFile::add(std::u16string_view units) {
  for (std::size_t at = 0; at < units.size();) {
    std::size_t len = std::min(kUnitsPerStep, units.size() - at);
    // A surrogate pair stays in one step.
    if (at + len < units.size() && units[at + len - 1] >= 0xD800 && units[at + len - 1] <= 0xDBFF) --len;
    // Grown once and kept: growing it again would clear it again.
    if (scratch_.size() < utf8_capacity(len)) scratch_.resize(utf8_capacity(len));
    const std::size_t bytes = utf16_to_utf8(units.substr(at, len), scratch_.data());
    if (!write_all(fd_, scratch_.data(), bytes)) return false;
    size_ += bytes;
    at += len;
  }
  return true;
}

int Utf8MemoryFile::seal() {
  bool ok = fd_ >= 0 && fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  if (!ok) return -1;
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace zvx::webext
