// Dictionary operators, and get/put/length for every container kind.
//
// The dictionary stack keeps its three base entries whatever is popped.
// Dictionaries have no fixed capacity (they grow) and no access control;
// `dict`'s capacity only reserves room ahead (see reserve_hinted).
#include "ps/ops.h"

namespace zvx::eps {

namespace {

constexpr size_t kBaseDictionaries = 3;

// Slots of a reserved table paid for by one execution step: about what
// filling them costs, so a hint buys no more work than the steps allow.
constexpr uint64_t kReservedSlotsPerStep = 16;
// Above this a hint is ignored whatever the budgets say: so large a table
// is better grown as it fills.
constexpr size_t kMaxReservedEntries = size_t(1) << 22;

// Honours the capacity hint of `dict` where that is cheap and bounded:
// a table sized for the hint saves every regrowth of a large dictionary,
// but the hint is the document's word, not work it has done. So the room is
// charged to the memory budget up front (at most a quarter of what is left,
// so reservations alone can never use the budget up) and to the step count;
// a hint that does not fit is ignored, and the dictionary grows as it fills.
// Either way the results are the same: the hint never raises an error.
void reserve_hinted(Interpreter& in, PsDict& d, int64_t hint) {
  if (hint <= 0) return;
  size_t entries = size_t(hint);
  if (entries > kMaxReservedEntries || entries > in.memory_left() / 4 / kDictEntryBytes) return;
  if (DictTable::capacity_for(entries) <= DictTable::capacity_for(0)) return;
  uint64_t steps = DictTable::capacity_for(entries) / kReservedSlotsPerStep;
  if (in.steps >= in.step_limit || steps > in.step_limit - in.steps) return;
  in.steps += steps;
  dict_reserve(d, entries);
}

Flow op_dict(Interpreter& in) {
  PS_TRY(n, pop_int(in));
  PsObject d = new_dict_object();
  reserve_hinted(in, d.dict(), n);
  push_object(in, std::move(d));
  return {};
}

Flow op_begin(Interpreter& in) {
  if (in.dstack.size() >= kDictStackLimit)
    return raise(PsError::limitcheck, "辞書スタックが深すぎます（上限 " + std::to_string(kDictStackLimit) + "）");
  PS_TRY(d, pop_dict(in));
  in.dstack.push_back(std::move(d));
  return {};
}

Flow op_end(Interpreter& in) {
  if (in.dstack.size() <= kBaseDictionaries) return raise(PsError::dictstackunderflow);
  in.dstack.pop_back();
  return {};
}

Flow op_def(Interpreter& in) {
  PS_TRY(value, pop_any(in));
  // A name the current dictionary already has (`/i i 1 add def`): only the
  // value changes, in its slot, so no key is made and no look-up goes stale.
  if (!in.ostack.empty()) {
    const PsObject& k = in.ostack.back();
    if (k.is_name() && !k.u.name->is_integer) {
      if (PsObject* slot = in.current_dict().map.find(k.u.name, 0)) {
        in.ostack.pop_back();  // the dictionary's key keeps the atom
        PsObject old = std::move(*slot);
        *slot = std::move(value);
        return {};
      }
    }
  }
  PS_TRY(key, pop_key(in));
  define_name(in, key, std::move(value));
  return {};
}

Flow op_load(Interpreter& in) {
  PS_TRY(key, pop_key(in));
  const PsObject* v = find_name(in, key);
  if (!v) return raise(PsError::undefined, key.text());
  push_object(in, *v);
  return {};
}

Flow op_store(Interpreter& in) {
  PS_TRY(value, pop_any(in));
  PS_TRY(key, pop_key(in));
  for (size_t i = in.dstack.size(); i-- > 0;) {
    PsDict& d = in.dstack[i].dict();
    if (d.find(key)) {
      dict_insert(d, key, std::move(value));
      return {};
    }
  }
  define_name(in, key, std::move(value));
  return {};
}

Flow op_known(Interpreter& in) {
  PS_TRY(key, pop_key(in));
  PS_TRY(d, pop_dict(in));
  push_object(in, PsObject::boolean(d.dict().find(key) != nullptr));
  return {};
}

Flow op_where(Interpreter& in) {
  PS_TRY(key, pop_key(in));
  for (size_t i = in.dstack.size(); i-- > 0;) {
    if (in.dstack[i].dict().find(key)) {
      push_object(in, in.dstack[i]);
      push_object(in, PsObject::boolean(true));
      return {};
    }
  }
  push_object(in, PsObject::boolean(false));
  return {};
}

// Index of an array or string access: an integer or finite real,
// truncated and saturated.
std::optional<int64_t> index_of(const PsObject& o) { return integer_like(o); }

Flow op_get(Interpreter& in) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  PsObject index = std::move(in.ostack.back());
  in.ostack.pop_back();
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  PsObject c = std::move(in.ostack.back());
  in.ostack.pop_back();
  switch (c.tag) {
    case Tag::Array: case Tag::Procedure: case Tag::String: {
      auto i = index_of(index);
      if (!i) return raise(PsError::typecheck, "get");
      uint64_t at = *i < 0 ? 0 : uint64_t(*i);  // a negative index reads the first
      if (c.tag == Tag::String) {
        if (at >= c.bytes().size()) return raise(PsError::rangecheck, "get");
        push_object(in, PsObject::integer(uint8_t(c.bytes()[at])));
      } else {
        if (at >= c.elems().size()) return raise(PsError::rangecheck, "get");
        push_object(in, c.elems()[at]);
      }
      return {};
    }
    case Tag::Dict: {
      const PsObject* v;
      switch (index.tag) {
        case Tag::ExecName: case Tag::LitName: v = c.dict().find(index.name_atom()); break;
        case Tag::Integer: v = c.dict().map.find(nullptr, index.as_int()); break;
        default: {
          auto key = key_of_object(index);
          if (!key) return raise(PsError::typecheck, "get");
          v = c.dict().find(*key);
        }
      }
      if (!v) return raise(PsError::undefined, *key_of_object(index));
      push_object(in, *v);
      return {};
    }
    default:
      return raise(PsError::typecheck, std::string("get（") + type_name(c) + "）");
  }
}

[[gnu::noinline]] Flow put_general(Interpreter& in) {
  PsObject ops[3];  // value, index, container
  for (auto& o : ops) {
    if (in.ostack.empty()) return raise(PsError::stackunderflow);
    o = std::move(in.ostack.back());
    in.ostack.pop_back();
  }
  PsObject &value = ops[0], &index = ops[1], &c = ops[2];
  switch (c.tag) {
    case Tag::Array: case Tag::Procedure: case Tag::String: {
      auto i = index_of(index);
      if (!i) return raise(PsError::typecheck, "put");
      size_t len = c.tag == Tag::String ? c.bytes().size() : c.elems().size();
      if (c.tag == Tag::String) {
        auto v = integer_like(value);
        if (!v) return raise(PsError::typecheck, "put");
        if (*i < 0 || uint64_t(*i) >= len) return raise(PsError::rangecheck, "put");
        c.bytes()[size_t(*i)] = char(uint8_t(uint64_t(*v) & 0xFF));
      } else {
        if (*i < 0 || uint64_t(*i) >= len) return raise(PsError::rangecheck, "put");
        c.elems()[size_t(*i)] = std::move(value);
      }
      return {};
    }
    case Tag::Dict: {
      auto key = dict_key_of_object(index);
      if (!key) return raise(PsError::typecheck, "put");
      dict_insert(c.dict(), *key, std::move(value));
      return {};
    }
    default:
      return raise(PsError::typecheck, std::string("put（") + type_name(c) + "）");
  }
}

Flow op_put(Interpreter& in) {
  // A byte into a string at an index inside it (the inner loop of string
  // work): written where the operands lie, none of them moved. The rest,
  // errors included, goes the general way.
  if (in.ostack.size() >= 3) {
    PsObject* top = in.ostack.end();
    if (top[-3].tag == Tag::String && top[-2].tag == Tag::Integer && top[-1].tag == Tag::Integer) {
      std::string& bytes = top[-3].bytes();
      int64_t i = top[-2].u.i;
      if (i >= 0 && uint64_t(i) < bytes.size()) {
        bytes[size_t(i)] = char(uint8_t(uint64_t(top[-1].u.i) & 0xFF));
        in.ostack.pop_back();
        in.ostack.pop_back();
        in.ostack.pop_back();
        return {};
      }
    }
  }
  return put_general(in);
}

Flow op_undef(Interpreter& in) {
  PS_TRY(key, pop_key(in));
  PS_TRY(d, pop_dict(in));
  d.dict().erase(key);
  return {};
}

Flow op_length(Interpreter& in) {
  PS_TRY(o, pop_any(in));
  size_t n;
  switch (o.tag) {
    case Tag::ExecName: case Tag::LitName: n = o.name_text().size(); break;
    case Tag::String: n = o.bytes().size(); break;
    case Tag::Array: case Tag::Procedure: n = o.elems().size(); break;
    case Tag::Dict: n = o.dict().map.size(); break;
    default: return raise(PsError::typecheck, std::string("length（") + type_name(o) + "）");
  }
  push_object(in, PsObject::integer(int64_t(n)));
  return {};
}

Flow op_maxlength(Interpreter& in) {
  PS_TRY(d, pop_dict(in));
  size_t n = d.dict().map.size();
  push_object(in, PsObject::integer(int64_t(n == 0 ? 17 : n + 16)));
  return {};
}

Flow op_currentdict(Interpreter& in) {
  push_object(in, in.dstack.back());
  return {};
}

Flow op_countdictstack(Interpreter& in) {
  push_object(in, PsObject::integer(int64_t(in.dstack.size())));
  return {};
}

Flow op_cleardictstack(Interpreter& in) {
  in.dstack.resize(kBaseDictionaries);
  return {};
}

constexpr OperatorEntry kRows[] = {
    {"dict", op_dict}, {"begin", op_begin}, {"end", op_end}, {"def", op_def}, {"load", op_load},
    {"store", op_store}, {"known", op_known}, {"where", op_where}, {"get", op_get}, {"put", op_put},
    {"undef", op_undef}, {"length", op_length}, {"maxlength", op_maxlength},
    {"currentdict", op_currentdict}, {"countdictstack", op_countdictstack},
    {"cleardictstack", op_cleardictstack},
};

}  // namespace

std::span<const OperatorEntry> ops_dict() { return kRows; }

}  // namespace zvx::eps
