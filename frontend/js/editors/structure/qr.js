// QR code encoder: text → QrSymbol → static SVG, the system's own code.
//
// One segment per symbol (numeric, alphanumeric or byte over UTF-8; no ECI,
// Kanji, structured append or Micro QR), the smallest version 1..40 that
// holds it at the chosen error-correction level, and the mask picked by the
// four penalty rules of ISO/IEC 18004 (= JIS X 0510).
//
// Invariants:
// - Pure: results depend only on the arguments; nothing here touches a
//   document or a window, so the same file runs in node for the tests.
// - Only the two per-level tables below are stored (EC codewords per block,
//   number of blocks); capacities, alignment centres and the Reed-Solomon
//   tables are computed.
// - Loaded before the part registry, which bakes the QR part's sample with
//   ZVX.qr (index.html keeps that order).
(function (root) {
  'use strict';
  var ZVX = (root.ZVX = root.ZVX || {});

  var LEVELS = ['L', 'M', 'Q', 'H'];
  /** Format-information bits of each level (ORDER LEVELS). */
  var LEVEL_BITS = { L: 1, M: 0, Q: 3, H: 2 };

  // ORDER LEVELS: rows L, M, Q, H; column v is version v (column 0 unused).
  var EC_PER_BLOCK = [
    [0, 7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28, 28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30],
    [0, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26, 26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28],
    [0, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30, 28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30],
    [0, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28, 30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30]
  ];
  var BLOCKS = [
    [0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8, 8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25],
    [0, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16, 17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49],
    [0, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20, 23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68],
    [0, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25, 25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81]
  ];

  var ALNUM = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:';
  var MODES = {
    numeric: { indicator: 1, countBits: [10, 12, 14] },
    alnum: { indicator: 2, countBits: [9, 11, 13] },
    byte: { indicator: 4, countBits: [8, 16, 16] }
  };
  var MAX_MARGIN = 16;
  var DEFAULT_MARGIN = 4;

  // ==== Capacities =======================================================

  /** Codewords of a version (data + error correction): 26 for v1, 3706 for v40. */
  function totalCodewords(v) {
    var n = (16 * v + 128) * v + 64;
    if (v >= 2) {
      var a = Math.floor(v / 7) + 2;
      n -= (25 * a - 10) * a - 55;
      if (v >= 7) n -= 36;
    }
    return Math.floor(n / 8);
  }

  function levelIndex(level) { return LEVELS.indexOf(level); }

  /** Data codewords of a version at a level. */
  function dataCodewords(v, level) {
    var li = levelIndex(level);
    return totalCodewords(v) - EC_PER_BLOCK[li][v] * BLOCKS[li][v];
  }

  /** Alignment-pattern centres of a version, ascending (none for version 1). */
  function alignPositions(v) {
    if (v === 1) return [];
    var count = Math.floor(v / 7) + 2;
    var step = v === 32 ? 26 : Math.ceil((4 * v + 4) / (2 * count - 2)) * 2;
    var out = [6];
    for (var pos = 4 * v + 10; out.length < count; pos -= step) out.splice(1, 0, pos);
    return out;
  }

  // ==== Bit stream =======================================================

  var encoder = typeof TextEncoder === 'function' ? new TextEncoder() : null;
  function utf8(text) {
    if (encoder) return encoder.encode(text);
    return Array.from(unescape(encodeURIComponent(text)), function (c) { return c.charCodeAt(0); });
  }

  /** Alphanumeric value of each character code below 128, -1 for the others. */
  var ALNUM_VALUE = new Int8Array(128).fill(-1);
  for (var ai = 0; ai < ALNUM.length; ai++) ALNUM_VALUE[ALNUM.charCodeAt(ai)] = ai;

  function modeOf(text) {
    var numeric = true;
    for (var i = 0; i < text.length; i++) {
      var ch = text.charCodeAt(i);
      if (ch >= 48 && ch <= 57) continue;
      if (ch >= 128 || ALNUM_VALUE[ch] < 0) return 'byte';
      numeric = false;
    }
    return numeric ? 'numeric' : 'alnum';
  }

  var NUMERIC_TAIL_BITS = [0, 4, 7];

  /**
   * The text's one segment: {mode, count, bits (body length in bits),
   * data}. The data is the text itself, also in byte mode when every
   * character is ASCII (its codes are its UTF-8 bytes), else the UTF-8
   * bytes. The body is written straight into the codewords by writeBody.
   */
  function segmentOf(text) {
    var mode = modeOf(text);
    var n = text.length, bits, data = text;
    if (mode === 'numeric') bits = 10 * Math.floor(n / 3) + NUMERIC_TAIL_BITS[n % 3];
    else if (mode === 'alnum') bits = 11 * (n >> 1) + 6 * (n & 1);
    else {
      for (var i = 0; i < n; i++) if (text.charCodeAt(i) >= 128) break;
      if (i < n) { data = utf8(text); n = data.length; }
      bits = 8 * n;
    }
    return { mode: mode, count: n, bits: bits, data: data };
  }

  /**
   * Writes bits most significant first into bytes (zeroed beforehand);
   * `at` is the next bit position. Values are at most 16 bits wide.
   */
  function BitWriter(bytes) { this.bytes = bytes; this.at = 0; }
  BitWriter.prototype.put = function (value, len) {
    var at = this.at, bytes = this.bytes;
    // The value lands in at most three bytes: spread it from a 24-bit window.
    var shift = 24 - (at & 7) - len;
    var w = value << shift;
    var b = at >> 3;
    bytes[b] |= w >>> 16;
    if (shift < 16) bytes[b + 1] |= (w >>> 8) & 0xFF;
    if (shift < 8) bytes[b + 2] |= w & 0xFF;
    this.at = at + len;
  };

  function writeBody(bw, seg) {
    var data = seg.data, n = seg.count, i;
    if (seg.mode === 'numeric') {
      for (i = 0; i + 3 <= n; i += 3) {
        bw.put((data.charCodeAt(i) - 48) * 100 + (data.charCodeAt(i + 1) - 48) * 10 + data.charCodeAt(i + 2) - 48, 10);
      }
      if (n - i === 2) bw.put((data.charCodeAt(i) - 48) * 10 + data.charCodeAt(i + 1) - 48, 7);
      else if (n - i === 1) bw.put(data.charCodeAt(i) - 48, 4);
    } else if (seg.mode === 'alnum') {
      for (i = 0; i + 1 < n; i += 2) bw.put(ALNUM_VALUE[data.charCodeAt(i)] * 45 + ALNUM_VALUE[data.charCodeAt(i + 1)], 11);
      if (n & 1) bw.put(ALNUM_VALUE[data.charCodeAt(n - 1)], 6);
    } else {
      if (typeof data === 'string') for (i = 0; i < n; i++) bw.put(data.charCodeAt(i), 8);
      else for (i = 0; i < n; i++) bw.put(data[i], 8);
    }
  }

  function countBitsOf(mode, v) { return MODES[mode].countBits[v <= 9 ? 0 : v <= 26 ? 1 : 2]; }

  /** The first version in [minV, maxV] holding the segment at the level, or 0. */
  function fitVersion(seg, level, minV, maxV) {
    for (var v = minV; v <= maxV; v++) {
      var need = 4 + countBitsOf(seg.mode, v) + seg.bits;
      // A count the field cannot hold never fits (byte counts of versions 1-9).
      if (seg.count >= Math.pow(2, countBitsOf(seg.mode, v))) continue;
      if (need <= 8 * dataCodewords(v, level)) return v;
    }
    return 0;
  }

  /**
   * The data codewords into `out` (at least dataCodewords(v, level) long):
   * mode, count, body, terminator, byte padding, pad bytes. Returns their count.
   */
  function writeDataCodewords(out, seg, v, level) {
    var cap = dataCodewords(v, level);
    out.fill(0, 0, cap);
    var bw = new BitWriter(out);
    bw.put(MODES[seg.mode].indicator, 4);
    bw.put(seg.count, countBitsOf(seg.mode, v));
    writeBody(bw, seg);
    // The terminator (up to four 0 bits) and the padding to a byte boundary
    // are the zeros already there.
    var used = (Math.min(8 * cap, bw.at + 4) + 7) >> 3;
    for (var pad = 0xEC; used < cap; pad ^= 0xEC ^ 0x11) out[used++] = pad;
    return cap;
  }

  function dataCodewordsOf(seg, v, level) {
    var out = new Uint8Array(dataCodewords(v, level));
    writeDataCodewords(out, seg, v, level);
    return Array.from(out);
  }

  // ==== Reed-Solomon over GF(256), primitive polynomial 0x11D ============

  var EXP = new Uint8Array(510);
  var LOG = new Uint8Array(256);
  (function () {
    var x = 1;
    for (var i = 0; i < 255; i++) {
      EXP[i] = x;
      LOG[x] = i;
      x <<= 1;
      if (x & 0x100) x ^= 0x11D;
    }
    // Doubled, so that LOG[a] + LOG[b] indexes without a modulo.
    for (var j = 255; j < 510; j++) EXP[j] = EXP[j - 255];
  })();

  function gfMul(a, b) { return a && b ? EXP[LOG[a] + LOG[b]] : 0; }

  /** ∏(x − α^i), i = 0..k−1: k + 1 coefficients, highest power first. */
  function rsGenerator(k) {
    var poly = [1];   // lowest power first while it is built
    for (var i = 0; i < k; i++) {
      var next = new Array(poly.length + 1).fill(0);
      for (var j = 0; j < poly.length; j++) {
        next[j + 1] ^= poly[j];              // × x
        next[j] ^= gfMul(poly[j], EXP[i]);   // × α^i (minus is plus in GF(2^8))
      }
      poly = next;
    }
    return poly.reverse();
  }

  /** A generator as the logarithms of its coefficients (−1 for a zero), highest power first. */
  function logsOf(gen) {
    var out = new Int16Array(gen.length);
    for (var g = 0; g < gen.length; g++) out[g] = gen[g] ? LOG[gen[g]] : -1;
    return out;
  }

  /**
   * Divides buf[0..len) · x^k by the generator in place: afterwards
   * buf[len..len + k) holds the remainder, highest power first (those k
   * entries must be 0 on entry). Shifting is an index step, not a move.
   */
  function rsDivide(buf, len, k, logGen) {
    for (var i = 0; i < len; i++) {
      var factor = buf[i];
      if (!factor) continue;
      var lf = LOG[factor];
      for (var j = 1; j <= k; j++) {
        var lg = logGen[j];
        if (lg >= 0) buf[i + j] ^= EXP[lg + lf];
      }
    }
  }

  /** The k error-correction codewords of a block: data · x^k mod generator. */
  function rsRemainder(data, k, gen) {
    var buf = new Uint8Array(data.length + k);
    buf.set(data);
    rsDivide(buf, data.length, k, logsOf(gen || rsGenerator(k)));
    return Array.from(buf.subarray(data.length));
  }

  /** Generator polynomials by degree, as logsOf gives them, made when first needed. */
  var LOG_GENERATORS = [];

  /**
   * Blocks, their error correction, and the interleaved final sequence:
   * data[0..dataLen) in, totalCodewords(v) codewords into `out`. `work`
   * holds one block and its remainder (at least the longest block + k).
   */
  function interleaveInto(data, dataLen, v, level, out, work) {
    var li = levelIndex(level);
    var nBlocks = BLOCKS[li][v];
    var k = EC_PER_BLOCK[li][v];
    var shortLen = Math.floor(dataLen / nBlocks);
    var longFrom = nBlocks - dataLen % nBlocks;   // short blocks come first
    var logGen = LOG_GENERATORS[k] || (LOG_GENERATORS[k] = logsOf(rsGenerator(k)));
    for (var b = 0, at = 0; b < nBlocks; b++) {
      var len = shortLen + (b >= longFrom ? 1 : 0);
      // Data column by column: the i-th codeword of block b is the b-th of
      // column i; only long blocks reach the last column.
      for (var i = 0; i < shortLen; i++) out[i * nBlocks + b] = data[at + i];
      if (len > shortLen) out[shortLen * nBlocks + b - longFrom] = data[at + shortLen];
      work.set(data.subarray(at, at + len));
      work.fill(0, len, len + k);
      rsDivide(work, len, k, logGen);
      for (var e = 0; e < k; e++) out[dataLen + e * nBlocks + b] = work[len + e];
      at += len;
    }
    return out;
  }

  /** interleaveInto over an array of data codewords, for verification. */
  function interleave(data, v, level) {
    var d = Uint8Array.from(data);
    var out = new Uint8Array(totalCodewords(v));
    interleaveInto(d, d.length, v, level, out, new Uint8Array(d.length + 31));
    return Array.from(out);
  }

  // ==== Matrix ===========================================================

  /**
   * A matrix of size² modules with a parallel "function module" map: how a
   * version's layout is drawn, once, before it is turned into bit lines.
   */
  function Matrix(size) {
    this.size = size;
    this.dark = new Uint8Array(size * size);
    this.fn = new Uint8Array(size * size);
  }
  Matrix.prototype.setFn = function (row, col, dark) {
    var i = row * this.size + col;
    this.dark[i] = dark ? 1 : 0;
    this.fn[i] = 1;
  };

  /** The remainder of value·2^degree(poly) divided by poly, in GF(2) (BCH). */
  function bchRemainder(value, poly) {
    var deg = 31 - Math.clz32(poly);
    var r = value << deg;
    for (var bit = 31 - Math.clz32(r); bit >= deg; bit--) if ((r >>> bit) & 1) r ^= poly << (bit - deg);
    return r;
  }

  function drawFunctionPatterns(m, v) {
    var size = m.size;
    var r, c;
    // Finder patterns with their separators, clipped to the symbol.
    [[3, 3], [3, size - 4], [size - 4, 3]].forEach(function (centre) {
      for (var dr = -4; dr <= 4; dr++) {
        for (var dc = -4; dc <= 4; dc++) {
          r = centre[0] + dr; c = centre[1] + dc;
          if (r < 0 || c < 0 || r >= size || c >= size) continue;
          var d = Math.max(Math.abs(dr), Math.abs(dc));
          m.setFn(r, c, d !== 2 && d !== 4);
        }
      }
    });
    // Timing patterns between the finders only.
    for (var i = 8; i <= size - 9; i++) {
      m.setFn(6, i, i % 2 === 0);
      m.setFn(i, 6, i % 2 === 0);
    }
    // Alignment patterns, except where they would sit on a finder.
    var pos = alignPositions(v);
    var last = pos.length - 1;
    for (var a = 0; a < pos.length; a++) {
      for (var b = 0; b < pos.length; b++) {
        if ((a === 0 && b === 0) || (a === 0 && b === last) || (a === last && b === 0)) continue;
        for (var ar = -2; ar <= 2; ar++) {
          for (var ac = -2; ac <= 2; ac++) m.setFn(pos[a] + ar, pos[b] + ac, Math.max(Math.abs(ar), Math.abs(ac)) !== 1);
        }
      }
    }
    // Format areas reserved (written per mask later), and the dark module.
    for (var f = 0; f <= 8; f++) {
      if (f !== 6) { m.setFn(8, f, false); m.setFn(f, 8, false); }
    }
    for (var g = 0; g < 8; g++) { m.setFn(8, size - 1 - g, false); m.setFn(size - 1 - g, 8, false); }
    m.setFn(size - 8, 8, true);
    // Version information from version 7 on.
    if (v >= 7) {
      var bits = (v << 12) | bchRemainder(v, 0x1F25);
      for (var bi = 0; bi < 18; bi++) {
        var dark = (bits >>> bi) & 1;
        var x = size - 11 + (bi % 3), y = Math.floor(bi / 3);
        m.setFn(y, x, dark);
        m.setFn(x, y, dark);
      }
    }
  }

  /** The 15 format bits of a level and mask, BCH-coded and masked. */
  function formatBits(level, mask) {
    var data = (LEVEL_BITS[level] << 3) | mask;
    return ((data << 10) | bchRemainder(data, 0x537)) ^ 0x5412;
  }

  /**
   * Where the format bits go: 30 [row, col] pairs, the first copy's bits 0-14
   * around the top-left finder, then the second copy's bits 0-14 along row 8
   * at the right and column 8 at the bottom.
   */
  function formatSlots(size) {
    var out = [], i;
    for (i = 0; i <= 5; i++) out.push([i, 8]);
    out.push([7, 8], [8, 8], [8, 7]);
    for (i = 9; i < 15; i++) out.push([8, 14 - i]);
    for (i = 0; i < 8; i++) out.push([8, size - 1 - i]);
    for (i = 8; i < 15; i++) out.push([size - 15 + i, 8]);
    return out;
  }

  /** The free modules in codeword order: two-wide strips, right to left, zig-zag. */
  function codewordOrder(m) {
    var size = m.size;
    var order = [];
    for (var right = size - 1; right >= 1; right -= 2) {
      if (right === 6) right = 5;
      var upward = ((right + 1) & 2) === 0;
      for (var vert = 0; vert < size; vert++) {
        var row = upward ? size - 1 - vert : vert;
        for (var j = 0; j < 2; j++) {
          var idx = row * size + right - j;
          if (!m.fn[idx]) order.push(idx);
        }
      }
    }
    return Int32Array.from(order);
  }

  var MASKS = [
    function (i, j) { return (i + j) % 2 === 0; },
    function (i) { return i % 2 === 0; },
    function (i, j) { return j % 3 === 0; },
    function (i, j) { return (i + j) % 3 === 0; },
    function (i, j) { return (Math.floor(i / 2) + Math.floor(j / 3)) % 2 === 0; },
    function (i, j) { return (i * j) % 2 + (i * j) % 3 === 0; },
    function (i, j) { return ((i * j) % 2 + (i * j) % 3) % 2 === 0; },
    function (i, j) { return ((i + j) % 2 + (i * j) % 3) % 2 === 0; }
  ];

  /** Where a mask flips modules of a version's matrix: 1 on the free modules it inverts. */
  function maskPattern(m, mask) {
    var cond = MASKS[mask], size = m.size, fn = m.fn;
    var pat = new Uint8Array(size * size);
    for (var i = 0; i < size; i++) {
      for (var j = 0, idx = i * size; j < size; j++, idx++) {
        if (!fn[idx] && cond(i, j)) pat[idx] = 1;
      }
    }
    return pat;
  }

  // A matrix in the encoder is kept as bit lines: each row as W 32-bit
  // words (module c of row r is bit c & 31 of word r·W + (c >> 5)), and the
  // same modules once more as columns (module r of column c in word
  // c·W + (r >> 5)). A mask is then an XOR of words, and the penalty rules
  // run over 32 modules at a time. Bits past the end of a line stay 0.

  /** Bit lines of a size² module matrix: rows then columns, W words per line. */
  function BitMatrix(size) {
    this.size = size;
    this.W = (size + 31) >> 5;
    this.rows = new Int32Array(size * this.W);
    this.cols = new Int32Array(size * this.W);
  }
  BitMatrix.prototype.setDark = function (r, c) {
    this.rows[r * this.W + (c >> 5)] |= 1 << (c & 31);
    this.cols[c * this.W + (r >> 5)] |= 1 << (r & 31);
  };
  BitMatrix.prototype.fromModules = function (dark) {
    var size = this.size;
    for (var r = 0, idx = 0; r < size; r++) for (var c = 0; c < size; c++, idx++) if (dark[idx]) this.setDark(r, c);
    return this;
  };

  /**
   * What every symbol of a version shares, made once per version: the
   * function patterns and the eight mask patterns as bit lines, the free
   * modules in codeword order (row and column of each), the format slots,
   * and work buffers for the codewords and the mask choice.
   */
  var LAYOUTS = [];
  function layoutOf(v) {
    if (LAYOUTS[v]) return LAYOUTS[v];
    var m = new Matrix(4 * v + 17);
    drawFunctionPatterns(m, v);
    var size = m.size, masks = [];
    for (var k = 0; k < 8; k++) masks.push(new BitMatrix(size).fromModules(maskPattern(m, k)));
    var order = codewordOrder(m);
    var orderRow = new Uint8Array(order.length), orderCol = new Uint8Array(order.length);
    for (var i = 0; i < order.length; i++) { orderRow[i] = Math.floor(order[i] / size); orderCol[i] = order[i] % size; }
    var total = totalCodewords(v);
    LAYOUTS[v] = {
      size: size, base: new BitMatrix(size).fromModules(m.dark), masks: masks,
      orderRow: orderRow, orderCol: orderCol, formatSlots: formatSlots(size),
      plain: new BitMatrix(size), work: new BitMatrix(size),
      // The data codewords, then the final sequence; one block and its
      // remainder (a block is at most the data, the remainder at most 30).
      data: new Uint8Array(total), codewords: new Uint8Array(total), block: new Uint8Array(total + 30)
    };
    return LAYOUTS[v];
  }

  /** The codewords over the function patterns into lay.plain (the remainder bits stay light). */
  function drawCodewords(lay, codewords) {
    var p = lay.plain, W = p.W, rows = p.rows, cols = p.cols;
    rows.set(lay.base.rows);
    cols.set(lay.base.cols);
    var orderRow = lay.orderRow, orderCol = lay.orderCol;
    var total = Math.min(codewords.length * 8, orderRow.length);
    for (var i = 0; i < total; i++) {
      var bit = (codewords[i >>> 3] >>> (7 - (i & 7))) & 1;
      var r = orderRow[i], c = orderCol[i];
      rows[r * W + (c >> 5)] |= bit << (c & 31);
      cols[c * W + (r >> 5)] |= bit << (r & 31);
    }
  }

  /** The plain symbol under a mask, with that mask's format information, into lay.work. */
  function applyMask(lay, ec, mask) {
    var p = lay.plain, pat = lay.masks[mask], w = lay.work;
    var n = p.rows.length;
    for (var i = 0; i < n; i++) {
      w.rows[i] = p.rows[i] ^ pat.rows[i];
      w.cols[i] = p.cols[i] ^ pat.cols[i];
    }
    // The format modules are function modules: light in the plain symbol
    // and never masked, so only the dark bits need setting.
    var bits = formatBits(ec, mask), slots = lay.formatSlots;
    for (var s = 0; s < 30; s++) if ((bits >>> (s % 15)) & 1) w.setDark(slots[s][0], slots[s][1]);
  }

  // ==== Penalty ==========================================================

  function popcount(x) {
    x = x - ((x >>> 1) & 0x55555555);
    x = (x & 0x33333333) + ((x >>> 2) & 0x33333333);
    x = (x + (x >>> 4)) & 0x0F0F0F0F;
    return Math.imul(x, 0x01010101) >>> 24;
  }

  /** The previous row's "same as the module before" words (the 2 × 2 blocks). */
  var EQ_ABOVE = new Int32Array(6);

  /**
   * Runs, finder-like patterns and (for rows) 2 × 2 blocks of all lines of
   * one direction, W words per line, bit k = module k of the line. With
   * bit e standing for a position e, a word shifted left by s holds, at e,
   * the module e − s (0 before the line start); shifted right, the module
   * e + s (0 past its end, the bits there being 0).
   *
   * - Runs: eq(e) = module e equals module e − 1 (never at e = 0). Five in
   *   a row end at e when eq holds at e, e−1, e−2 and e−3; a run of L ≥ 5
   *   has L − 4 such ends, of which the first has no eq at e − 4, and adds
   *   (L − 4) + 2 = L − 2.
   * - Finder-like: dark-light-dark-dark-dark-light-dark ending at e, with
   *   four light modules inside the line at e−10..e−7 or at e+1..e+4 (the
   *   light masks are 0 outside the line, which does not count as light).
   * - Blocks: eq in both rows and the two rows equal at e.
   */
  function linesPenalty(bits, size, W, blocks) {
    var score = 0, nBlocks = 0, k;
    var tail = size - 32 * (W - 1);
    var lastValid = tail === 32 ? -1 : (1 << tail) - 1;
    for (k = 0; k < W; k++) EQ_ABOVE[k] = 0;
    for (var line = 0, base = 0; line < size; line++, base += W) {
      var prv = 0, ltPrv = 0, eqPrv = 0;
      var cur = bits[base];
      var lt = ~cur & (W === 1 ? lastValid : -1);
      for (var w = 0; w < W; w++) {
        var more = w + 1 < W;
        var nxt = more ? bits[base + w + 1] : 0;
        var ltNxt = more ? ~nxt & (w + 2 < W ? -1 : lastValid) : 0;
        var valid = more ? -1 : lastValid;

        var eq = ~(cur ^ ((cur << 1) | (prv >>> 31))) & valid;
        if (w === 0) eq &= ~1;
        var five = eq & ((eq << 1) | (eqPrv >>> 31)) & ((eq << 2) | (eqPrv >>> 30)) & ((eq << 3) | (eqPrv >>> 29));
        if (five) score += popcount(five) + 2 * popcount(five & ~((eq << 4) | (eqPrv >>> 28)));

        var finder = cur & ~((cur << 1) | (prv >>> 31)) & ((cur << 2) | (prv >>> 30)) & ((cur << 3) | (prv >>> 29)) &
          ((cur << 4) | (prv >>> 28)) & ~((cur << 5) | (prv >>> 27)) & ((cur << 6) | (prv >>> 26));
        if (finder) {
          var before = ((lt << 7) | (ltPrv >>> 25)) & ((lt << 8) | (ltPrv >>> 24)) &
            ((lt << 9) | (ltPrv >>> 23)) & ((lt << 10) | (ltPrv >>> 22));
          var after = ((lt >>> 1) | (ltNxt << 31)) & ((lt >>> 2) | (ltNxt << 30)) &
            ((lt >>> 3) | (ltNxt << 29)) & ((lt >>> 4) | (ltNxt << 28));
          score += 40 * popcount(finder & (before | after));
        }

        if (blocks) {
          if (line > 0) nBlocks += popcount(eq & EQ_ABOVE[w] & ~(cur ^ bits[base + w - W]));
          EQ_ABOVE[w] = eq;
        }
        prv = cur; ltPrv = lt; eqPrv = eq;
        cur = nxt; lt = ltNxt;
      }
    }
    return score + 3 * nBlocks;
  }

  /** The penalty of a finished matrix (a BitMatrix). */
  function penalty(mx) {
    var size = mx.size, W = mx.W, rows = mx.rows;
    var darkCount = 0;
    for (var i = 0; i < rows.length; i++) darkCount += popcount(rows[i]);
    var share = 100 * darkCount / (size * size);
    return linesPenalty(rows, size, W, true) + linesPenalty(mx.cols, size, W, false) +
      10 * Math.floor(Math.abs(share - 50) / 5);
  }

  /** The penalty of rows of 0/1 (for verification). */
  function penaltyOfRows(rows) {
    var size = rows.length;
    var mx = new BitMatrix(size);
    for (var r = 0; r < size; r++) for (var c = 0; c < size; c++) if (rows[r][c]) mx.setDark(r, c);
    return penalty(mx);
  }

  // ==== Encode ===========================================================

  function clampInt(value, lo, hi, dflt) {
    var n = Math.trunc(Number(value));
    if (!isFinite(n)) return dflt;
    return Math.min(hi, Math.max(lo, n));
  }

  /**
   * Encodes the text into a QrSymbol, or null when it does not fit.
   * @param {string} text
   * @param {{ec?: string, minVersion?: number, maxVersion?: number, mask?: number}} [options]
   * @returns {{size:number, modules:number[][], version:number, ec:string, mask:number, mode:string}|null}
   */
  function encode(text, options) {
    var o = options || {};
    text = text === null || text === undefined ? '' : String(text);
    var ec = LEVELS.indexOf(o.ec) >= 0 ? o.ec : 'M';
    var minV = o.minVersion === undefined ? 1 : Math.max(1, clampInt(o.minVersion, 1, 40, 1));
    var maxV = o.maxVersion === undefined ? 40 : Math.min(40, clampInt(o.maxVersion, 1, 40, 40));
    var seg = segmentOf(text);
    var v = fitVersion(seg, ec, minV, maxV);
    if (!v) return null;
    var lay = layoutOf(v);
    var dataLen = writeDataCodewords(lay.data, seg, v, ec);
    interleaveInto(lay.data, dataLen, v, ec, lay.codewords, lay.block);
    // The symbol without a mask; each candidate mask goes over it into
    // lay.work, and only the winner is made again at the end.
    drawCodewords(lay, lay.codewords);

    var forced = Number.isInteger(o.mask) && o.mask >= 0 && o.mask <= 7 ? o.mask : -1;
    var bestMask = forced, bestScore = Infinity, last = -1;
    if (forced < 0) {
      for (var mask = 0; mask < 8; mask++) {
        applyMask(lay, ec, mask);
        last = mask;
        var score = penalty(lay.work);
        if (score < bestScore) { bestMask = mask; bestScore = score; }
      }
    }
    if (last !== bestMask) applyMask(lay, ec, bestMask);
    var size = lay.size, W = lay.work.W, bits = lay.work.rows, modules = [];
    for (var r = 0; r < size; r++) {
      var line = new Array(size);
      for (var c = 0, at = r * W; c < size; c++) line[c] = (bits[at + (c >> 5)] >>> (c & 31)) & 1;
      modules.push(line);
    }
    return { size: size, modules: modules, version: v, ec: ec, mask: bestMask, mode: seg.mode };
  }

  // ==== SVG ==============================================================

  /**
   * A colour for SVG output: "#rgb" or "#rrggbb" (a missing "#" added, the
   * case kept), "none" where allowed; anything else is null.
   */
  function normColor(value, allowNone) {
    var s = String(value === null || value === undefined ? '' : value).trim();
    if (allowNone && s.toLowerCase() === 'none') return 'none';
    var m = /^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.exec(s);
    return m ? '#' + m[1] : null;
  }

  function escAttr(s) { return String(s).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;'); }

  /** The path text is written as ASCII bytes into this buffer (grown when needed), then read once. */
  var PATH_BYTES = new Uint8Array(8192);
  var asciiDecoder = typeof TextDecoder === 'function' ? new TextDecoder() : null;

  /** Writes a number of at most three digits; returns the next position. */
  function putNum(buf, at, n) {
    if (n >= 100) { buf[at++] = 48 + ((n / 100) | 0); n %= 100; buf[at++] = 48 + ((n / 10) | 0); }
    else if (n >= 10) buf[at++] = 48 + ((n / 10) | 0);
    buf[at++] = 48 + (n % 10);
    return at;
  }

  /**
   * The path data of the dark modules: each row's maximal runs as
   * "M{x} {y}h{len}v1h-{len}z", rows top to bottom, runs left to right.
   */
  function pathOf(modules, size, margin) {
    // A run takes at most 20 bytes (three-digit numbers), a row at most
    // ⌈size / 2⌉ runs.
    var need = 20 * size * ((size + 1) >> 1);
    if (PATH_BYTES.length < need) PATH_BYTES = new Uint8Array(need);
    var buf = PATH_BYTES, at = 0;
    for (var y = 0; y < size; y++) {
      var row = modules[y];
      for (var x = 0; x < size;) {
        if (!row[x]) { x++; continue; }
        var start = x;
        while (x < size && row[x]) x++;
        var len = x - start;
        buf[at++] = 77;   // M
        at = putNum(buf, at, start + margin);
        buf[at++] = 32;
        at = putNum(buf, at, y + margin);
        buf[at++] = 104;  // h
        at = putNum(buf, at, len);
        buf[at++] = 118; buf[at++] = 49; buf[at++] = 104; buf[at++] = 45;   // v1h-
        at = putNum(buf, at, len);
        buf[at++] = 122;  // z
      }
    }
    if (asciiDecoder) return asciiDecoder.decode(buf.subarray(0, at));
    var out = '';
    for (var i = 0; i < at; i += 8192) out += String.fromCharCode.apply(null, buf.subarray(i, Math.min(at, i + 8192)));
    return out;
  }

  /**
   * The symbol as SVG text: one background rect (unless "none") and one path
   * of merged horizontal runs. Empty text for a null symbol.
   * @param {Object|null} symbol
   * @param {{margin?: number, fg?: string, bg?: string, title?: string}} [options]
   */
  function toSvg(symbol, options) {
    if (!symbol) return '';
    var o = options || {};
    var margin = o.margin === undefined ? DEFAULT_MARGIN : clampInt(o.margin, 0, MAX_MARGIN, DEFAULT_MARGIN);
    var fg = normColor(o.fg === undefined ? '#000000' : o.fg, false) || '#000000';
    var bg = normColor(o.bg === undefined ? '#ffffff' : o.bg, true) || '#ffffff';
    var side = symbol.size + 2 * margin;
    var label = o.title !== undefined && o.title !== null && String(o.title) !== ''
      ? ' aria-label="' + escAttr(o.title) + '"' : ' aria-hidden="true"';
    var d = pathOf(symbol.modules, symbol.size, margin);
    return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ' + side + ' ' + side +
      '" shape-rendering="crispEdges" role="img"' + label + '>' +
      (bg === 'none' ? '' : '<rect width="' + side + '" height="' + side + '" fill="' + bg + '"/>') +
      '<path fill="' + fg + '" d="' + d + '"/></svg>';
  }

  ZVX.qr = {
    LEVELS: LEVELS.slice(),
    encode: encode,
    toSvg: toSvg,
    normColor: normColor,
    dataCodewords: dataCodewords,
    totalCodewords: totalCodewords,
    alignPositions: alignPositions,
    _test: {
      segmentOf: segmentOf,
      dataCodewordsOf: function (text, v, level) { return dataCodewordsOf(segmentOf(String(text)), v, level); },
      interleave: interleave,
      rsGenerator: rsGenerator,
      rsRemainder: rsRemainder,
      penalty: penaltyOfRows,
      alignPositions: alignPositions,
      blocks: function (v, level) { var li = levelIndex(level); return { ecPerBlock: EC_PER_BLOCK[li][v], blocks: BLOCKS[li][v] }; }
    }
  };
})(typeof window !== 'undefined' ? window : globalThis);
