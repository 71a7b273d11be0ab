// Text encodings of the table's CSV (ZVX.tableSjis): decoding file bytes
// as UTF-8 with a Shift_JIS fallback, and encoding text as UTF-8, UTF-8
// with a byte-order mark, or Shift_JIS.
//
// The Shift_JIS encoder carries no code table of its own: it is derived
// once from the web view's Shift_JIS decoder, so that what we write is
// exactly what the same engine reads back.
//
// Invariants:
// - Bytes are tried in ascending order and the first code met for a
//   character wins (for the duplicated IBM extension kanji, the NEC-selected
//   codes in rows 0xED and 0xEE win over rows 0xFA..0xFC).
// - Bytes 0x80 and 0xA0 and lead bytes 0xA0 and 0xFD..0xFF are never written.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var QUESTION = 0x3F;
  var BOM = [0xEF, 0xBB, 0xBF];
  var table = null;  // Map: code point -> [byte] or [lead, trail]; built on first use

  function enter(map, text, bytes) {
    if (text.length !== 1 || text === '\uFFFD') return;
    var cp = text.charCodeAt(0);
    if (!map.has(cp)) map.set(cp, bytes);
  }

  /** The encoder table, built from the engine's decoder on first use. */
  function encoderTable() {
    if (table) return table;
    var dec = new TextDecoder('shift_jis');
    var map = new Map();
    var one = new Uint8Array(1), two = new Uint8Array(2);
    var b;
    for (b = 0x00; b <= 0xDF; b++) {
      if (b > 0x7F && b < 0xA1) continue;
      one[0] = b;
      enter(map, dec.decode(one), [b]);
    }
    for (var lead = 0x81; lead <= 0xFC; lead++) {
      if (lead > 0x9F && lead < 0xE0) continue;
      for (var trail = 0x40; trail <= 0xFC; trail++) {
        if (trail === 0x7F) continue;
        two[0] = lead;
        two[1] = trail;
        enter(map, dec.decode(two), [lead, trail]);
      }
    }
    table = map;
    return table;
  }

  /**
   * Encodes text for a file.
   * @param {string} text
   * @param {'utf8'|'utf8bom'|'sjis'} enc
   * @returns {{bytes: Uint8Array, lost: number}}  lost: characters written as "?"
   */
  function encode(text, enc) {
    var s = String(text);
    if (enc !== 'sjis') {
      var utf8 = new TextEncoder().encode(s);
      if (enc !== 'utf8bom') return { bytes: utf8, lost: 0 };
      var withBom = new Uint8Array(utf8.length + 3);
      withBom.set(BOM, 0);
      withBom.set(utf8, 3);
      return { bytes: withBom, lost: 0 };
    }
    var map = encoderTable();
    var out = new Uint8Array(s.length * 2);
    var n = 0, lost = 0;
    for (var i = 0; i < s.length; i++) {
      var cp = s.codePointAt(i);
      if (cp > 0xFFFF) i++;  // a character outside the BMP is one character
      var hit = cp <= 0xFFFF ? map.get(cp) : undefined;
      if (!hit) { out[n++] = QUESTION; lost++; continue; }
      out[n++] = hit[0];
      if (hit.length > 1) out[n++] = hit[1];
    }
    return { bytes: out.slice(0, n), lost: lost };
  }

  /**
   * File bytes as text: UTF-8, or Shift_JIS when the UTF-8 reading is empty
   * or holds a replacement character and the Shift_JIS reading is not empty.
   * @param {Uint8Array} bytes
   */
  function decode(bytes) {
    var text = new TextDecoder('utf-8').decode(bytes);
    if (text && text.indexOf('\uFFFD') < 0) return text;
    var sjis = new TextDecoder('shift_jis').decode(bytes);
    return sjis || text;
  }

  /** The bytes of a data URL's Base64 payload (everything after the first comma). */
  function dataUrlBytes(url) {
    var s = String(url || '');
    var bin = atob(s.slice(s.indexOf(',') + 1));
    var out = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }

  ZVX.tableSjis = { encode: encode, decode: decode, encoderTable: encoderTable, dataUrlBytes: dataUrlBytes };
})();
