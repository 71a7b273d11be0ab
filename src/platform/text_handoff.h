// Long text answers handed to the page's web process in a memory file.
//
// A file's text sent as a script reply is copied into the engine's strings
// in this process, serialised by WebKit, sent and rebuilt in the web
// process: about a second and a half for a 50 MB document with images. The
// page's web extension instead takes the text whole from a sealed memory
// file and makes the strings where the page lives.
//
// What the page may take is only what it was just answered: the shell holds
// the text under a random one-shot key for the window whose call it
// answers, and the page takes it with that key from the same window. A key
// is spent by its first take, whoever asks; a window's keys go with it.
//
// The other way, a long text argument (a document being saved, a file's
// bytes in Base64) would be turned into JSON in the page, copied into a
// script message and parsed here one character at a time: seconds for 50 MB.
// The web extension instead writes the page's text into a sealed memory
// file and hands it to this process, which keeps it under a one-shot key
// for that window; the page's call then names the key in place of the text.
#pragma once
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/atomic_write.h"
#include "core/fs.h"
#include "core/result.h"
#include "platform/text_pieces.h"

namespace zvx {

/// Answers shorter than this go as a reply: the extra message would cost
/// more than the copies it saves.
inline constexpr std::size_t kMinHandoffText = 1 << 20;

/// A held text that has been taken: the memory file (the taker closes it)
/// and the pieces the page makes its strings from.
struct HandedText {
  int fd = -1;
  std::size_t size = 0;
  std::vector<TextPiece> pieces;
};

/// A text the page handed over: the bytes of its sealed memory file, or
/// of the file this process wrote them into as they came, read where they
/// lie (seals, or the one descriptor being ours, keep them from changing or
/// shrinking), and unmapped when the last owner lets go. A text streamed
/// for a file to be saved holds that file's staged new content.
class GivenText {
 public:
  GivenText(const char* data, std::size_t size, std::unique_ptr<StagedWrite> staged = nullptr)
      : data_(data), size_(size), staged_(std::move(staged)) {}
  GivenText(const GivenText&) = delete;
  GivenText& operator=(const GivenText&) = delete;
  ~GivenText();
  std::string_view text() const { return {data_, size_}; }
  /// The staged write of the file the text was meant for; null when none.
  StagedWrite* staged() const { return staged_.get(); }

 private:
  const char* data_;
  std::size_t size_;
  std::unique_ptr<StagedWrite> staged_;
};

/// Reads a text the page's extension streams through `fd` (this process's
/// end of a socket): frames of a 4-byte little-endian length and that many
/// bytes, ended by a frame of length 0. For a `target` path (the file the
/// text is meant to be saved as, absolute, in an existing folder) the bytes
/// go into that file's staged write as they come; otherwise into a memory
/// file. The text must be UTF-8 and at most TextHandoff::kMaxGiven bytes.
/// Fails when the stream ends early (the page's process gone) or breaks a
/// rule; nothing is left behind then. Blocks: run it on a thread of its own.
Result<std::shared_ptr<const GivenText>> receive_text_stream(int fd, const std::string& target, Fs& fs = real_fs());

class TextHandoff {
 public:
  /// Texts held at once; holding one more drops the oldest, so a page
  /// that never takes its texts cannot pile them up.
  static constexpr std::size_t kMaxHeld = 4;

  TextHandoff() = default;
  TextHandoff(const TextHandoff&) = delete;
  TextHandoff& operator=(const TextHandoff&) = delete;
  ~TextHandoff();

  /// Copies `text` into a sealed memory file held for `window`; returns the
  /// key it is taken with. Fails for text that is not UTF-8 (which goes as
  /// a reply with its bad bytes replaced) and when no memory file can be made.
  Result<std::string> hold(const std::string& window, std::string_view text);

  /// The text held under `key` for `window`. The key is spent either way.
  Result<HandedText> take(const std::string& window, const std::string& key);

  /// Drops what is held for a window that is gone.
  void drop_window(const std::string& window);

  std::size_t held() const { return held_.size(); }

  /// Largest text a page may hand over (bigger files are no documents).
  static constexpr std::size_t kMaxGiven = std::size_t(1) << 31;

  /// Takes a text the page's extension handed over for `window` in its
  /// memory file (the caller keeps and closes `fd`), which must be sealed
  /// against writing and shrinking and hold exactly `size` bytes of UTF-8;
  /// returns the key the page's call names it by. The text stays in the
  /// file's pages: it is mapped, checked and never copied here.
  Result<std::string> accept(const std::string& window, int fd, std::size_t size);

  /// Keeps a text received for `window` (receive_text_stream); returns the
  /// key the page's call names it by.
  std::string keep(const std::string& window, std::shared_ptr<const GivenText> text);

  /// The text given under `key` by `window`. The key is spent either way.
  Result<std::shared_ptr<const GivenText>> claim(const std::string& window, const std::string& key);

  std::size_t given() const { return given_.size(); }

 private:
  struct Held {
    std::string window;
    HandedText text;
  };
  void drop(const std::string& key);
  std::map<std::string, Held> held_;
  std::deque<std::string> order_;  // keys, oldest first
  struct Given {
    std::string window;
    std::shared_ptr<const GivenText> text;
  };
  std::map<std::string, Given> given_;
  std::deque<std::string> given_order_;  // keys, oldest first
};

}  // namespace zvx
