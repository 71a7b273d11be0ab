// Holding long text answers for the page's web extension (see text_handoff.h).
#include "platform/text_handoff.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/fs.h"
#include "core/long_utf8_check.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "core/write_target.h"
#include "core/utf8.h"
#include "platform/shell.h"

namespace zvx {
namespace {

constexpr char kMsgNotHeld[] = "渡すテキストがありません（期限切れか、別のウィンドウのものです）";
constexpr char kMsgNoMemoryFile[] = "テキストを渡す一時領域を作れませんでした";
constexpr char kMsgNotGiven[] = "受け取ったテキストがありません（期限切れか、別のウィンドウのものです）";
constexpr char kMsgBadGift[] = "ページから渡されたテキストを読めません";
constexpr char kMsgGiftTooLarge[] = "ページから渡されたテキストが大きすぎます";

// A memory file holding the bytes, sealed so that neither side can change
// or shorten it while the other has it mapped.
int sealed_memory_file(std::string_view bytes) {
  int fd = memfd_create("zvx-text", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (real_fs().write(fd, bytes.data(), bytes.size()) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

constexpr char kMsgStreamCut[] = "ページから渡されるテキストが途中で途切れました";

// The longest frame of a streamed text: the extension's frames are far
// shorter, and a longer one is no stream of ours.
constexpr std::uint32_t kMaxFrame = std::uint32_t(16) << 20;

// Reads exactly `size` bytes; false at the stream's end or on an error.
bool read_exactly(int fd, char* out, std::size_t size) {
  while (size) {
    const ssize_t n = ::read(fd, out, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Where a streamed text is written as it comes: the staged new content of
// the file it is meant for, or a memory file.
struct StreamSink {
  std::unique_ptr<StagedWrite> staged;
  int memory = -1;
  Fs* fs = nullptr;
  std::uint64_t size = 0;

  ~StreamSink() {
    if (memory >= 0) ::close(memory);
  }
  int fd() const { return staged ? staged->fd() : memory; }
  int append(const char* data, std::size_t n) {
    size += n;
    return staged ? staged->append(data, n) : fs->write(memory, data, n);
  }
};

// Staged only for a path that is a document target in a folder that is
// there already: a text's hint never makes folders nor names a file.
std::unique_ptr<StagedWrite> stage_for(const std::string& target, Fs& fs) {
  if (target.empty() || !is_absolute_path(target)) return nullptr;
  const WriteTarget resolved = resolve_write_target(target);
  if (!resolved.ok()) return nullptr;
  std::unique_ptr<StagedWrite> staged;
  if (StagedWrite::open(resolved.path, fs, staged) != 0) return nullptr;
  return staged;
}

}  // namespace

Result<std::shared_ptr<const GivenText>> receive_text_stream(int fd, const std::string& target, Fs& fs) {
  StreamSink sink;
  sink.fs = &fs;
  sink.staged = stage_for(target, fs);
  if (!sink.staged) {
    sink.memory = memfd_create("zvx-given", MFD_CLOEXEC);
    if (sink.memory < 0) return fail(kMsgNoMemoryFile);
  }
  std::vector<char> buf;
  for (;;) {
    unsigned char head[4];
    if (!read_exactly(fd, reinterpret_cast<char*>(head), sizeof head)) return fail(kMsgStreamCut);
    const std::uint32_t n = std::uint32_t(head[0]) | std::uint32_t(head[1]) << 8 | std::uint32_t(head[2]) << 16 |
                            std::uint32_t(head[3]) << 24;
    if (n == 0) break;
    if (n > kMaxFrame) return fail(kMsgBadGift);
    if (sink.size + n > TextHandoff::kMaxGiven) return fail(kMsgGiftTooLarge);
    if (buf.size() < n) buf.resize(n);
    if (!read_exactly(fd, buf.data(), n)) return fail(kMsgStreamCut);
    if (int e = sink.append(buf.data(), n))
      return fail(sink.staged ? io_error_message(target, os_error(e)) : std::string(kMsgNoMemoryFile));
  }
  if (!sink.size) return std::make_shared<const GivenText>(nullptr, 0, std::move(sink.staged));
  // Nobody else has the file: its bytes cannot change under the check.
  void* map = mmap(nullptr, sink.size, PROT_READ, MAP_SHARED, sink.fd(), 0);
  if (map == MAP_FAILED) return fail(kMsgNoMemoryFile);
  auto text = std::make_shared<const GivenText>(static_cast<const char*>(map), sink.size, std::move(sink.staged));
  if (!is_valid_long_utf8(text->text())) return fail(kMsgBadGift);
  return text;
}

GivenText::~GivenText() {
  if (size_) munmap(const_cast<char*>(data_), size_);
}

TextHandoff::~TextHandoff() {
  for (auto& [key, held] : held_) ::close(held.text.fd);
}

Result<std::string> TextHandoff::hold(const std::string& window, std::string_view text) {
  auto pieces = text_pieces(text);
  if (!pieces) return fail("stream did not contain valid UTF-8");
  int fd = sealed_memory_file(text);
  if (fd < 0) return fail(kMsgNoMemoryFile);
  while (held_.size() >= kMaxHeld) drop(order_.front());
  std::string key = random_token();
  held_[key] = Held{window, HandedText{fd, text.size(), std::move(*pieces)}};
  order_.push_back(key);
  return key;
}

Result<HandedText> TextHandoff::take(const std::string& window, const std::string& key) {
  auto it = held_.find(key);
  if (it == held_.end()) return fail(kMsgNotHeld);
  if (it->second.window != window) {
    drop(key);
    return fail(kMsgNotHeld);
  }
  HandedText out = std::move(it->second.text);
  held_.erase(it);
  std::erase(order_, key);
  return out;
}

void TextHandoff::drop_window(const std::string& window) {
  std::vector<std::string> keys;
  for (const auto& [key, held] : held_)
    if (held.window == window) keys.push_back(key);
  for (const auto& key : keys) drop(key);
  for (auto it = given_.begin(); it != given_.end();) {
    if (it->second.window == window) {
      std::erase(given_order_, it->first);
      it = given_.erase(it);
    } else {
      ++it;
    }
  }
}

Result<std::string> TextHandoff::accept(const std::string& window, int fd, std::size_t size) {
  if (size > kMaxGiven) return fail(kMsgGiftTooLarge);
  // The sender could otherwise change the text after it was checked, or
  // cut the file short under a reader.
  struct stat st {};
  const int seals = fcntl(fd, F_GET_SEALS);
  if (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) != size || seals < 0 ||
      !(seals & F_SEAL_SHRINK) || !(seals & F_SEAL_WRITE))
    return fail(kMsgBadGift);
  // Kept where it lies: the file is sealed, so the mapping cannot change
  // or shrink under the check nor afterwards, and a document of tens of
  // megabytes is not copied again (fresh memory of that size costs more
  // to fault in than the check). Its pages are mapped as the check reads
  // them, on as many threads as the check runs on.
  auto text = std::make_shared<const GivenText>(nullptr, 0);
  if (size) {
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return fail(kMsgBadGift);
    text = std::make_shared<const GivenText>(static_cast<const char*>(map), size);
    // Text arguments are UTF-8 everywhere behind the router.
    if (!is_valid_long_utf8(text->text())) return fail(kMsgBadGift);
  }
  return keep(window, std::move(text));
}

std::string TextHandoff::keep(const std::string& window, std::shared_ptr<const GivenText> text) {
  while (given_.size() >= kMaxHeld) {
    given_.erase(given_order_.front());
    given_order_.pop_front();
  }
  std::string key = random_token();
  given_[key] = Given{window, std::move(text)};
  given_order_.push_back(key);
  return key;
}

Result<std::shared_ptr<const GivenText>> TextHandoff::claim(const std::string& window, const std::string& key) {
  auto it = given_.find(key);
  if (it == given_.end()) return fail(kMsgNotGiven);
  const bool mine = it->second.window == window;
  std::shared_ptr<const GivenText> text = std::move(it->second.text);
  given_.erase(it);
  std::erase(given_order_, key);
  if (!mine) return fail(kMsgNotGiven);
  return text;
}

void TextHandoff::drop(const std::string& key) {
  auto it = held_.find(key);
  if (it == held_.end()) return;
  ::close(it->second.text.fd);
  held_.erase(it);
  std::erase(order_, key);
}

}  // namespace zvx
