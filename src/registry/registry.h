// The registry stand-in: a typed key/value store for the current user.
//
// The callers were written against the Windows registry, so the model is
// its model: a tree of keys below one hive, each key holding named values
// of a type (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,
// REG_BINARY); the default value of a key has the empty name. Key and value
// names compare without regard to case and keep the case they were created
// with. Failures carry Windows error codes, and their texts read as the
// system's do ("<message> (os error N)").
//
// A hive is one JSON file (the current user's: "registry.json" in the
// app-data folder). Invariants:
//   - the file only ever holds a complete tree: every change is read,
//     applied and written back whole with write_file_atomic;
//   - changes of several processes never interleave: each one holds an
//     exclusive flock on "<file>.lock" from its read to its rename;
//   - a file that does not parse is never silently replaced: it is kept
//     beside as "<file>.broken" before the first change writes a new tree,
//     and reads report ERROR_BADDB until then.
// No desktop program reads this store; it exists for the program's own
// bookkeeping (such as the file-manager verb's first-run record; the verb
// itself is a desktop entry, which file managers do read).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fs.h"
#include "core/json.h"

namespace zvx::reg {

// Windows error codes the store reports (winerror.h values).
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;     // key or value missing
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;     // deleting a key that has subkeys
inline constexpr std::uint32_t kErrorInvalidData = 13;     // value data of the wrong shape
inline constexpr std::uint32_t kErrorInvalidParameter = 87;  // empty or over-long names
inline constexpr std::uint32_t kErrorBadDb = 1009;         // the hive file is corrupt
inline constexpr std::uint32_t kErrorCantRead = 1012;
inline constexpr std::uint32_t kErrorCantWrite = 1013;

/// The system's message for a Windows error code followed by " (os error N)".
std::string error_text(std::uint32_t code);

/// Success, or the Windows error code of a failure.
class [[nodiscard]] RegStatus {
 public:
  RegStatus() = default;
  explicit RegStatus(std::uint32_t code) : code_(code) {}
  bool ok() const { return code_ == kErrorSuccess; }
  explicit operator bool() const { return ok(); }
  std::uint32_t code() const { return code_; }
  std::string text() const { return error_text(code_); }

 private:
  std::uint32_t code_ = kErrorSuccess;
};

enum class ValueType : std::uint32_t {
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  MultiSz = 7,
  Qword = 11,
};

/// A typed value. Only the member that belongs to the type is meaningful.
struct Value {
  ValueType type = ValueType::Sz;
  std::string text;               // Sz, ExpandSz (UTF-8); Binary (raw bytes)
  std::vector<std::string> list;  // MultiSz
  std::uint64_t number = 0;       // Dword (low 32 bits), Qword

  static Value sz(std::string s) { return Value{ValueType::Sz, std::move(s), {}, 0}; }
  static Value expand_sz(std::string s) { return Value{ValueType::ExpandSz, std::move(s), {}, 0}; }
  static Value multi_sz(std::vector<std::string> l) { return Value{ValueType::MultiSz, {}, std::move(l), 0}; }
  static Value dword(std::uint32_t n) { return Value{ValueType::Dword, {}, {}, n}; }
  static Value qword(std::uint64_t n) { return Value{ValueType::Qword, {}, {}, n}; }
  static Value binary(std::string bytes) { return Value{ValueType::Binary, std::move(bytes), {}, 0}; }

  bool operator==(const Value&) const = default;
};

/// One key: its name as created, its values and its subkeys, each list kept
/// in the order of their folded names.
struct Key {
  std::string name;
  std::vector<std::pair<std::string, Value>> values;
  std::vector<Key> subkeys;

  bool operator==(const Key&) const = default;

  /// The key at a backslash-separated path below this one ("" is this key).
  const Key* find(std::string_view path) const;
  Key* find(std::string_view path);
  const Value* value(std::string_view name) const;
};

/// Folds a name for comparison (Unicode lower case; ASCII when the system
/// has no Unicode case tables).
std::string fold_name(std::string_view name);

/// Longest key name component and deepest key path the store accepts.
inline constexpr std::size_t kMaxKeyName = 255;
inline constexpr std::size_t kMaxValueName = 16383;
inline constexpr std::size_t kMaxDepth = 128;
/// A hive file larger than this is not read (ERROR_BADDB).
inline constexpr std::size_t kMaxHiveBytes = 16u << 20;

/// The changes one transaction may make to a tree. Each call answers like
/// the Windows function of the same purpose.
class Editor {
 public:
  explicit Editor(Key& root) : root_(root) {}
  /// RegCreateKeyEx: creates the key and its missing ancestors.
  RegStatus create_key(std::string_view path);
  /// RegSetValueEx on an existing key.
  RegStatus set_value(std::string_view path, std::string_view name, const Value& value);
  /// RegDeleteValue.
  RegStatus delete_value(std::string_view path, std::string_view name);
  /// RegDeleteKeyEx: only a key without subkeys.
  RegStatus delete_key(std::string_view path);
  /// RegDeleteTree of a key itself: the key with everything below it.
  RegStatus delete_tree(std::string_view path);
  /// Puts a saved subtree back at `path` in place of what is there (none:
  /// removes the key); the last component's case comes from the saved key.
  RegStatus replace_tree(std::string_view path, const std::optional<Key>& saved);
  const Key& root() const { return root_; }
  bool changed() const { return changed_; }

 private:
  Key& root_;
  bool changed_ = false;
};

class Hive {
 public:
  explicit Hive(std::string file, Fs& fs = real_fs()) : file_(std::move(file)), fs_(fs) {}

  const std::string& file() const { return file_; }

  /// The whole tree as it is on disk (an absent file is an empty tree).
  /// ERROR_BADDB for a file that does not parse, ERROR_CANTREAD for one that
  /// cannot be read.
  RegStatus read(Key& out) const;

  /// RegOpenKeyEx: ok when the key exists.
  RegStatus open_key(std::string_view path) const;
  /// RegQueryValueEx.
  RegStatus query_value(std::string_view path, std::string_view name, Value& out) const;
  /// RegEnumKeyEx / RegEnumValue: the names below a key, in folded order.
  RegStatus subkey_names(std::string_view path, std::vector<std::string>& out) const;
  RegStatus value_names(std::string_view path, std::vector<std::string>& out) const;
  /// A copy of the subtree at `path`, or none when the key is missing.
  RegStatus snapshot(std::string_view path, std::optional<Key>& out) const;

  /// One transaction: under the hive's lock, reads the tree, runs `edit`
  /// and, when it succeeds and changed something, writes the tree back
  /// atomically. A failing edit writes nothing.
  RegStatus transact(const std::function<RegStatus(Editor&)>& edit);

 private:
  std::string file_;
  Fs& fs_;
};

/// The current user's hive: "registry.json" in the app-data folder,
/// resolved at each call.
Hive current_user_hive();

/// The JSON form of a tree, and back (false for a shape that is not one).
Json key_to_json(const Key& key);
bool key_from_json(const Json& j, Key& out, std::size_t depth = 0);

}  // namespace zvx::reg
