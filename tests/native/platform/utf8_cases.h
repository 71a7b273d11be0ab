// Texts of the page and their UTF-8, for the two ways a long text leaves the
// page's process (a sealed memory file, a stream to the window): both turn
// UTF-16 into UTF-8 in steps of 2^18 units and must give the same bytes
// whatever the pieces and wherever a step ends.
#pragma once
#include <string>
#include <vector>

namespace zvx::webext {

struct Utf8Case {
  const char* name;
  std::vector<std::u16string> pieces;
  std::string utf8;
};

inline std::vector<Utf8Case> utf8_cases() {
  const std::u16string long_ascii((1 << 18) - 1, u'A');
  const std::string long_ascii_utf8((1 << 18) - 1, 'A');
  return {
      {"empty", {}, ""},
      {"empty pieces", {u"", u""}, ""},
      {"ASCII", {u"<p>abc</p>"}, "<p>abc</p>"},
      {"Japanese (three bytes a unit)", {u"<p>", u"日本語", u"</p>"}, "<p>日本語</p>"},
      {"a pair across a step's end", {long_ascii + u"\U0001F600" + u"B"}, long_ascii_utf8 + "\U0001F600B"},
      {"a lone surrogate", {u"a", std::u16string(1, char16_t(0xD800)), u"b"}, "a\uFFFDb"},
      {"many steps", {std::u16string(3 << 20, u'x')}, std::string(3 << 20, 'x')},
  };
}

}  // namespace zvx::webext
