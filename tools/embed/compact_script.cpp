/*
 * Shrinks a script by dropping comments, indentation and trailing blanks while copying strings,
 * templates and regular expressions byte for byte. It makes a single pass: step() looks at the
 * next character and hands over to the reader for that kind of token, which moves i_ on and
 * appends to out_. Tokens also record whether a following slash would divide or open a regular
 * expression. Line breaks are kept, even those inside removed comments, so line numbers stay the
 * same in the output.
 */
#include "compact_script.h"

#include <stdexcept>
#include <string_view>
#include <vector>

namespace zvx::embed {
namespace {

// Bytes from 0x80 up count as name characters, so a name holding multi-byte UTF-8 stays one word.
bool is_name_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Keywords after which an expression, and so a regular expression, may begin.
bool takes_expression(std::string_view word) {
  static constexpr std::string_view kWords[] = {"return", "typeof", "instanceof", "in",   "of",    "new",  "delete",
                                                "void",   "throw",  "case",       "do",   "else",  "yield", "await"};
  for (auto w : kWords)
    if (word == w) return true;
  return false;
}

class Compactor {
 public:
  // s_ only refers to the text, which must outlive this object. The output never grows longer than
  // the input, so one reservation is enough.
  explicit Compactor(const std::string& text) : s_(text) { out_.reserve(text.size()); }

  std::string run() {
    skip_indent();
    while (i_ < s_.size()) step();
    if (!substitutions_.empty()) fail("a template's ${ never closes");
    while (!out_.empty() && is_blank(out_.back())) out_.pop_back();
    return std::move(out_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("line " + std::to_string(line_) + ": " + what);
  }

  // Past the end this gives NUL, so look-ahead needs no bounds check; the loops also compare their
  // index with the size, which tells the end from a real NUL.
  char at(size_t k) const { return k < s_.size() ? s_[k] : '\0'; }

  void newline() {
    while (!out_.empty() && is_blank(out_.back())) out_.pop_back();  // code's trailing spaces
    out_ += '\n';
    ++line_;
    ++i_;
    skip_indent();
  }

  void skip_indent() {
    while (i_ < s_.size() && is_blank(s_[i_])) ++i_;
  }

  // One token, comment or run of spaces of code.
  void step() {
    const char c = s_[i_];
    if (c == '\n') return newline();
    if (is_blank(c)) {
      size_t j = i_;
      while (j < s_.size() && is_blank(s_[j])) ++j;
      out_.append(s_, i_, j - i_);
      i_ = j;
      return;
    }
    if (c == '/' && at(i_ + 1) == '/') {
      while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      return;
    }
    if (c == '/' && at(i_ + 1) == '*') return block_comment();
    if (c == '\'' || c == '"') return quoted(c);
    if (c == '`') {
      out_ += '`';
      ++i_;
      return template_text();
    }
    if (c == '/') {
      if (regex_ok_) return regex();
      out_ += '/';
      ++i_;
      regex_ok_ = true;
      return;
    }
    if (is_name_char(static_cast<unsigned char>(c))) {
      size_t j = i_;
      while (j < s_.size() && is_name_char(static_cast<unsigned char>(s_[j]))) ++j;
      std::string_view word(s_.data() + i_, j - i_);
      out_.append(word);
      // A name or number ends an operand, so a slash after it divides. After return it opens a
      // regular expression, but in a.return / 2 the word is a property and the slash divides.
      regex_ok_ = !after_dot_ && takes_expression(word);
      after_dot_ = false;
      i_ = j;
      return;
    }
    punctuator(c);
  }

  void punctuator(char c) {
    after_dot_ = c == '.';
    if ((c == '+' || c == '-') && at(i_ + 1) == c) {  // ++ and -- end an operand (x++ / 2)
      out_.append(2, c);
      i_ += 2;
      regex_ok_ = false;
      return;
    }
    out_ += c;
    ++i_;
    if (c == '{' && !substitutions_.empty()) ++substitutions_.back();
    if (c == '}' && !substitutions_.empty()) {
      // In ${ {b:1} } the entry goes 0, 1, 0; the second closing brace finds 0 and resumes the
      // template's text.
      if (substitutions_.back() == 0) {  // the end of a template's ${ … }
        substitutions_.pop_back();
        return template_text();
      }
      --substitutions_.back();
    }
    regex_ok_ = c != ')' && c != ']';
  }

  void block_comment() {
    const size_t end = s_.find("*/", i_ + 2);
    if (end == std::string::npos) fail("a comment never ends");
    size_t breaks = 0;
    for (size_t k = i_ + 2; k < end; ++k) breaks += s_[k] == '\n';
    i_ = end + 2;
    if (breaks == 0) {
      out_ += ' ';
      return;
    }
    while (!out_.empty() && is_blank(out_.back())) out_.pop_back();
    // JavaScript treats a comment containing a line break as a line end, which can finish a
    // statement without a semicolon, so the breaks must survive.
    out_.append(breaks, '\n');
    line_ += breaks;
    skip_indent();
  }

  void quoted(char quote) {
    size_t j = i_ + 1;
    for (;;) {
      const char d = at(j);
      if (j >= s_.size() || d == '\n') fail("a string never ends");
      if (d == '\\') {
        if (at(j + 1) == '\n') ++line_;  // a line continuation
        // Skipping the escaped character keeps an escaped quote from ending the string. A
        // backslash at the very end takes j past the size, and the next turn fails.
        j += 2;
        continue;
      }
      ++j;
      if (d == quote) break;
    }
    out_.append(s_, i_, j - i_);
    i_ = j;
    regex_ok_ = false;
    after_dot_ = false;
  }

  // A template's text, from just after its backtick or a substitution's
  // closing brace, up to its end or its next substitution.
  void template_text() {
    for (;;) {
      if (i_ >= s_.size()) fail("a template never ends");
      const char d = s_[i_];
      if (d == '\\') {
        if (at(i_ + 1) == '\n') ++line_;
        out_.append(s_, i_, 2);
        i_ += 2;
        continue;
      }
      if (d == '`') {
        out_ += '`';
        ++i_;
        regex_ok_ = false;
        after_dot_ = false;
        return;
      }
      if (d == '$' && at(i_ + 1) == '{') {
        out_ += "${";
        i_ += 2;
        // A stack is needed because a substitution may hold another template with substitutions of
        // its own.
        substitutions_.push_back(0);
        regex_ok_ = true;
        after_dot_ = false;
        return;
      }
      if (d == '\n') ++line_;
      out_ += d;
      ++i_;
    }
  }

  void regex() {
    size_t j = i_ + 1;
    bool in_class = false;
    for (;;) {
      const char d = at(j);
      if (j >= s_.size() || d == '\n') fail("a regular expression never ends");
      if (d == '\\') {
        j += 2;
        continue;
      }
      ++j;
      // Inside a class a slash is literal, so /[/]/ ends at its third slash.
      if (in_class) {
        if (d == ']') in_class = false;
      } else if (d == '[') {
        in_class = true;
      } else if (d == '/') {
        break;
      }
    }
    while (j < s_.size() && is_name_char(static_cast<unsigned char>(s_[j]))) ++j;  // flags
    out_.append(s_, i_, j - i_);
    i_ = j;
    regex_ok_ = false;
    after_dot_ = false;
  }

  const std::string& s_;
  std::string out_;
  size_t i_ = 0;
  size_t line_ = 1;
  bool regex_ok_ = true;    // a slash here starts a regular expression
  bool after_dot_ = false;  // the last token was "." (a name after it is a property)
  // One entry per open template substitution: the braces opened inside it.
  std::vector<int> substitutions_;
};

}  // namespace

std::string compact_script(const std::string& text) { return Compactor(text).run(); }

}  // namespace zvx::embed
