// The maintenance log (see maintenance_log.h).
#include "core/maintenance_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/app_data.h"

namespace zvx {

std::string maintenance_log_path() { return path_join(temp_dir(), "zentrivox_templates.log"); }

void append_maintenance_log(std::string_view line) {
  // O_NONBLOCK: a FIFO planted under the name must not hang the process.
  const int fd = ::open(maintenance_log_path().c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string text(line);
    text += '\n';
    // One write per line keeps lines of concurrent tasks apart.
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
}

}  // namespace zvx
