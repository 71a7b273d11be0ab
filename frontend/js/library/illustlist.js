// The illustration-list part (class illustList): its layout record
// (IllustState), the markup written from it, and both read back from a
// part, including markup written by hand or by older versions.
//
// The record travels in the part as a comment, its first child:
// "zvx:illust " + JSON in which every angle bracket is a \u escape, so a
// caption holding "-->" cannot end the comment. The record is read from
// documents, so every member is checked on the way in: classes from their
// sets, numbers in range, layer ids of icons the store knows. Every value
// written into markup is escaped.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MARK = 'zvx:illust';
  var HEIGHTS = ['illustH120', 'illustH160', 'illustH200'];
  // Rule classes as read from markup, most specific first; rule50 is the older name of ruleWH50.
  var RULE_READ = [['ruleWH50', 'ruleWH50'], ['ruleH50', 'ruleH50'], ['ruleW50', 'ruleW50'], ['rule50', 'ruleWH50'], ['rule', 'rule']];

  function C() { return ZVX.illustCell; }
  function esc(s) { return ZVX.esc(s); }
  function hasClass(el, c) { return el.classList.contains(c); }

  function clampCols(v) {
    var n = Math.round(Number(v));
    return isFinite(n) ? Math.min(15, Math.max(2, n)) : 5;
  }

  /** Whether a layer's icon exists: the free-text layer, or an id the icon store holds (a loaded store only). */
  function knownIcon(id) {
    var store = ZVX.icons;
    if (id === 'svg_フリーテキスト' || !store || !store.loaded) return true;
    return Object.prototype.hasOwnProperty.call(store.src, id);
  }

  /**
   * Any value as a complete IllustState: defaults for missing members,
   * members checked, every row exactly `cols` normalised cells, at least one
   * row. With `known`, layers whose icon is not known are dropped.
   */
  function normState(src, known) {
    var s = src && typeof src === 'object' && !Array.isArray(src) ? src : {};
    var cols = clampCols(s.cols === undefined ? 5 : s.cols);
    var rows = (Array.isArray(s.rows) ? s.rows : []).filter(Array.isArray).map(function (row) {
      var out = row.slice(0, cols).map(function (c) {
        var cell = C().normCell(c);
        if (known) cell.layers = cell.layers.filter(function (l) { return known(l.iconId); });
        return cell;
      });
      while (out.length < cols) out.push(C().blankCell());
      return out;
    });
    if (!rows.length) rows.push(blankRow(cols));
    return {
      cols: cols,
      heightClass: HEIGHTS.indexOf(s.heightClass) >= 0 ? s.heightClass : '',
      useAvoid: typeof s.useAvoid === 'boolean' ? s.useAvoid : true,
      margin0: s.margin0 === true,
      rows: rows
    };
  }

  function blankRow(cols) {
    var row = [];
    for (var i = 0; i < cols; i++) row.push(C().blankCell());
    return row;
  }

  // ==== Writing ===========================================================

  function indentLines(text, pad) {
    return text.split('\n').map(function (line) { return pad + line; }).join('\n');
  }

  /** The svg of one layer in a rule cell: the layer fills the cell. */
  function ruleLayerTag(layer, ruleClass) {
    var size = C().RULE_SIZES[ruleClass] || C().RULE_SIZES.rule;
    var style = C().offsetStyle(0, 0, 'single', layer.scale, layer.rotClass).replace(/^ style="|"$/g, '');
    style = 'position:absolute;overflow:visible;' + style;
    var cls = layer.rotClass ? ' class="' + esc(layer.rotClass) + '"' : '';
    var head = '<svg version="1.1" xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" x="0px" y="0px" ' +
      'width="100%" height="100%" ';
    if (C().isFT(layer)) {
      // Letters keep the square board and its aspect, or they would be stretched.
      return head + 'viewbox="0 0 141.73 141.73" enable-background="new 0 0 141.73 141.73" xml:space="preserve" style="' + style + '"' +
        cls + '>\n  ' + C().innerMarkup(layer, 141.73, 141.73) + '\n</svg>';
    }
    var vb = '0 0 ' + size[0] + ' ' + size[1];
    return head + 'viewbox="' + vb + '" enable-background="new ' + vb + '" xml:space="preserve" preserveaspectratio="none" style="' +
      style + '"' + cls + '>\n  ' + C().innerMarkup(layer, size[0], size[1]) + '\n</svg>';
  }

  /**
   * One cell's markup at the given indent. `attrs` (editing only) is added
   * to the cell's start tag; `compact` writes an illust cell on one line.
   */
  function cellHtml(cell, pad, attrs, compact) {
    var a = attrs || '';
    if (cell.kind === 'rule') {
      var rc = C().RULE_SIZES[cell.ruleClass] ? cell.ruleClass : 'rule';
      if (!cell.layers.length) return pad + '<div class="' + rc + '"' + a + '></div>';
      // Every rule layer is absolutely placed to fill the cell, and the style
      // library does not position rule cells: without position:relative here
      // even a single layer would spread over the page.
      return pad + '<div class="' + rc + '" style="position:relative;"' + a + '>\n' +
        cell.layers.map(function (l) { return indentLines(ruleLayerTag(l, rc), pad + '  '); }).join('\n') +
        '\n' + pad + '</div>';
    }
    var areaCls = cell.layers.length > 1 ? 'illustArea overlayillust' : 'illustArea';
    var tags = cell.layers.map(function (l, i) {
      var mode = cell.layers.length === 1 ? 'single' : i ? 'overlayTop' : 'overlayBase';
      return C().svgTag(l.iconId, l.rotClass, l.offX, l.offY, mode, l.scale, l);
    });
    var name = '<div class="nameArea">' + C().nameHtml(cell.text) + '</div>';
    if (compact) {
      return pad + '<div class="illust"' + a + '><div class="' + areaCls + '">' + tags.join('') + '</div>' + name + '</div>';
    }
    var area = '<div class="' + areaCls + '">' +
      (tags.length ? '\n' + tags.map(function (t) { return indentLines(t, pad + '      '); }).join('\n') + '\n' + pad + '    ' : '') +
      '</div>';
    return pad + '<div class="illust"' + a + '>\n' + pad + '  ' + area + '\n' + pad + '  ' + name + '\n' + pad + '</div>';
  }

  /** The container's classes for a state. */
  function listClass(state) {
    return [state.useAvoid ? 'avoid' : '', 'illustList', 'colmun' + state.cols, state.heightClass, state.margin0 ? 'margin0' : '']
      .filter(Boolean).join(' ');
  }

  /** The part's markup (without its record comment) from a state, normalised first. */
  function genIllustHtml(src) {
    var state = normState(src);
    var rows = state.rows.map(function (row) {
      return '  <div>\n' + row.map(function (cell) { return cellHtml(cell, '    '); }).join('\n') + '\n  </div>';
    });
    return '<div class="' + listClass(state) + '">\n' + rows.join('\n') + '\n</div>';
  }

  /** The record comment's text for a state. */
  function commentText(state) { return MARK + ' ' + ZVX.jsonEmbed(state); }

  // ==== Reading ===========================================================

  function childElements(el, test) {
    var out = [];
    for (var c = el.firstElementChild; c; c = c.nextElementSibling) if (!test || test(c)) out.push(c);
    return out;
  }

  function isSvg(el) { return el.localName === 'svg'; }

  function ruleClassOf(el) {
    if (hasClass(el, 'illust')) return null;
    for (var i = 0; i < RULE_READ.length; i++) if (hasClass(el, RULE_READ[i][0])) return RULE_READ[i][1];
    return null;
  }

  /** A state read from the part's markup alone (hand-written or older parts). */
  function stateFromDom(el) {
    var cls = String(el.getAttribute('class') || '');
    var m = /(?:^|\s)colmun(\d+)(?:\s|$)/.exec(cls);
    var state = {
      cols: m ? clampCols(m[1]) : 5,
      heightClass: HEIGHTS.filter(function (h) { return hasClass(el, h); })[0] || '',
      useAvoid: hasClass(el, 'avoid'),
      margin0: hasClass(el, 'margin0'),
      rows: []
    };
    childElements(el, function (c) { return c.localName === 'div'; }).forEach(function (rowEl) {
      var row = childElements(rowEl).map(function (cellEl) {
        var rc = ruleClassOf(cellEl);
        var cell = C().blankCell();
        if (rc) {
          cell.kind = 'rule';
          cell.ruleClass = rc;
          cell.layers = childElements(cellEl, isSvg).map(function (s) { return C().svgLayerFrom(s, true); });
        } else {
          var area = childElements(cellEl, function (c) { return hasClass(c, 'illustArea'); })[0];
          var name = childElements(cellEl, function (c) { return hasClass(c, 'nameArea'); })[0];
          cell.layers = area ? childElements(area, isSvg).map(function (s) { return C().svgLayerFrom(s, false); }) : [];
          cell.text = name ? ZVX.brToPlain(name) : '';
        }
        cell.layers = cell.layers.filter(function (l) { return l.iconId; });
        return cell;
      });
      if (row.length) state.rows.push(row);
    });
    return state;
  }

  /** The record in the part's comment, or null when there is none that parses with an array of rows. */
  function stateFromComment(el) {
    for (var n = el.firstChild; n; n = n.nextSibling) {
      if (n.nodeType !== 8) continue;
      var text = String(n.data).trim();
      if (text.indexOf(MARK) !== 0) continue;
      try {
        var s = JSON.parse(text.slice(MARK.length));
        return s && typeof s === 'object' && Array.isArray(s.rows) ? s : null;
      } catch (e) {
        return null;
      }
    }
    return null;
  }

  /** The part's state, checked: the record comment when usable, else the markup. */
  function stateFromPart(el) {
    return normState(stateFromComment(el) || stateFromDom(el), knownIcon);
  }

  ZVX.illustList = {
    MARK: MARK, HEIGHTS: HEIGHTS, normState: normState, blankRow: blankRow, clampCols: clampCols, cellHtml: cellHtml,
    listClass: listClass, genIllustHtml: genIllustHtml, commentText: commentText, stateFromDom: stateFromDom,
    stateFromPart: stateFromPart, knownIcon: knownIcon
  };
})();
