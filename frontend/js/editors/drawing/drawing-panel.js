// The drawing editor's side panel: the settings of the selected shapes.
//
// The panel is rebuilt when the selection changes and left in place while
// the user types or drags in it (so the focus and the caret stay). A
// setting goes to every selected shape whose type has that key; typing in
// one field and dragging one slider merge into one undo step per field
// and selection.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var kit = (ZVX.drawKit = ZVX.drawKit || {});

  var SWATCHES = [['#e53935', '赤'], ['#fb8c00', '橙'], ['#fdd835', '黄'], ['#43a047', '緑'], ['#1e88e5', '青'],
    ['#8e24aa', '紫'], ['#212121', '黒'], ['#ffffff', '白'], ['var(--accent)', 'アクセント'], ['var(--ink)', '文字色']];
  var HELP = '<p>左の道具を選んでドラッグすると図形を描けます。</p><p>図形をクリックすると色や太さを変えられます。</p>' +
    '<p>Shift+クリック、または何もない所からのドラッグで複数を選べます。</p><p>右クリックでコピー・貼り付け・削除ができます。</p>';

  var esc = function (s) { return ZVX.esc(s); };
  function hasKey(s, k) { return (kit.KEYS[s.t] || []).indexOf(k) >= 0; }

  function row(label, inner, cls) {
    return '<div class="zd-row' + (cls ? ' ' + cls : '') + '"><label>' + esc(label) + '</label>' + inner + '</div>';
  }

  function numberRow(label, key, v, min, max, step) {
    return row(label, '<input type="number" data-k="' + key + '" min="' + min + '" max="' + max + '" step="' + step +
      '" value="' + esc(v === undefined ? '' : v) + '">');
  }

  function choiceRow(label, key, v, list) {
    return row(label, '<div class="zd-seg">' + list.map(function (c) {
      return '<button type="button" data-k="' + key + '" data-v="' + c[0] + '"' + (c[0] === v ? ' class="on"' : '') + '>' +
        esc(c[1]) + '</button>';
    }).join('') + '</div>');
  }

  function colorRow(label, key, v, withNone, resolve) {
    var list = SWATCHES.slice();
    var html = list.map(function (c) {
      return '<button type="button" class="zd-sw' + (c[0] === v ? ' on' : '') + '" data-k="' + key + '" data-v="' + esc(c[0]) +
        '" title="' + esc(c[1]) + '" style="background:' + esc(resolve(c[0])) + '"></button>';
    }).join('');
    if (withNone) {
      html += '<button type="button" class="zd-sw zd-none' + (!kit.painted(v) ? ' on' : '') + '" data-k="' + key +
        '" data-v="none" title="なし">／</button>';
    }
    var well = /^#[0-9a-f]{6}$/i.test(v || '') ? v : '#e53935';
    html += '<input type="color" class="zd-well" data-k="' + key + '" value="' + esc(well) + '" title="自由な色">';
    return row(label, '<div class="zd-swatches">' + html + '</div>');
  }

  function opacityRow(label, key, v) {
    var pct = Math.round((v === undefined || v === null || v === '' ? 1 : Number(v)) * 100);
    return row(label, '<div class="zd-op"><input type="range" data-k="' + key + '" data-op="1" min="0" max="100" step="5" value="' + pct +
      '"><input type="number" data-k="' + key + '" data-op="1" min="0" max="100" step="5" value="' + pct + '"><span>%</span></div>');
  }

  function buttons(list) {
    return '<div class="zd-acts">' + list.map(function (b) {
      return '<button type="button" class="zvx-tb-btn' + (b[2] ? ' ' + b[2] : '') + '" data-act="' + b[0] + '">' + esc(b[1]) + '</button>';
    }).join('') + '</div>';
  }

  function oneHtml(s, resolve) {
    var t = s.t;
    var h = '<div class="zd-type">' + esc(kit.LABELS[t]) + '</div>';
    if (kit.HAS_TEXT[t]) {
      h += t === 'badge'
        ? row('番号', '<input type="text" data-k="text" value="' + esc(s.text) + '">')
        : row('文字（改行できます）', '<textarea data-k="text" rows="3">' + esc(s.text) + '</textarea>');
    }
    if (hasKey(s, 'fs')) h += numberRow('文字の大きさ', 'fs', s.fs, 8, 200, 2);
    if (t === 'text') h += choiceRow('文字の寄せ', 'align', s.align || 'left', [['left', '左'], ['center', '中央'], ['right', '右']]);
    if (hasKey(s, 'sw')) h += numberRow('線の太さ', 'sw', s.sw, 1, 40, 1);
    if (t === 'rect') h += numberRow('角の丸み', 'r', s.r || 0, 0, 80, 2);
    if (t === 'arrow') h += choiceRow('先端', 'head', s.head || 'end', [['end', '片側'], ['both', '両側'], ['none', 'なし']]);
    h += colorRow(t === 'badge' ? '番号の文字色' : t === 'text' ? '文字の色' : '線の色', 'c', s.c, false, resolve);
    if (t === 'callout') h += colorRow('文字の色', 'tc', s.tc, false, resolve);
    h += opacityRow(t === 'callout' ? '線・文字の透過度' : t === 'badge' ? '番号の透過度' : t === 'text' ? '文字の透過度' : '線の透過度', 'so', s.so);
    if (hasKey(s, 'f')) {
      h += colorRow(t === 'badge' ? '丸の色' : '塗り', 'f', s.f, t !== 'badge', resolve);
      if (kit.painted(s.f)) h += opacityRow('塗りの透過度', 'fo', s.fo);
    }
    return h + buttons([['front', '最前面へ'], ['back', '最背面へ'], ['del', '削除', 'warn']]);
  }

  function manyHtml(list, resolve) {
    var first = function (k) { var s = list.find(function (x) { return hasKey(x, k); }); return s ? s[k] : undefined; };
    var any = function (k) { return list.some(function (x) { return hasKey(x, k); }); };
    var h = '<div class="zd-type">' + list.length + ' 個を選択中</div>';
    h += colorRow('線・文字の色', 'c', first('c'), false, resolve);
    if (list.some(function (x) { return x.t === 'callout'; })) h += colorRow('吹き出しの文字の色', 'tc', first('tc'), false, resolve);
    h += opacityRow('線・文字の透過度', 'so', first('so'));
    if (any('f')) {
      h += colorRow('塗り', 'f', first('f'), true, resolve);
      h += opacityRow('塗りの透過度', 'fo', first('fo'));
    }
    if (any('sw')) h += numberRow('線の太さ', 'sw', first('sw'), 1, 40, 1);
    return h + buttons([['front', '最前面へ'], ['back', '最背面へ'], ['dup', '複製'], ['del', '削除', 'warn']]);
  }

  /**
   * The panel in an element.
   * @param {Element} host
   * @param {{selected: function():Array<Object>, selKey: function():string, record: function(string=):void,
   *   changed: function(boolean):void, act: function(string):void, resolve: function(string):string}} ed
   *   `changed(rebuild)` redraws the canvas (and the panel when rebuild is true).
   */
  function makePanel(host, ed) {
    function build() {
      var list = ed.selected();
      host.innerHTML = !list.length ? '<div class="zd-help">' + HELP + '</div>'
        : list.length === 1 ? oneHtml(list[0], ed.resolve) : manyHtml(list, ed.resolve);
    }

    /** Sets a key on every selected shape that has it; true when anything changed. */
    function put(key, value, mark) {
      var list = ed.selected().filter(function (s) { return key === 'text' ? kit.HAS_TEXT[s.t] : hasKey(s, key); });
      if (!list.length || list.every(function (s) { return s[key] === value; })) return false;
      ed.record(mark);
      list.forEach(function (s) { s[key] = value; });
      return true;
    }

    function valueOf(input) {
      var key = input.getAttribute('data-k');
      if (key === 'text') return input.value;
      if (input.type === 'color') return String(input.value).toLowerCase();
      var n = Number(input.value);
      if (!isFinite(n) || input.value === '') return null;
      n = Math.max(0, n);
      return input.hasAttribute('data-op') ? kit.round2(Math.min(100, n) / 100) : kit.round1(n);
    }

    host.addEventListener('input', function (e) {
      var input = e.target.closest('[data-k]');
      if (!input || input.localName === 'button') return;
      var key = input.getAttribute('data-k');
      var v = valueOf(input);
      if (v === null) return;
      if (input.hasAttribute('data-op')) {
        // Slider and number of one opacity stay equal.
        Array.prototype.forEach.call(host.querySelectorAll('[data-op][data-k="' + key + '"]'), function (o) {
          if (o !== input) o.value = String(Math.round(v * 100));
        });
      }
      // The colour well is a click like a swatch: one step each, and the
      // fill's opacity row may appear.
      var isWell = input.type === 'color';
      if (put(key, v, isWell ? undefined : key + '@' + ed.selKey())) ed.changed(isWell && key === 'f');
    });
    host.addEventListener('change', function (e) {
      var input = e.target.closest('input[type="number"][data-k]');
      // A number field left empty or out of range shows the value in force.
      if (input && !input.hasAttribute('data-op')) {
        var s = ed.selected().find(function (x) { return hasKey(x, input.getAttribute('data-k')); });
        if (s && input.value !== String(s[input.getAttribute('data-k')])) input.value = String(s[input.getAttribute('data-k')]);
      }
    });
    host.addEventListener('click', function (e) {
      var b = e.target.closest('button');
      if (!b || !host.contains(b)) return;
      if (b.hasAttribute('data-act')) { ed.act(b.getAttribute('data-act')); return; }
      var key = b.getAttribute('data-k');
      if (!key) return;
      if (put(key, b.getAttribute('data-v'))) ed.changed(true);
    });

    return { build: build };
  }

  kit.makePanel = makePanel;
  kit.SWATCHES = SWATCHES;
})();
