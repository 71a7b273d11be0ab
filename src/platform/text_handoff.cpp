// Holding long text answers for the page's web extension (see text_handoff.h).
#include "platform/text_handoff.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/fs.h"
#include "platform/shell.h"

namespace zvx {
namespace {

constexpr char kMsgNotHeld[] = "渡すテキストがありません（期限切れか、別のウィンドウのものです）";
constexpr char kMsgNoMemoryFile[] = "テキストを渡す一時領域を作れませんでした";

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

}  // namespace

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
}

void TextHandoff::drop(const std::string& key) {
  auto it = held_.find(key);
  if (it == held_.end()) return;
  ::close(it->second.text.fd);
  held_.erase(it);
  std::erase(order_, key);
}

}  // namespace zvx
