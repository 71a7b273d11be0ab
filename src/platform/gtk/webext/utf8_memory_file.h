// The memory file a long text of the page is handed to the window in: filled
// with the text's UTF-8 from its UTF-16 pieces, then sealed so that it
// cannot change once the window has checked it (text_handoff.h).
//
// Kept apart from the engine's interface so that it can be tried without a
// web process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zvx::webext {

class Utf8MemoryFile {
 public:
  /// Makes the memory file; false when none can be made.
  bool open();

  /// Appends the UTF-8 of `units`; false when the write failed.
  bool add(std::u16string_view units);

  /// Seals the file against any change and gives up its descriptor to the
  /// caller; -1 when it fails (the file is closed with this object).
  int seal();

  /// The bytes written so far.
  std::uint64_t size() const { return size_; }

  Utf8MemoryFile() = default;
  Utf8MemoryFile(const Utf8MemoryFile&) = delete;
  Utf8MemoryFile& operator=(const Utf8MemoryFile&) = delete;
  ~Utf8MemoryFile();

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::vector<char> scratch_;
};

}  // namespace zvx::webext
