#!/usr/bin/env python3
"""Writes the long documents the long-document benchmark opens:

  para100k.html  100,000 paragraphs (about 9.6 MB)
  para20k.html   20,000 paragraphs (about 1.9 MB)
  para1mb.html   10,500 paragraphs (about 1 MB), the document of the 1 MB save
  rows50k.html   one table of 50,000 rows of four cells (about 6.5 MB)

  bench/longdocs/make_docs.py OUT_DIR
"""
import os
import sys

HEAD = ('<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8"><title>%s</title></head>'
        '<body class="tc-slate td-comfort"><div class="page"><div class="page-body">\n')
TAIL = '</div></div></body></html>\n'


def paragraphs(n):
    return "".join("<p>段落 %d の本文です。長い文書を開いて編集できるかを確かめる文です。</p>\n" % i
                   for i in range(1, n + 1))


def rows(n):
    out = ['<table class="table"><tbody>\n',
           '<tr><th>番号</th><th>品名</th><th>数量</th><th>備考</th></tr>\n']
    for i in range(1, n + 1):
        out.append('<tr><td>%d</td><td>品名の例 %d 番</td><td>%d</td><td>備考の欄の文字列です</td></tr>\n'
                   % (i, i, (i * 37) % 1000))
    out.append('</tbody></table>\n')
    return "".join(out)


def write(path, title, body):
    with open(path, "w", encoding="utf-8") as f:
        f.write(HEAD % title + body + TAIL)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "para100k.html"), "段落10万", paragraphs(100000))
    write(os.path.join(out, "para20k.html"), "段落2万", paragraphs(20000))
    write(os.path.join(out, "para1mb.html"), "段落1MB", paragraphs(10500))
    write(os.path.join(out, "rows50k.html"), "表5万行", rows(50000))


if __name__ == "__main__":
    main()
