// A whole chat answer pasted into the AI import: the sentences of the chat
// service around the document, the fences of its code block, the theme
// comment somewhere inside. ZVX.chatAnswer finds what of such a text is
// the document (the one fenced HTML block) and what in the parsed markup
// is not (text standing outside every element).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /**
   * The fenced code blocks of a pasted chat answer and the lines outside
   * them. A fence is a line of three or more backticks or tildes (with an
   * info string such as "html"); it closes at a line of the same character,
   * at least as long; a fence left open runs to the end of the text, as a
   * cut-off answer has it.
   */
  function fencedBlocks(text) {
    var lines = String(text || '').replace(/\r\n?/g, '\n').split('\n');
    var blocks = [], outside = [], cur = null;
    lines.forEach(function (line) {
      if (!cur) {
        var m = /^ {0,3}(`{3,}|~{3,})[ \t]*([^\s`]*)/.exec(line);
        if (m && !(m[1].charAt(0) === '`' && line.slice(line.indexOf(m[1]) + m[1].length).indexOf('`') >= 0)) {
          cur = { fence: m[1], info: m[2].toLowerCase(), lines: [] };
        } else {
          outside.push(line);
        }
        return;
      }
      var close = /^ {0,3}(`{3,}|~{3,})[ \t]*$/.exec(line);
      if (close && close[1].charAt(0) === cur.fence.charAt(0) && close[1].length >= cur.fence.length) {
        blocks.push(cur);
        cur = null;
      } else {
        cur.lines.push(line);
      }
    });
    if (cur) blocks.push(cur);
    return { blocks: blocks, outside: outside };
  }

  /**
   * What of the pasted text is the document: the one fenced HTML block of
   * a whole chat answer, else the text itself. {html, fenced, chatLines:
   * the non-blank lines outside the block, htmlBlocks: fenced HTML blocks}
   */
  function documentOf(text) {
    var f = fencedBlocks(text);
    var html = f.blocks.filter(function (b) {
      return b.info === 'html' || b.info === 'htm' || (b.info === '' && /^\s*</.test(b.lines.join('\n')));
    });
    if (html.length !== 1) return { html: String(text || ''), fenced: false, chatLines: 0, htmlBlocks: html.length };
    var chat = f.outside.filter(function (l) { return /\S/.test(l); }).length;
    f.blocks.forEach(function (b) { if (b !== html[0]) chat += b.lines.length + 2; });
    return { html: html[0].lines.join('\n'), fenced: true, chatLines: chat, htmlBlocks: 1 };
  }

  /** The non-blank text that stands outside every element of the parsed body (sentences, fence lines). */
  function strayText(body) {
    var out = [];
    (function walk(parent) {
      Array.prototype.forEach.call(parent.childNodes, function (n) {
        if (n.nodeType === 1 && (n.classList.contains('page') || n.classList.contains('page-body'))) { walk(n); return; }
        if (n.nodeType === 3 && /\S/.test(n.nodeValue)) out.push(n.nodeValue.replace(/\s+/g, ' ').trim());
      });
    })(body);
    return out;
  }

  ZVX.chatAnswer = { fencedBlocks: fencedBlocks, documentOf: documentOf, strayText: strayText };
})();
