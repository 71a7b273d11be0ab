// The Markdown corpus of the benchmarks. A document of the kinds users import: headings, prose with inline marks,
// lists, task lists, tables, code, quotes and footnotes, about 1 MB.
export function corpus(bytes, footnotes) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const s = [
      `## 第${i}章 Section ${i}`,
      `Some *emphasis*, **strong** text, \`code ${i}\`, a [link](https://example.com/${i} "t"), ~~old~~ and a note${footnotes ? `[^n${i}]` : ''}.`,
      `日本語の段落です。改行を含む\nテキストが続きます <span>inline ${i}</span> & more.`,
      `- item one\n- item two\n  - nested ${i}\n- [x] done\n- [ ] open`,
      `1. first\n2. second\n3. third`,
      `| col a | col b | col c |\n|:---|:---:|---:|\n| ${i} | b | c |\n| d | e | f |`,
      '```js\nfunction f' + i + '(a, b) {\n  return a < b ? a : b;\n}\n```',
      `> quoted ${i}\n> continues`,
      footnotes ? `[^n${i}]: The footnote ${i} text.` : 'A closing paragraph.',
      '---',
    ].join('\n\n') + '\n\n';
    parts.push(s);
    size += Buffer.byteLength(s);
  }
  return parts.join('');
}
