// The registry stand-in (see registry.h).
#include "registry/registry.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>

#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/json_file.h"
#include "core/utf8.h"

namespace zvx::reg {
namespace {

// Stores a tree of named keys and typed values in one JSON file and offers registry-like calls on
// it. A query loads the whole file into a Key tree, looks up one path and drops the tree. A change
// goes through Hive::transact, which takes the lock file, loads the tree, lets an Editor alter it
// in memory and writes the whole tree back only if something changed. Names are compared in folded
// form throughout but keep the case they are stored with, and lists stay sorted by the folded
// name.
constexpr const char* kFormat = "zentrivox-registry";

// {==== Names and paths ====================================================

locale_t unicode_locale() {
  // Made once and kept for the life of the process. It is null when the system lacks this locale;
  // fold_name then lowers ASCII letters only.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// Splits "a\b\c" into its components; false for an empty component or one
// longer than a key name may be. The empty path is the key itself.
bool split_path(std::string_view path, std::vector<std::string>& out) {
  // The limits count bytes of UTF-8, not characters. "a\b" gives {"a", "b"}; "\a", "a\" and "a\\b"
  // each contain an empty component and are refused. On failure `out` may already hold the
  // components before the bad one.
  out.clear();
  if (path.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part.size() > kMaxKeyName) return false;
    out.emplace_back(part);
    if (out.size() > kMaxDepth) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool same_name(std::string_view a, std::string_view b) { return fold_name(a) == fold_name(b); }

template <class List, class Get>
auto find_named(List& list, std::string_view name, Get get) -> decltype(&list[0]) {
  // Returns a pointer into the list itself, null when no name matches. Inserting into or erasing
  // from the list may invalidate it, so look the item up again after either.
  std::string folded = fold_name(name);
  for (auto& item : list)
    if (fold_name(get(item)) == folded) return &item;
  return nullptr;
}

// Inserts keeping the folded order, so files and enumerations are stable.
template <class List, class Item, class Get>
void insert_sorted(List& list, Item item, Get get) {
  // Does not look for duplicates: an item whose folded name is already there would be put after
  // it. Callers first check with find_named or remove the old item.
  std::string folded = fold_name(get(item));
  auto at = std::find_if(list.begin(), list.end(), [&](const auto& x) { return fold_name(get(x)) > folded; });
  list.insert(at, std::move(item));
}

const std::string& key_name(const Key& k) { return k.name; }
const std::string& value_name(const std::pair<std::string, Value>& v) { return v.first; }

// }====

// {==== JSON form ===========================================================

const char* type_name(ValueType t) {
  // These strings are part of the file format. type_from_name must know each of them, since an
  // unknown type makes load_tree reject the whole file.
  switch (t) {
    case ValueType::Sz: return "REG_SZ";
    case ValueType::ExpandSz: return "REG_EXPAND_SZ";
    case ValueType::Binary: return "REG_BINARY";
    case ValueType::Dword: return "REG_DWORD";
    case ValueType::MultiSz: return "REG_MULTI_SZ";
    case ValueType::Qword: return "REG_QWORD";
  }
  return "REG_SZ";
}

bool type_from_name(const std::string& s, ValueType& t) {
  static const std::pair<const char*, ValueType> names[] = {
      {"REG_SZ", ValueType::Sz},       {"REG_EXPAND_SZ", ValueType::ExpandSz}, {"REG_BINARY", ValueType::Binary},
      {"REG_DWORD", ValueType::Dword}, {"REG_MULTI_SZ", ValueType::MultiSz},   {"REG_QWORD", ValueType::Qword},
  };
  for (const auto& [name, type] : names)
    if (s == name) {
      t = type;
      return true;
    }
  return false;
}

std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps the shift from going negative for bytes of 0x80 and up. The byte 0x4A
  // gives 4 and 10, written "4a".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool from_hex(const std::string& hex, std::string& out) {
  // Two digits make one byte, so an odd count cannot be whole. "4a" becomes 4 * 16 + 10 = 74;
  // capitals are read as well, although to_hex writes small letters. After a failure `out` may
  // hold the bytes decoded so far.
  if (hex.size() % 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

Json value_to_json(const Value& v) {
  Json data;
  switch (v.type) {
    case ValueType::Sz:
    case ValueType::ExpandSz: data = v.text; break;
    case ValueType::Binary: data = to_hex(v.text); break;
    // The narrowing loses nothing for values that came through set_value or value_from_json, as
    // both refuse a larger Dword.
    case ValueType::Dword: data = static_cast<std::uint32_t>(v.number); break;
    case ValueType::Qword: data = v.number; break;
    case ValueType::MultiSz: data = v.list; break;
  }
  return Json{{"type", type_name(v.type)}, {"data", data}};
}

bool value_from_json(const Json& j, Value& v) {
  // `v` must be fresh: the strings of a MultiSz are appended to its list, and a failure can leave
  // it partly filled.
  if (!j.is_object() || !j.contains("type") || !j["type"].is_string() || !j.contains("data")) return false;
  if (!type_from_name(j["type"].get<std::string>(), v.type)) return false;
  const Json& d = j["data"];
  switch (v.type) {
    case ValueType::Sz:
    case ValueType::ExpandSz:
      if (!d.is_string()) return false;
      v.text = d.get<std::string>();
      return true;
    case ValueType::Binary: return d.is_string() && from_hex(d.get<std::string>(), v.text);
    case ValueType::Dword:
      // Negative numbers and fractions are not unsigned and so are refused. 4294967295 is the
      // largest Dword accepted; 4294967296 fails.
      if (!d.is_number_unsigned() || d.get<std::uint64_t>() > 0xFFFFFFFFu) return false;
      v.number = d.get<std::uint64_t>();
      return true;
    case ValueType::Qword:
      if (!d.is_number_unsigned()) return false;
      v.number = d.get<std::uint64_t>();
      return true;
    case ValueType::MultiSz:
      if (!d.is_array()) return false;
      for (const auto& s : d) {
        if (!s.is_string()) return false;
        v.list.push_back(s.get<std::string>());
      }
      return true;
  }
  return false;
}

// }====

// {==== Files ===============================================================

// The hive file as a tree. Absent file: empty tree.
RegStatus load_tree(const std::string& file, Key& out) {
  out = Key{};
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) {
    // Only a file that does not exist counts as an empty store. Other stat errors are reported, so
    // that transact does not take an unreachable hive for an empty one and write over it.
    if (errno == ENOENT) return RegStatus{};
    return RegStatus(kErrorCantRead);
  }
  // The size is checked before the file is read, so an oversized hive is never parsed.
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxHiveBytes) return RegStatus(kErrorBadDb);
  JsonFileRead r = read_json_file_checked(file);
  switch (r.state) {
    case JsonFileState::Missing:
    case JsonFileState::Empty: return RegStatus{};
    case JsonFileState::Unreadable: return RegStatus(kErrorCantRead);
    case JsonFileState::Broken: return RegStatus(kErrorBadDb);
    case JsonFileState::Parsed: break;
  }
  const Json& j = r.value;
  // On failure `out` may hold part of the tree, so a caller that carries on must clear it, as
  // transact does.
  if (!j.is_object() || j.value("format", std::string()) != kFormat || !j.contains("root") ||
      !key_from_json(j["root"], out))
    return RegStatus(kErrorBadDb);
  return RegStatus{};
}

// The hive's inter-process lock: an exclusive flock on "<file>.lock", held
// until the descriptor is closed.
class HiveLock {
 public:
  // The lock has a file of its own because transact may rename the hive away, and a lock on the
  // hive would follow the renamed file. It is tied to this one open of the file, so two HiveLocks
  // for the same hive exclude each other even within a process. The ".lock" file is left in place
  // afterwards.
  explicit HiveLock(const std::string& file) {
    std::string path = file + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    int r;
    // flock blocks until the lock is free; a signal can interrupt that wait, which is then taken
    // up again.
    do r = ::flock(fd_, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~HiveLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string parent_dir(const std::string& file) {
  // "/data/registry.json" gives "/data", "/registry.json" gives "/", and a bare "registry.json"
  // gives ".", so the result is never empty.
  auto slash = file.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// }====

}  // namespace

std::string error_text(std::uint32_t code) {
  const char* msg;
  switch (code) {
    case kErrorSuccess: msg = "この操作を正しく終了しました。"; break;
    case kErrorFileNotFound: msg = "指定されたファイルが見つかりません。"; break;
    case kErrorPathNotFound: msg = "指定されたパスが見つかりません。"; break;
    case kErrorAccessDenied: msg = "アクセスが拒否されました。"; break;
    case kErrorInvalidData: msg = "データが無効です。"; break;
    case kErrorInvalidParameter: msg = "パラメーターが間違っています。"; break;
    case kErrorBadDb: msg = "構成レジストリ データベースが壊れています。"; break;
    case kErrorCantRead: msg = "構成レジストリ キーを読み取れませんでした。"; break;
    case kErrorCantWrite: msg = "構成レジストリ キーを書き込めませんでした。"; break;
    default: msg = "エラーが発生しました。"; break;
  }
  // The number is always appended, so a code that gets the default message can still be told
  // apart.
  return std::string(msg) + " (os error " + std::to_string(code) + ")";
}

std::string fold_name(std::string_view name) {
  // Each code point maps to at most one other, so "ABC" and "abc" fold alike, while "STRASSE" and
  // "straße" remain two names. The result serves for comparison and order and is not stored as a
  // name.
  std::u32string cps = utf8_decode(name);
  locale_t loc = unicode_locale();
  for (char32_t& c : cps) {
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    } else if (loc) {
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
    }
  }
  return utf8_encode(cps);
}

// Casting const away is sound because the other overload only walks the tree and changes nothing.
const Key* Key::find(std::string_view path) const { return const_cast<Key*>(this)->find(path); }

Key* Key::find(std::string_view path) {
  std::vector<std::string> parts;
  // A malformed path gives null just as an absent key does; a caller that must tell them apart
  // splits the path itself, as Hive::open_key does. The empty path returns this key.
  if (!split_path(path, parts)) return nullptr;
  Key* k = this;
  for (const auto& p : parts) {
    k = find_named(k->subkeys, p, key_name);
    if (!k) return nullptr;
  }
  return k;
}

const Value* Key::value(std::string_view name) const {
  auto* v = find_named(const_cast<Key*>(this)->values, name, value_name);
  return v ? &v->second : nullptr;
}

Json key_to_json(const Key& key) {
  // Starting from empty objects writes a key without children as {} rather than null, which
  // key_from_json would refuse. A key's own name is not in its object: it is the member name in
  // the parent, so a name given to the root is not saved.
  Json keys = Json::object();
  for (const auto& k : key.subkeys) keys[k.name] = key_to_json(k);
  Json values = Json::object();
  for (const auto& [name, v] : key.values) values[name] = value_to_json(v);
  return Json{{"keys", keys}, {"values", values}};
}

bool key_from_json(const Json& j, Key& out, std::size_t depth) {
  // Bounds the recursion, so a deeply nested file fails here instead of using up the stack. The
  // caller sets the name of `out` and passes it without children. A missing "values" or "keys"
  // member counts as empty.
  if (depth > kMaxDepth || !j.is_object()) return false;
  if (auto it = j.find("values"); it != j.end()) {
    if (!it->is_object()) return false;
    for (const auto& [name, vj] : it->items()) {
      Value v;
      if (name.size() > kMaxValueName || !value_from_json(vj, v)) return false;
      // Two names that differ only in case cannot both exist; the first stays.
      if (find_named(out.values, name, value_name)) continue;
      insert_sorted(out.values, std::pair<std::string, Value>(name, std::move(v)), value_name);
    }
  }
  if (auto it = j.find("keys"); it != j.end()) {
    if (!it->is_object()) return false;
    for (const auto& [name, kj] : it->items()) {
      // A backslash would split the name in any path, leaving the key out of reach. Value names
      // are never split, so for them only the length is checked.
      if (name.empty() || name.size() > kMaxKeyName || name.find('\\') != std::string::npos) return false;
      Key sub;
      sub.name = name;
      // Read before the duplicate test, so a subkey that is going to be dropped must still be well
      // formed.
      if (!key_from_json(kj, sub, depth + 1)) return false;
      if (find_named(out.subkeys, name, key_name)) continue;
      insert_sorted(out.subkeys, std::move(sub), key_name);
    }
  }
  return true;
}

// {==== Editor ==============================================================

RegStatus Editor::create_key(std::string_view path) {
  std::vector<std::string> parts;
  // The whole path is checked before the first key is made, so a bad path leaves no partial chain
  // behind. Parts that exist are reused with the case they have: creating "Software\App" beside an
  // existing "software" adds only "App". The empty path succeeds and changes nothing.
  if (!split_path(path, parts)) return RegStatus(kErrorInvalidParameter);
  Key* k = &root_;
  for (const auto& p : parts) {
    Key* next = find_named(k->subkeys, p, key_name);
    if (!next) {
      Key fresh;
      fresh.name = p;
      insert_sorted(k->subkeys, std::move(fresh), key_name);
      // Looked up again because insert_sorted places the key by its folded name and does not say
      // where.
      next = find_named(k->subkeys, p, key_name);
      changed_ = true;
    }
    k = next;
  }
  return RegStatus{};
}

RegStatus Editor::set_value(std::string_view path, std::string_view name, const Value& value) {
  if (name.size() > kMaxValueName) return RegStatus(kErrorInvalidParameter);
  // value_to_json writes a Dword in 32 bits, so a larger number would be cut without notice.
  if (value.type == ValueType::Dword && value.number > 0xFFFFFFFFu) return RegStatus(kErrorInvalidData);
  Key* k = root_.find(path);
  // The key must exist already: a value never creates its key. Storing an equal value leaves
  // changed_ alone, so transact then skips the write.
  if (!k) return RegStatus(kErrorFileNotFound);
  if (auto* v = find_named(k->values, name, value_name)) {
    // The name keeps the case it was created with, as on Windows.
    if (!(v->second == value)) changed_ = true;
    v->second = value;
  } else {
    insert_sorted(k->values, std::pair<std::string, Value>(std::string(name), value), value_name);
    changed_ = true;
  }
  return RegStatus{};
}

RegStatus Editor::delete_value(std::string_view path, std::string_view name) {
  Key* k = root_.find(path);
  if (!k) return RegStatus(kErrorFileNotFound);
  std::string folded = fold_name(name);
  auto it = std::find_if(k->values.begin(), k->values.end(),
                         [&](const auto& v) { return fold_name(v.first) == folded; });
  if (it == k->values.end()) return RegStatus(kErrorFileNotFound);
  k->values.erase(it);
  changed_ = true;
  return RegStatus{};
}

namespace {

// The parent of the key at `path` and the key's index in it.
bool locate(Key& root, std::string_view path, Key*& parent, size_t& index) {
  std::vector<std::string> parts;
  // The root has no parent, so an empty path is no match. For "a\b\c" the loop walks to "b" and
  // the index of "c" is then sought there. `parent` may be null after a failure, and the index
  // holds only until the parent's subkeys change.
  if (!split_path(path, parts) || parts.empty()) return false;
  parent = &root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    parent = find_named(parent->subkeys, parts[i], key_name);
    if (!parent) return false;
  }
  std::string folded = fold_name(parts.back());
  for (index = 0; index < parent->subkeys.size(); ++index)
    if (fold_name(parent->subkeys[index].name) == folded) return true;
  return false;
}

}  // namespace

RegStatus Editor::delete_key(std::string_view path) {
  Key* parent = nullptr;
  size_t index = 0;
  if (path.empty()) return RegStatus(kErrorAccessDenied);
  if (!locate(root_, path, parent, index)) return RegStatus(kErrorFileNotFound);
  // Only a key without subkeys goes; its values go with it. delete_tree has no such condition.
  if (!parent->subkeys[index].subkeys.empty()) return RegStatus(kErrorAccessDenied);
  parent->subkeys.erase(parent->subkeys.begin() + static_cast<long>(index));
  changed_ = true;
  return RegStatus{};
}

RegStatus Editor::delete_tree(std::string_view path) {
  Key* parent = nullptr;
  size_t index = 0;
  if (path.empty()) return RegStatus(kErrorAccessDenied);
  if (!locate(root_, path, parent, index)) return RegStatus(kErrorFileNotFound);
  parent->subkeys.erase(parent->subkeys.begin() + static_cast<long>(index));
  changed_ = true;
  return RegStatus{};
}

RegStatus Editor::replace_tree(std::string_view path, const std::optional<Key>& saved) {
  std::vector<std::string> parts;
  // Puts the key at `path` into the state that Hive::snapshot recorded: a saved key replaces what
  // is there, and an empty optional removes it. The root cannot be replaced this way.
  if (!split_path(path, parts) || parts.empty()) return RegStatus(kErrorInvalidParameter);
  Key* parent = nullptr;
  size_t index = 0;
  bool present = locate(root_, path, parent, index);
  // A subtree that already equals the saved one is left as it is, so transact has nothing to
  // write.
  if (present && saved && parent->subkeys[index] == *saved) return RegStatus{};
  if (present) {
    parent->subkeys.erase(parent->subkeys.begin() + static_cast<long>(index));
    changed_ = true;
  }
  if (!saved) return RegStatus{};
  // Cuts off the last component: "a\b\c" leaves "a\b\", then "a\b". A single "a" leaves the empty
  // path, which create_key accepts and find resolves to the root.
  std::string parent_path(path.substr(0, path.size() - parts.back().size()));
  if (!parent_path.empty()) parent_path.pop_back();  // the separator
  if (auto st = create_key(parent_path); !st) return st;
  Key* p = root_.find(parent_path);
  Key copy = *saved;
  // A saved name that differs only in case is kept: "Run" restored at "x\run" stays "Run", but at
  // "x\Other" it becomes "Other". Otherwise the key could not be found under the path it was
  // restored to.
  if (copy.name.empty() || !same_name(copy.name, parts.back())) copy.name = parts.back();
  insert_sorted(p->subkeys, std::move(copy), key_name);
  changed_ = true;
  return RegStatus{};
}

// }====

// {==== Hive ================================================================

RegStatus Hive::read(Key& out) const { return load_tree(file_, out); }

RegStatus Hive::open_key(std::string_view path) const {
  Key root;
  if (auto st = read(root); !st) return st;
  std::vector<std::string> parts;
  // find gives null for a malformed path too, so the path is split here to report it as an invalid
  // parameter and not as a missing key.
  if (!split_path(path, parts)) return RegStatus(kErrorInvalidParameter);
  return root.find(path) ? RegStatus{} : RegStatus(kErrorFileNotFound);
}

RegStatus Hive::query_value(std::string_view path, std::string_view name, Value& out) const {
  Key root;
  if (auto st = read(root); !st) return st;
  const Key* k = root.find(path);
  if (!k) return RegStatus(kErrorFileNotFound);
  const Value* v = k->value(name);
  if (!v) return RegStatus(kErrorFileNotFound);
  // `out` is written only on success; on any error it keeps what the caller had in it.
  out = *v;
  return RegStatus{};
}

RegStatus Hive::subkey_names(std::string_view path, std::vector<std::string>& out) const {
  // Cleared first, so after an error the caller holds no names from an earlier call. The names are
  // those directly below the key, without its path, in folded order.
  out.clear();
  Key root;
  if (auto st = read(root); !st) return st;
  const Key* k = root.find(path);
  if (!k) return RegStatus(kErrorFileNotFound);
  for (const auto& s : k->subkeys) out.push_back(s.name);
  return RegStatus{};
}

RegStatus Hive::value_names(std::string_view path, std::vector<std::string>& out) const {
  out.clear();
  Key root;
  if (auto st = read(root); !st) return st;
  const Key* k = root.find(path);
  if (!k) return RegStatus(kErrorFileNotFound);
  for (const auto& v : k->values) out.push_back(v.first);
  return RegStatus{};
}

RegStatus Hive::snapshot(std::string_view path, std::optional<Key>& out) const {
  out.reset();
  Key root;
  if (auto st = read(root); !st) return st;
  // A missing key is no error: `out` stays empty and the call succeeds. Passed to
  // Editor::replace_tree later, that empty state removes a key created in the meantime.
  if (const Key* k = root.find(path)) out = *k;
  return RegStatus{};
}

RegStatus Hive::transact(const std::function<RegStatus(Editor&)>& edit) {
  // The folder has to exist before the lock, since the lock file lies in it.
  if (fs_.create_dirs(parent_dir(file_)) != 0) return RegStatus(kErrorCantWrite);
  // Taken before the load and held until return. If the load came first, a change another process
  // wrote in between would be overwritten. `edit` must not call transact for the same hive: the
  // inner call would wait for this lock forever.
  HiveLock lock(file_);
  if (!lock.held()) return RegStatus(kErrorCantWrite);
  Key root;
  RegStatus st = load_tree(file_, root);
  if (st.code() == kErrorBadDb) {
    // Keep what could not be read beside the hive, then start afresh: the
    // store must go on working, and nothing of the old file is lost.
    if (fs_.rename(file_, file_ + ".broken") != 0) return RegStatus(kErrorCantWrite);
    root = Key{};
  } else if (!st) {
    // A hive that cannot be read at the moment may be intact, so it is neither moved aside nor
    // replaced.
    return st;
  }
  Editor editor(root);
  // The editor works on `root` in place, so a failed edit is undone simply by not writing the
  // tree. After a broken hive was moved aside, an edit that fails or changes nothing leaves no
  // hive file, which the next load takes as an empty tree.
  if (auto r = edit(editor); !r) return r;
  if (!editor.changed()) return RegStatus{};
  Json doc{{"format", kFormat}, {"version", 1}, {"root", key_to_json(root)}};
  if (!write_file_atomic(file_, json_pretty_text(doc), fs_)) return RegStatus(kErrorCantWrite);
  return RegStatus{};
}

Hive current_user_hive() { return Hive(path_join(app_data_dir(), "registry.json")); }

// }====

}  // namespace zvx::reg
