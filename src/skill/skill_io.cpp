/*
 * Reads and writes whole files over POSIX descriptors and returns failures as values. A read opens
 * the file, checks its type on the open descriptor, collects the bytes and then validates them, so
 * ok stays false until the last step has passed.
 */
#include "skill/skill_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/utf8.h"

namespace zvx::skill {

TextRead read_text(const std::string& path) {
  TextRead r;
  // Non-blocking, so that a pipe planted under the name cannot hang the
  // open; regular files read as usual.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    r.error = os_error(errno);
    return r;
  }
  struct stat st;
  // Asking the descriptor, not the path, ensures that the file checked is the file read.
  if (::fstat(fd, &st) != 0) {
    r.error = os_error(errno);
    ::close(fd);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    // A folder named like the file reads as the system's "is a directory".
    r.error = os_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    ::close(fd);
    return r;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = os_error(errno);
      ::close(fd);
      return r;
    }
    if (n == 0) break;
    r.text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // The check waits for the whole text because a multi-byte sequence may straddle two reads.
  if (!is_valid_utf8(r.text)) {
    r.text.clear();
    r.error = custom_error(kNotUtf8);
    return r;
  }
  r.ok = true;
  return r;
}

IoStatus write_plain(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return os_error(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the write's error is saved first.
      const int e = errno;
      ::close(fd);
      return os_error(e);
    }
    // write may take only part: after 4 of 10 bytes, the next call starts at offset 4 with 6 left.
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return os_error(errno);
  return {};
}

std::string display_path(std::string_view path) {
  if (is_valid_utf8(path)) return std::string(path);
  return utf8_encode(utf8_decode(path));
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace zvx::skill
