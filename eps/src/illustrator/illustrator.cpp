// Illustrator EPS path (see illustrator.h).
#include "illustrator/illustrator.h"

#include <deque>

#include "ps/interp.h"
#include "ps/lexer.h"
#include "ps/ops.h"

namespace zvx::eps {

namespace {

// How many names one short name may pass through before it counts as
// unresolved (this also ends alias cycles).
constexpr int kMaxAliasHops = 8;

}  // namespace

IllustratorAliasMap illustrator_alias_map() {
  // ORDER: as in the procedure set's documentation, by family.
  static const char* const kPairs[][2] = {
      {"mo", "moveto"}, {"li", "lineto"}, {"cv", "curveto"}, {"cp", "closepath"}, {"np", "newpath"},
      {"f", "fill"}, {"ef", "eofill"}, {"@", "stroke"}, {"clp", "clp_npth"}, {"eclp", "eoclp_npth"},
      {"nclp", "npth_clp"}, {"ct", "concat"}, {"gry", "setgray"}, {"rgb", "setrgbcolor"},
      {"lw", "setlinewidth"}, {"lc", "setlinecap"}, {"lj", "setlinejoin"}, {"ml", "setmiterlimit"},
      {"dsh", "setdash"}, {"sadj", "setstrokeadjust"}, {"sop", "setoverprint"}, {"pgsv", "pgsv"},
      {"pgrs", "pgrs"}, {"add_res", "add_res"}, {"gset", "graphic_setup"}, {"gcln", "graphic_cleanup"},
      {"cf", "currentfile"}, {"fl", "filter"}, {"cmyk", "setcmykcolor"}, {"rs", "readstring"},
      {"img", "imageormask"}, {"sepimg", "sep_imageormask"}, {"devnimg", "devn_imageormask"},
      {"idximg", "indexed_imageormask"}, {"sep", "setsepcolor"}, {"devn", "setdevicencolor"},
      {"idx", "setindexedcolor"}, {"colr", "setcolor"}, {"sepcs", "setsepcolorspace"},
      {"devncs", "setdevicencolorspace"}, {"idxcs", "setindexedcolorspace"}, {"csacrd", "set_csa_crd"},
      {"nzopmsc", "setcmykcolor"},
  };
  IllustratorAliasMap m;
  for (const auto& p : kPairs) string_map_insert(m, p[0], p[1]);
  return m;
}

void string_map_insert(IllustratorAliasMap& map, std::string key, std::string value) {
  // A repeated key takes the newest value, so the last definition in the prolog wins, as a
  // repeated def does in PostScript.
  map.insert_or_assign(std::move(key), std::move(value));
}

IllustratorAliasMap scan_prolog_aliases(std::string_view prolog) {
  IllustratorAliasMap aliases;
  const auto* data = reinterpret_cast<const uint8_t*>(prolog.data());
  const size_t len = prolog.size();
  std::deque<PsObject> window;  // the last three tokens, oldest first
  auto lit = [](const PsObject& o) { return o.tag == Tag::LitName; };
  auto exec_named = [](const PsObject& o, std::string_view n) { return o.tag == Tag::ExecName && o.name_text() == n; };
  size_t pos = 0;
  while (pos < len) {
    Token t = next_token(data, len, pos);
    if (t.kind == TokenKind::End) break;
    if (t.kind == TokenKind::Error) {
      ++pos;  // skip the byte the lexer stopped at
      continue;
    }
    if (t.kind == TokenKind::OpenBrace || t.kind == TokenKind::CloseBrace) {
      // A brace breaks the run, so names on either side of it are not paired; definitions wholly
      // inside a procedure body are still picked up.
      window.clear();
      continue;
    }
    const PsObject& cur = t.object;
    const size_t w = window.size();
    // With /mo /moveto ldf the window ends in the two literals when ldf arrives, giving mo to
    // moveto. The def form looks back three places because load stands between the names and def.
    if (exec_named(cur, "ldf") && w >= 2 && lit(window[w - 2]) && lit(window[w - 1])) {
      string_map_insert(aliases, window[w - 2].name_text(), window[w - 1].name_text());
    } else if (exec_named(cur, "def") && w >= 3 && lit(window[w - 3]) && lit(window[w - 2]) &&
               exec_named(window[w - 1], "load")) {
      string_map_insert(aliases, window[w - 3].name_text(), window[w - 2].name_text());
    }
    // cur refers to t.object, so it must not be used after this move.
    window.push_back(std::move(t.object));
    if (window.size() > 3) window.pop_front();
  }
  return aliases;
}

namespace {

// The operator a short name stands for, or the marker of an unresolved one.
PsObject resolve_alias(const std::string& short_name, const IllustratorAliasMap& prolog,
                       const IllustratorAliasMap& builtin) {
  auto long_of = [&](const std::string& n) -> const std::string* {
    // The file's own aliases go before the built-in ones, at each hop of a chain.
    if (auto it = prolog.find(n); it != prolog.end()) return &it->second;
    if (auto it = builtin.find(n); it != builtin.end()) return &it->second;
    return nullptr;
  };
  std::string n = short_name;
  // The operator table is asked before the aliases, so a name that is itself an operator is not
  // redirected. Eight names are tested, the short one included: an operator seven aliases away is
  // found, one eight away is not.
  for (int hop = 0; hop < kMaxAliasHops; ++hop) {
    if (const OperatorEntry* row = find_operator(n)) return PsObject::op(row);
    const std::string* next = long_of(n);
    if (!next) break;
    n = *next;
  }
  // The marker carries the first alias step, not the end of the chain: if x leads to y and y to z,
  // and z is no operator, the text names y.
  const std::string* named = long_of(short_name);
  return PsObject::name("AGM未解決:" + (named ? *named : short_name), true);
}

}  // namespace

std::variant<Drawing, EpsError> convert_illustrator_eps(std::string_view s, const Box& box, CmykMode mode,
                                                        unsigned decimals, bool record_paints) {
  const std::optional<size_t> setup_end = find_at_line_start(s, "%%EndPageSetup");
  if (!setup_end) return EpsError::structure("Illustrator EPS に %%EndPageSetup がありません");
  const size_t body_start = next_line_start(s, *setup_end);
  size_t body_end = s.size();
  // Markers are tried by rank, not by position: a %%PageTrailer ends the body even if a %%Trailer
  // stands before it. Searching from body_start ignores the same words further up; with none found
  // the body runs to the end of the section.
  for (const char* marker : {"%%PageTrailer", "%%Trailer", "%%EOF"}) {
    if (auto p = find_at_line_start(s, marker, body_start)) {
      body_end = *p;
      break;
    }
  }
  // Without %%EndProlog the scan reads on to the start of the body, so aliases defined in the page
  // setup are included.
  const size_t prolog_end = find_at_line_start(s, "%%EndProlog").value_or(body_start);

  const IllustratorAliasMap prolog = scan_prolog_aliases(s.substr(0, prolog_end));
  const IllustratorAliasMap builtin = illustrator_alias_map();

  SvgCanvas canvas = make_canvas(box[0], box[1], box[2], box[3], decimals, mode);
  canvas.record_paints = record_paints;
  Interpreter in(std::move(canvas));
  {
    HeapScope scope(in.heap);
    // The order of the two maps does not matter for a shared name: resolve_alias applies the
    // prolog's precedence itself, so both passes get the same answer. The bindings must be in
    // userdict before the body runs.
    for (const auto* map : {&builtin, &prolog}) {
      for (const auto& [short_name, _] : *map)
        dict_insert(in.userdict.dict(), short_name, resolve_alias(short_name, prolog, builtin));
    }
  }
  RunOutcome r = run_program(in, s.substr(body_start, body_end > body_start ? body_end - body_start : 0));
  if (!r.ok) {
    // The unsupported prefix is tested first and passes the text on unchanged; an unresolved short
    // name is also reported as unsupported content, and what is left counts as an interpretation
    // failure.
    if (r.error.starts_with("未対応")) return EpsError::unsupported(r.error);
    if (r.error.find("AGM未解決") != std::string::npos)
      return EpsError::unsupported("Illustrator の手続きを解決できません（" + r.error + "）");
    return EpsError::interpretation(r.error);
  }
  return finish_drawing(std::move(in.canvas));
}

}  // namespace zvx::eps
