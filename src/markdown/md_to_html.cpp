// Markdown to HTML (see md_to_html.h).
//
// cmark-gfm writes footnotes its own way: references as
// <sup class="footnote-ref"> with ids of its own, and every referenced
// definition moved into one <section class="footnotes"> at the end, while
// definitions nobody refers to are dropped. The adapter below works on the
// parsed tree before rendering: references become raw inline HTML, and each
// definition becomes a custom block put back where its first line was.
#include "markdown/md_to_html.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
// The node layout gives a definition's label and a reference's definition;
// the library offers no accessor for either.
#include <cmark-gfm/node.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/markup_escape.h"

namespace zvx {
namespace {

constexpr int kOptions = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES;
constexpr const char* kExtensions[] = {"table", "strikethrough", "tasklist"};

struct ParserFree {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
using ParserPtr = std::unique_ptr<cmark_parser, ParserFree>;
using NodePtr = std::unique_ptr<cmark_node, NodeFree>;

// A footnote definition's label as written after "[^".
std::string definition_label(const cmark_node* def) {
  return std::string(reinterpret_cast<const char*>(def->as.literal.data), static_cast<std::size_t>(def->as.literal.len));
}

// The labels of every line part that may start a footnote definition
// ("[^label]:"), in first-seen order. Over-collecting is harmless: a label
// without a definition stays plain text in the sentinel paragraph.
std::vector<std::string> candidate_labels(std::string_view text) {
  std::vector<std::string> labels;
  std::set<std::string> seen;
  for (std::size_t at = text.find("[^"); at != std::string_view::npos; at = text.find("[^", at + 2)) {
    std::size_t end = at + 2;
    while (end < text.size() && text[end] != ']' && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' &&
           text[end] != '\n' && text[end] != '\0')
      ++end;
    if (end == at + 2 || end + 1 >= text.size() || text[end] != ']' || text[end + 1] != ':') continue;
    std::string label(text.substr(at + 2, end - at - 2));
    if (seen.insert(label).second) labels.push_back(std::move(label));
  }
  return labels;
}

struct Parsed {
  ParserPtr parser;
  NodePtr doc;
};

Parsed parse(std::string_view text) {
  cmark_gfm_core_extensions_ensure_registered();
  Parsed p{ParserPtr(cmark_parser_new(kOptions)), nullptr};
  for (const char* name : kExtensions) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(p.parser.get(), ext);
  }
  cmark_parser_feed(p.parser.get(), text.data(), text.size());
  p.doc.reset(cmark_parser_finish(p.parser.get()));
  return p;
}

int line_count(std::string_view text) {
  int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return text.back() == '\n' ? lines : lines + 1;
}

// The library keeps only the definitions something refers to. So that no
// footnote the user wrote is lost, a text whose candidate labels did not
// all come through is parsed again with one more paragraph at its end that
// refers to the missing ones; that paragraph is taken out again. When the
// text ends in a construct that would swallow it (an open fence, an open
// HTML block), the first parse stands and the library's choice with it.
// Most texts refer to all their footnotes and are parsed once.
Parsed parse_keeping_definitions(std::string_view text) {
  Parsed first = parse(text);
  std::vector<std::string> labels = candidate_labels(text);
  if (labels.empty()) return first;
  std::set<std::string> kept;
  for (cmark_node* c = cmark_node_first_child(first.doc.get()); c; c = cmark_node_next(c)) {
    if (cmark_node_get_type(c) == CMARK_NODE_FOOTNOTE_DEFINITION) kept.insert(definition_label(c));
  }
  std::erase_if(labels, [&](const std::string& l) { return kept.count(l) > 0; });
  if (labels.empty()) return first;

  std::string fed(text);
  if (fed.back() != '\n') fed += '\n';
  fed += '\n';
  const int sentinel_line = line_count(text) + 2;
  for (const std::string& l : labels) fed += "[^" + l + "] ";
  fed += '\n';
  Parsed p = parse(fed);
  cmark_node* last = cmark_node_last_child(p.doc.get());
  while (last && cmark_node_get_type(last) == CMARK_NODE_FOOTNOTE_DEFINITION) last = cmark_node_previous(last);
  bool ok = last && cmark_node_get_type(last) == CMARK_NODE_PARAGRAPH && last->start_line == sentinel_line;
  for (cmark_node* c = ok ? cmark_node_first_child(last) : nullptr; c; c = cmark_node_next(c)) {
    cmark_node_type t = cmark_node_get_type(c);
    if (t != CMARK_NODE_FOOTNOTE_REFERENCE && t != CMARK_NODE_TEXT) ok = false;
  }
  if (!ok) return first;
  // References from the sentinel go with it; nothing else points at them.
  cmark_node_unlink(last);
  cmark_node_free(last);
  return p;
}

void adapt_footnotes(cmark_node* doc) {
  // Referenced definitions sit at the end of the document, numbered in the
  // order of their first reference.
  std::vector<cmark_node*> defs;
  std::unordered_map<const cmark_node*, int> number;
  for (cmark_node* c = cmark_node_first_child(doc); c; c = cmark_node_next(c)) {
    if (cmark_node_get_type(c) != CMARK_NODE_FOOTNOTE_DEFINITION) continue;
    defs.push_back(c);
    number[c] = static_cast<int>(defs.size());
  }
  if (defs.empty()) return;

  std::vector<cmark_node*> refs;
  cmark_iter* it = cmark_iter_new(doc);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(n) == CMARK_NODE_FOOTNOTE_REFERENCE) refs.push_back(n);
  }
  cmark_iter_free(it);
  for (cmark_node* ref : refs) {
    auto found = number.find(ref->parent_footnote_def);
    if (found == number.end()) continue;
    std::string label = escape_markup(definition_label(found->first));
    std::string html = "<sup class=\"footnote-reference\"><a href=\"#" + label + "\">" + std::to_string(found->second) +
                       "</a></sup>";
    cmark_node* raw = cmark_node_new(CMARK_NODE_HTML_INLINE);
    cmark_node_set_literal(raw, html.c_str());
    cmark_node_insert_before(ref, raw);
    cmark_node_unlink(ref);
    cmark_node_free(ref);
  }

  // Each definition becomes a div at its own line: before the first block
  // of the document that starts below it. Blocks are in line order, so
  // one merge pass over both places them all.
  struct Placed {
    int line;
    cmark_node* block;
  };
  std::vector<Placed> placed;
  for (cmark_node* def : defs) {
    const int n = number[def];
    cmark_node* div = cmark_node_new(CMARK_NODE_CUSTOM_BLOCK);
    std::string open = "<div class=\"footnote-definition\" id=\"" + escape_markup(definition_label(def)) +
                       "\"><sup class=\"footnote-definition-label\">" + std::to_string(n) + "</sup>";
    cmark_node_set_on_enter(div, open.c_str());
    cmark_node_set_on_exit(div, "</div>");
    while (cmark_node* child = cmark_node_first_child(def)) {
      cmark_node_unlink(child);
      cmark_node_append_child(div, child);
    }
    placed.push_back({def->start_line, div});
    cmark_node_unlink(def);
    cmark_node_free(def);
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.line < b.line; });
  cmark_node* cursor = cmark_node_first_child(doc);
  for (const Placed& p : placed) {
    while (cursor && cursor->start_line <= p.line) cursor = cmark_node_next(cursor);
    if (cursor) {
      cmark_node_insert_before(cursor, p.block);
    } else {
      cmark_node_append_child(doc, p.block);
    }
  }
}

}  // namespace

std::string md_to_html(std::string_view text) {
  if (text.empty()) return "";
  Parsed p = parse_keeping_definitions(text);
  adapt_footnotes(p.doc.get());
  char* html = cmark_render_html(p.doc.get(), kOptions, cmark_parser_get_syntax_extensions(p.parser.get()));
  std::string out(html ? html : "");
  std::free(html);
  return out;
}

}  // namespace zvx
