// Dictionary keys (the table itself, DictTable, is in value.h).
//
// A key is the key text of any key kind (value.h), held in one of two
// forms: an integer when the text is the decimal form of a 64-bit integer
// ("0", "-12", never "+1", "01" or "-0"), else the text's atom. The two
// forms never stand for the same text, so equal texts are equal keys: the
// name 1, the string 1, the integer 1 and the real 1.0 are one key, as the
// key rule says, while an integer key needs no text at all.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ps/atom.h"

namespace zvx::eps {

class DictKey {
 public:
  DictKey() = default;
  static DictKey integer(int64_t v) { DictKey k; k.int_ = v; return k; }
  // The key of a name's atom (its own atom, or its integer).
  static DictKey of_atom(NameText* n) {
    if (n->is_integer) return integer(n->integer);
    DictKey k;
    k.atom_ = Atom::of(n);
    return k;
  }
  // The key of a text, making its atom when needed.
  static DictKey of_text(std::string_view text) {
    int64_t v;
    if (canonical_integer(text, v)) return integer(v);
    DictKey k;
    k.atom_ = Atom(text);
    return k;
  }

  bool is_integer() const { return atom_.get() == nullptr; }
  int64_t integer_value() const { return int_; }
  NameText* atom() const { return atom_.get(); }
  std::string text() const { return is_integer() ? std::to_string(int_) : atom_.text(); }
  size_t text_size() const { return is_integer() ? std::to_string(int_).size() : atom_.text().size(); }
  bool operator==(const DictKey& o) const { return atom_.get() == o.atom_.get() && int_ == o.int_; }

 private:
  Atom atom_;        // null for an integer key
  int64_t int_ = 0;  // 0 for an atom key
};

}  // namespace zvx::eps
