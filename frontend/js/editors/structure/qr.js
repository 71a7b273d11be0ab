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

  function modeOf(text) {
    if (/^[0-9]*$/.test(text)) return 'numeric';
    for (var i = 0; i < text.length; i++) if (ALNUM.indexOf(text[i]) < 0) return 'byte';
    return 'alnum';
  }

  function BitBuffer() { this.bits = []; }
  BitBuffer.prototype.put = function (value, len) {
    for (var i = len - 1; i >= 0; i--) this.bits.push((value >>> i) & 1);
  };

  /** {mode, count, body (bits)} of the text's one segment. */
  function segmentOf(text) {
    var mode = modeOf(text);
    var body = new BitBuffer();
    var count;
    if (mode === 'numeric') {
      count = text.length;
      for (var i = 0; i < text.length; i += 3) {
        var group = text.substr(i, 3);
        body.put(parseInt(group, 10), group.length * 3 + 1);
      }
    } else if (mode === 'alnum') {
      count = text.length;
      for (var j = 0; j + 1 < text.length; j += 2) body.put(ALNUM.indexOf(text[j]) * 45 + ALNUM.indexOf(text[j + 1]), 11);
      if (text.length % 2) body.put(ALNUM.indexOf(text[text.length - 1]), 6);
    } else {
      var bytes = utf8(text);
      count = bytes.length;
      for (var k = 0; k < bytes.length; k++) body.put(bytes[k], 8);
    }
    return { mode: mode, count: count, body: body.bits };
  }

  function countBitsOf(mode, v) { return MODES[mode].countBits[v <= 9 ? 0 : v <= 26 ? 1 : 2]; }

  /** The first version in [minV, maxV] holding the segment at the level, or 0. */
  function fitVersion(seg, level, minV, maxV) {
    for (var v = minV; v <= maxV; v++) {
      var need = 4 + countBitsOf(seg.mode, v) + seg.body.length;
      // A count the field cannot hold never fits (byte counts of versions 1-9).
      if (seg.count >= Math.pow(2, countBitsOf(seg.mode, v))) continue;
      if (need <= 8 * dataCodewords(v, level)) return v;
    }
    return 0;
  }

  /** The data codewords: mode, count, body, terminator, byte padding, pad bytes. */
  function dataCodewordsOf(seg, v, level) {
    var capBits = 8 * dataCodewords(v, level);
    var bb = new BitBuffer();
    bb.put(MODES[seg.mode].indicator, 4);
    bb.put(seg.count, countBitsOf(seg.mode, v));
    Array.prototype.push.apply(bb.bits, seg.body);
    bb.put(0, Math.min(4, capBits - bb.bits.length));
    bb.put(0, (8 - bb.bits.length % 8) % 8);
    var out = [];
    for (var i = 0; i < bb.bits.length; i += 8) {
      var byte = 0;
      for (var j = 0; j < 8; j++) byte = (byte << 1) | bb.bits[i + j];
      out.push(byte);
    }
    for (var pad = 0xEC; out.length < capBits / 8; pad ^= 0xEC ^ 0x11) out.push(pad);
    return out;
  }

  // ==== Reed-Solomon over GF(256), primitive polynomial 0x11D ============

  var EXP = new Array(510);
  var LOG = new Array(256);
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

  /** The k error-correction codewords of a block: data · x^k mod generator. */
  function rsRemainder(data, k, gen) {
    gen = gen || rsGenerator(k);
    // rem holds the running remainder, highest power first; shifting is an
    // index step over a buffer of length + k instead of array moves.
    var buf = new Uint8Array(data.length + k);
    for (var d = 0; d < data.length; d++) buf[d] = data[d];
    var logGen = new Array(k + 1);
    for (var g = 0; g <= k; g++) logGen[g] = gen[g] ? LOG[gen[g]] : -1;
    for (var i = 0; i < data.length; i++) {
      var factor = buf[i];
      if (!factor) continue;
      var lf = LOG[factor];
      for (var j = 1; j <= k; j++) if (logGen[j] >= 0) buf[i + j] ^= EXP[logGen[j] + lf];
    }
    return Array.from(buf.subarray(data.length));
  }

  /** Generator polynomials by degree, made when first needed. */
  var GENERATORS = [];

  /** Blocks, their error correction, and the interleaved final sequence. */
  function interleave(data, v, level) {
    var li = levelIndex(level);
    var nBlocks = BLOCKS[li][v];
    var k = EC_PER_BLOCK[li][v];
    var shortLen = Math.floor(data.length / nBlocks);
    var longFrom = nBlocks - data.length % nBlocks;   // short blocks come first
    var gen = GENERATORS[k] || (GENERATORS[k] = rsGenerator(k));
    var blocks = [], ecs = [], at = 0;
    for (var b = 0; b < nBlocks; b++) {
      var len = shortLen + (b >= longFrom ? 1 : 0);
      var block = data.slice(at, at + len);
      at += len;
      blocks.push(block);
      ecs.push(rsRemainder(block, k, gen));
    }
    var out = [];
    for (var i = 0; i <= shortLen; i++) {
      for (var bi = 0; bi < nBlocks; bi++) if (i < blocks[bi].length) out.push(blocks[bi][i]);
    }
    for (var e = 0; e < k; e++) for (var bj = 0; bj < nBlocks; bj++) out.push(ecs[bj][e]);
    return out;
  }

  // ==== Matrix ===========================================================

  /** A matrix of size² modules with a parallel "function module" map. */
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
  Matrix.prototype.copy = function () {
    var m = new Matrix(this.size);
    m.dark.set(this.dark);
    m.fn.set(this.fn);
    return m;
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

  /** The format bits of a level and mask into the modules `dark` (size² of them). */
  function drawFormat(dark, size, level, mask) {
    var data = (LEVEL_BITS[level] << 3) | mask;
    var bits = ((data << 10) | bchRemainder(data, 0x537)) ^ 0x5412;
    var i;
    for (i = 0; i <= 5; i++) dark[i * size + 8] = (bits >>> i) & 1;
    dark[7 * size + 8] = (bits >>> 6) & 1;
    dark[8 * size + 8] = (bits >>> 7) & 1;
    dark[8 * size + 7] = (bits >>> 8) & 1;
    for (i = 9; i < 15; i++) dark[8 * size + 14 - i] = (bits >>> i) & 1;
    for (i = 0; i < 8; i++) dark[8 * size + size - 1 - i] = (bits >>> i) & 1;
    for (i = 8; i < 15; i++) dark[(size - 15 + i) * size + 8] = (bits >>> i) & 1;
    dark[(size - 8) * size + 8] = 1;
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

  /** Codewords into the free modules (the remainder bits stay light). */
  function drawCodewords(dark, order, codewords) {
    var total = Math.min(codewords.length * 8, order.length);
    for (var i = 0; i < total; i++) dark[order[i]] = (codewords[i >>> 3] >>> (7 - (i & 7))) & 1;
    for (; i < order.length; i++) dark[order[i]] = 0;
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

  /**
   * What every symbol of a version shares, made once per version: the
   * function patterns, the codeword order, the eight mask patterns, and
   * work buffers for the mask choice.
   */
  var LAYOUTS = [];
  function layoutOf(v) {
    if (LAYOUTS[v]) return LAYOUTS[v];
    var m = new Matrix(4 * v + 17);
    drawFunctionPatterns(m, v);
    var masks = [];
    for (var k = 0; k < 8; k++) masks.push(maskPattern(m, k));
    var n = m.size * m.size;
    LAYOUTS[v] = {
      size: m.size, base: m.dark, order: codewordOrder(m), masks: masks,
      plain: new Uint8Array(n), work: new Uint8Array(n), best: new Uint8Array(n), transposed: new Uint8Array(n)
    };
    return LAYOUTS[v];
  }

  // ==== Penalty ==========================================================

  /**
   * Runs and finder-like patterns of one line: the modules at start,
   * start + step, … (size of them), a row (step 1) or a column (step size).
   * One pass: the run length, and a 7-module window that spots
   * dark-light-dark-dark-dark-light-dark, which then needs four light
   * modules inside the symbol before or after it.
   */
  function linePenalty(dark, start, step, size) {
    var score = 0, run = 0, prev = -1, w = 0;
    for (var k = 0, at = start; k < size; k++, at += step) {
      var v = dark[at];
      if (v === prev) {
        run++;
      } else {
        if (run >= 5) score += run - 2;
        run = 1;
        prev = v;
      }
      w = ((w << 1) | v) & 0x7F;
      if (w !== 0x5D) continue;
      var s = k - 6, p = at - 6 * step;
      var before = s >= 4 && !dark[p - step] && !dark[p - 2 * step] && !dark[p - 3 * step] && !dark[p - 4 * step];
      var after = s + 11 <= size && !dark[p + 7 * step] && !dark[p + 8 * step] && !dark[p + 9 * step] && !dark[p + 10 * step];
      if (before || after) score += 40;
    }
    if (run >= 5) score += run - 2;
    return score;
  }

  /** The penalty of rows of 0/1 (for verification). */
  function penaltyOfRows(rows) {
    var size = rows.length;
    var dark = new Uint8Array(size * size);
    for (var r = 0; r < size; r++) for (var c = 0; c < size; c++) dark[r * size + c] = rows[r][c] ? 1 : 0;
    return penalty(dark, size);
  }

  /** The penalty of a finished matrix (size² modules, row by row); `scratch` of the same length is optional. */
  function penalty(dark, size, scratch) {
    var score = 0;
    var row, col;
    // Columns are read as the rows of a transposed copy: contiguous reads.
    var t = scratch || new Uint8Array(dark.length);
    for (row = 0; row < size; row++) for (col = 0; col < size; col++) t[col * size + row] = dark[row * size + col];
    for (row = 0; row < size; row++) score += linePenalty(dark, row * size, 1, size) + linePenalty(t, row * size, 1, size);
    for (row = 0; row + 1 < size; row++) {
      for (col = 0; col + 1 < size; col++) {
        var i = row * size + col, d = dark[i];
        if (d === dark[i + 1] && d === dark[i + size] && d === dark[i + size + 1]) score += 3;
      }
    }
    var darkCount = 0;
    for (var x = 0; x < dark.length; x++) darkCount += dark[x];
    var p = 100 * darkCount / dark.length;
    score += 10 * Math.floor(Math.abs(p - 50) / 5);
    return score;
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
    var codewords = interleave(dataCodewordsOf(seg, v, ec), v, ec);
    var lay = layoutOf(v);
    var size = lay.size, n = size * size;
    // The symbol without a mask, then each mask over it into `masked`; the
    // best so far is kept in lay.best.
    var plain = lay.plain, masked = lay.work, scratch = lay.transposed;
    plain.set(lay.base);
    drawCodewords(plain, lay.order, codewords);

    var forced = Number.isInteger(o.mask) && o.mask >= 0 && o.mask <= 7 ? o.mask : -1;
    var best = lay.best, bestMask = -1, bestScore = Infinity;
    for (var mask = 0; mask < 8; mask++) {
      if (forced >= 0 && mask !== forced) continue;
      var pat = lay.masks[mask];
      for (var i = 0; i < n; i++) masked[i] = plain[i] ^ pat[i];
      drawFormat(masked, size, ec, mask);
      if (forced >= 0) { best.set(masked); bestMask = mask; break; }
      var score = penalty(masked, size, scratch);
      if (score < bestScore) { best.set(masked); bestMask = mask; bestScore = score; }
    }
    var modules = [];
    for (var r = 0; r < size; r++) {
      var line = new Array(size);
      for (var c = 0, at = r * size; c < size; c++, at++) line[c] = best[at];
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
    var d = '';
    for (var y = 0; y < symbol.size; y++) {
      var row = symbol.modules[y];
      for (var x = 0; x < symbol.size;) {
        if (!row[x]) { x++; continue; }
        var start = x;
        while (x < symbol.size && row[x]) x++;
        var len = x - start;
        d += 'M' + (start + margin) + ' ' + (y + margin) + 'h' + len + 'v1h-' + len + 'z';
      }
    }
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
