// Holding long text answers for the page's web extension (see text_handoff.h).
#include "platform/text_handoff.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/fs.h"
#include "core/long_utf8_check.h"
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

}  // namespace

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
