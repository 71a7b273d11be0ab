// The illustration-list editor (ZVX.illustEditor.open): a palette of the
// store's icons, a canvas drawn with the document's own styles, and the
// settings of the grid and of the selected cells; its own undo of 200
// steps. Nothing in the document changes before OK, which replaces the part
// in one undo step of the document.
//
// Invariants:
// - `state` is always a normalised IllustState: every row has `cols` cells.
// - `last` is the JSON text of the state after the last recorded change;
//   the undo stack holds the texts before each change, oldest first.
// - Selections never leave the grid: shrinking it drops what fell out.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var UNDO_MAX = 200;
  var BLANK = '';  // the palette's blank item: resets a cell
  var MENU_ID = 'zvxIllustCtx';
  var RULE_LABELS = { rule: 'W100 x H100', ruleH50: 'W100 x H50', ruleW50: 'W50 x H100', ruleWH50: 'W50 x H50' };
  var RULE_ORDER = ['rule', 'ruleH50', 'ruleW50', 'ruleWH50'];
  var HINT = 'パレットからキャンバスへ D&amp;D（クリック選択→セルクリックでも配置）。<b>Del＝選択セルを空白化</b>。右クリックで操作メニュー。';
  var CANVAS_TITLE = 'キャンバス（クリックで選択 / Ctrl+クリックで複数選択 / Shift+クリックで範囲選択 / ダブルクリックでテキスト編集 / 右クリックでメニュー）';
  // Editing aids inside the canvas frame, never written out.
  var AIDS = '.page{box-shadow:none;margin:0;min-height:0;border-radius:0}.page-body{padding:12px}' +
    '[data-ie-blank]{outline:1px dashed #9aa4b1;outline-offset:-2px}' +
    '[data-ie-sel]{outline:2px solid #2f6fde!important;outline-offset:-2px;background-color:rgba(47,111,222,.14)!important}' +
    '[data-ie-over]{background-color:rgba(255,170,0,.3)!important}[data-r]{cursor:pointer}';

  // The cells copied last; kept for the page, so cells move between lists.
  var cellClipboard = null;

  var C = ZVX.illustCell;
  var L = ZVX.illustList;

  function esc(s) { return ZVX.esc(s); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }
  function isBlank(cell) { return !cell.layers.length && !cell.text; }
  function key(r, c) { return r + ',' + c; }

  function open(el) {
    if (typeof ZVX.ensureIconSprites === 'function') ZVX.ensureIconSprites();
    var state = L.stateFromPart(el);
    var sel = { anchor: null, keys: {} };
    var palActive = null;
    var addMode = false;
    var undoList = [], redoList = [];
    var last = snap();
    var opened = last;
    var dragging = null;
    var menu = null;

    function snap() {
      return JSON.stringify({ cols: state.cols, heightClass: state.heightClass, useAvoid: state.useAvoid, margin0: state.margin0, rows: state.rows });
    }

    // ---- Undo ------------------------------------------------------------

    /** Records the change just made; a state equal to the last recorded one is no step. */
    function commit() {
      var s = snap();
      if (s === last) return;
      undoList.push(last);
      if (undoList.length > UNDO_MAX) undoList.shift();
      redoList.length = 0;
      last = s;
      syncUndo();
    }

    function restoreText(text) {
      state = L.normState(JSON.parse(text));
      last = snap();
      clearSelection();
      addMode = false;
      syncGlobals();
      render();
    }

    function undo() {
      if (!undoList.length) return;
      redoList.push(last);
      restoreText(undoList.pop());
      syncUndo();
    }

    function redo() {
      if (!redoList.length) return;
      undoList.push(last);
      restoreText(redoList.pop());
      syncUndo();
    }

    // ---- Selection ---------------------------------------------------------

    function selected() {
      return Object.keys(sel.keys).map(function (k) { return k.split(',').map(Number); })
        .sort(function (a, b) { return a[0] - b[0] || a[1] - b[1]; });
    }
    function isSel(r, c) { return Object.prototype.hasOwnProperty.call(sel.keys, key(r, c)); }
    function clearSelection() { sel.anchor = null; sel.keys = {}; }
    function selectOnly(r, c) { sel.keys = {}; sel.keys[key(r, c)] = true; sel.anchor = [r, c]; }
    function cellAt(p) { return p && state.rows[p[0]] ? state.rows[p[0]][p[1]] : null; }

    function clickSelect(r, c, e) {
      if (e.ctrlKey || e.metaKey) {
        if (isSel(r, c)) {
          delete sel.keys[key(r, c)];
          if (sel.anchor && sel.anchor[0] === r && sel.anchor[1] === c) sel.anchor = selected()[0] || null;
        } else {
          sel.keys[key(r, c)] = true;
          sel.anchor = [r, c];
        }
      } else if (e.shiftKey && sel.anchor) {
        sel.keys = {};
        var r0 = Math.min(sel.anchor[0], r), r1 = Math.max(sel.anchor[0], r);
        var c0 = Math.min(sel.anchor[1], c), c1 = Math.max(sel.anchor[1], c);
        for (var i = r0; i <= r1; i++) for (var j = c0; j <= c1; j++) sel.keys[key(i, j)] = true;
      } else {
        selectOnly(r, c);
      }
      render();
    }

    /** Drops selected cells that fell outside the grid. */
    function trimSelection() {
      selected().forEach(function (p) { if (!cellAt(p)) delete sel.keys[key(p[0], p[1])]; });
      if (sel.anchor && !cellAt(sel.anchor)) sel.anchor = selected()[0] || null;
    }

    // ---- Cell changes ------------------------------------------------------

    function dispName(id) { return C.dispName(id); }

    /** Puts an icon on a cell: as an extra layer, or as the new base icon (the caption follows when it was automatic). */
    function placeIcon(r, c, id, asLayer) {
      var cell = state.rows[r][c];
      if (id === BLANK) {
        state.rows[r][c] = C.blankCell();
      } else if ((asLayer || addMode) && cell.layers.length) {
        cell.layers.push(C.newLayer(id));
      } else {
        var base = cell.layers[0];
        var auto = !cell.text || (base && cell.text === dispName(base.iconId));
        var layer = C.newLayer(id);
        if (base) {
          layer.rotClass = base.rotClass; layer.offX = base.offX; layer.offY = base.offY; layer.scale = base.scale;
          cell.layers[0] = layer;
        } else {
          cell.layers = [layer];
        }
        var rc = C.detectRule(id);
        if (rc) { cell.kind = 'rule'; cell.ruleClass = rc; cell.text = ''; }
        else if (auto) cell.text = dispName(id);
      }
      addMode = false;
      commit();
      render();
    }

    function setKind(cell, kind) {
      if (kind === 'rule') {
        cell.kind = 'rule';
        cell.text = '';
        if (!C.RULE_SIZES[cell.ruleClass]) cell.ruleClass = 'rule';
        var rc = cell.layers[0] ? C.detectRule(cell.layers[0].iconId) : null;
        if (rc) cell.ruleClass = rc;
      } else {
        cell.kind = 'illust';
      }
    }

    function blankSelected() {
      var list = selected();
      if (!list.length) return;
      list.forEach(function (p) { state.rows[p[0]][p[1]] = C.blankCell(); });
      commit();
      render();
    }

    function rotateBase(list, rot) {
      list.forEach(function (p) { var l = cellAt(p).layers[0]; if (l) l.rotClass = rot; });
      commit();
      render();
    }

    function copyCells() {
      var list = selected();
      if (!list.length) { ZVX.toast('コピーするセルを選択してください'); return; }
      var r0 = Math.min.apply(null, list.map(function (p) { return p[0]; }));
      var c0 = Math.min.apply(null, list.map(function (p) { return p[1]; }));
      cellClipboard = { cells: list.map(function (p) { return { dr: p[0] - r0, dc: p[1] - c0, cell: copy(cellAt(p)) }; }) };
      ZVX.toast(list.length + ' セルをコピーしました');
    }

    function pasteCells() {
      if (!cellClipboard || !cellClipboard.cells.length) { ZVX.toast('コピーされたセルがありません'); return; }
      if (!sel.anchor) { ZVX.toast('貼り付け先のセルを選択してください'); return; }
      var cells = cellClipboard.cells;
      if (cells.length === 1) {
        var targets = selected();
        if (!targets.length) targets = [sel.anchor];
        targets.forEach(function (p) { state.rows[p[0]][p[1]] = C.normCell(copy(cells[0].cell)); });
      } else {
        cells.forEach(function (it) {
          var r = sel.anchor[0] + it.dr, c = sel.anchor[1] + it.dc;
          if (r < state.rows.length && c < state.cols) state.rows[r][c] = C.normCell(copy(it.cell));
        });
      }
      commit();
      render();
      ZVX.toast('貼り付けました');
    }

    function addRow(at) {
      state.rows.splice(Math.max(0, Math.min(at, state.rows.length)), 0, L.blankRow(state.cols));
      clearSelection();
      commit();
      render();
    }

    function deleteRow(at) {
      if (state.rows.length <= 1) state.rows = [L.blankRow(state.cols)];
      else state.rows.splice(Math.max(0, Math.min(at, state.rows.length - 1)), 1);
      clearSelection();
      commit();
      render();
    }

    /** Changes the column count; asks first when filled cells would be cut off. Resolves false on refusal. */
    function setCols(value) {
      var n = L.clampCols(value);
      if (n === state.cols) { syncGlobals(); return Promise.resolve(true); }
      var lost = n < state.cols && state.rows.some(function (row) { return row.slice(n).some(function (c) { return !isBlank(c); }); });
      var ask = lost ? ZVX.confirm('列数を減らすと右側の入力済みセルが削除されます。続行しますか？', { title: '列数の変更', okLabel: '続行', danger: true })
        : Promise.resolve(true);
      return ask.then(function (ok) {
        if (!ok) { syncGlobals(); return false; }
        state = L.normState(Object.assign({}, state, { cols: n }));
        trimSelection();
        syncGlobals();
        commit();
        render();
        return true;
      });
    }

    // ---- Markup ------------------------------------------------------------

    function canvasHtml() {
      return '<div class="' + esc(L.listClass(state)) + '">' + state.rows.map(function (row, r) {
        return '<div>' + row.map(function (cell, c) {
          var attrs = ' data-r="' + r + '" data-c="' + c + '"' + (isBlank(cell) ? ' data-ie-blank="1"' : '') +
            (isSel(r, c) ? ' data-ie-sel="1"' : '') + (cell.layers.length ? ' draggable="true"' : '');
          return L.cellHtml(cell, '', attrs, true);
        }).join('') + '</div>';
      }).join('') + '</div>';
    }

    function paletteIds() {
      var q = String(q$('.ie-q').value || '').trim().toLowerCase();
      var ruleOnly = q$('.ie-ruleonly').checked;
      var ids = (ZVX.icons && ZVX.icons.ids ? ZVX.icons.ids : []).filter(function (id) {
        if (ruleOnly && !C.detectRule(id)) return false;
        return !q || String(dispName(id)).toLowerCase().indexOf(q) >= 0;
      });
      return ruleOnly || q ? ids : [BLANK].concat(ids);
    }

    function paletteHtml() {
      return paletteIds().map(function (id) {
        var name = id === BLANK ? '（空白セル）' : dispName(id);
        var thumb = id === BLANK ? '<span class="ie-blank-thumb">空白</span>'
          : '<svg viewBox="0 0 141.73 141.73" aria-hidden="true"><use href="#' + esc(id) + '"></use></svg>';
        return '<div class="ie-pal-item' + (palActive === id ? ' active' : '') + '" draggable="true" data-id="' + esc(id) + '" title="' + esc(name) + '">' +
          thumb + '<span>' + esc(name) + '</span></div>';
      }).join('');
    }

    function selectHtml(cls, options, value) {
      return '<select class="' + cls + '">' + options.map(function (o) {
        return '<option value="' + esc(o[0]) + '"' + (o[0] === value ? ' selected' : '') + '>' + esc(o[1]) + '</option>';
      }).join('') + '</select>';
    }

    var RULE_OPTS = RULE_ORDER.map(function (r) { return [r, r + '（' + RULE_LABELS[r] + '）']; });

    function oneCellHtml(p) {
      var cell = cellAt(p);
      var rule = cell.kind === 'rule';
      var html = '<p>セル位置: ' + (p[0] + 1) + '行 ' + (p[1] + 1) + '列目</p>' +
        '<div class="app-field"><label>セル種別</label>' +
        selectHtml('ie-kind', [['illust', 'アイコン（テキストあり）'], ['rule', '罫線・枠（テキストエリアなし）']], cell.kind) + '</div>';
      if (rule) {
        html += '<div class="app-field"><label>セルサイズ（.rule*）</label>' + selectHtml('ie-size', RULE_OPTS, cell.ruleClass) + '</div>' +
          '<h5>重ねアイコン（罫線/連結。下=背面 → 上=前面）</h5>';
      } else {
        html += '<div class="app-field"><label>下のテキスト（nameArea・改行可。出力時 &lt;br /&gt;）</label>' +
          '<textarea class="ie-text" rows="2" placeholder="例: 文書1.xdw（Enterで改行）">' + esc(cell.text) + '</textarea></div>' +
          '<h5>重ねアイコン（下=背面 → 上=最前面）</h5>';
      }
      html += cell.layers.length ? C.layerRowsHtml(cell.layers)
        : '<p class="il-note">アイコン未配置。下の［＋ レイヤーを追加］かパレットからD&amp;Dしてください。</p>';
      html += '<div class="il-actions"><button type="button" class="zvx-tb-btn" data-cb="addlayer">＋ レイヤーを追加（パレットから）</button>' +
        '<button type="button" class="zvx-tb-btn" data-cb="blank">このセルを空白化</button>' +
        (!rule && cell.layers.length ? '<button type="button" class="zvx-tb-btn" data-cb="save">★ このイラストをユーザーアイコンに保存</button>' : '') + '</div>';
      if (addMode) html += '<p class="il-note ie-addmode">パレットのアイコンをクリック／D&amp;Dすると、このセルに重ねて追加します（3つ以上も可）。</p>';
      return html;
    }

    function manyCellsHtml(list) {
      var kinds = list.map(function (p) { return cellAt(p).kind; });
      var same = kinds.every(function (k) { return k === kinds[0]; }) ? kinds[0] : '';
      return '<p>' + list.length + ' セルを選択中</p>' +
        '<div class="app-field"><label>種別を一括変更</label>' +
        selectHtml('ie-mkind', [['', '— 変更しない —'], ['illust', 'アイコン（テキストあり）'], ['rule', '罫線・枠（テキストなし）']], same) + '</div>' +
        '<div class="app-field"><label>サイズを一括変更（罫線・枠セルに統一）</label>' +
        selectHtml('ie-msize', [['', '— 変更しない —']].concat(RULE_OPTS), '') + '</div>' +
        '<div class="il-actions"><button type="button" class="zvx-tb-btn" data-cb="blankall">選択セルを空白化</button>' +
        '<button type="button" class="zvx-tb-btn" data-cb="unselect">選択を解除</button></div>';
    }

    function cellPaneHtml() {
      var list = selected();
      if (!list.length) return '<p>セルをクリックして選択してください。</p><p class="il-note">Ctrl+クリックやShift+クリックで複数選択できます。</p>';
      return list.length === 1 ? oneCellHtml(list[0]) : manyCellsHtml(list);
    }

    var colOpts = [];
    for (var n = 2; n <= 15; n++) colOpts.push([String(n), n + ' 列']);

    var body = '<div class="ie-wrap">' +
      '<div class="ie-toolbar"><button type="button" class="zvx-tb-btn ie-undo" title="元に戻す（Ctrl+Z）">↶ 元に戻す</button>' +
      '<button type="button" class="zvx-tb-btn ie-redo" title="やり直し（Ctrl+Y / Ctrl+Shift+Z）">↷ やり直し</button>' +
      '<span class="ie-hint">' + HINT + '</span><span class="zvx-spacer"></span>' +
      '<button type="button" class="zvx-tb-btn" data-tb="save">レイアウト保存(JSON)</button>' +
      '<button type="button" class="zvx-tb-btn" data-tb="load">読込(JSON)</button>' +
      '<button type="button" class="zvx-tb-btn warn" data-tb="clear">全消去</button></div>' +
      '<div class="ie-panes">' +
      '<div class="ie-pal"><div class="ie-title">アイコンパレット（<span class="ie-pal-n"></span>）</div>' +
      '<input type="search" class="ie-q" placeholder="名称で検索（例: 矢印 / 文書）" autocomplete="off" spellcheck="false">' +
      '<label class="ie-check"><input type="checkbox" class="ie-ruleonly"> 罫線・罫線矢印のみ表示</label>' +
      '<div class="ie-pal-list"></div></div>' +
      '<div class="ie-canvas"><div class="ie-title">' + esc(CANVAS_TITLE) + '</div>' +
      '<div class="il-note">WYSIWYG 表示。点線・網掛けは編集補助で出力には含まれません。</div>' +
      '<iframe class="ie-frame" title="キャンバス"></iframe></div>' +
      '<div class="ie-props"><div class="ie-title">設定 / プロパティ</div>' +
      '<section><h4>全体設定</h4>' +
      '<div class="app-field"><label>列数（colmun）</label>' + selectHtml('ie-cols', colOpts, String(state.cols)) + '</div>' +
      '<div class="app-field"><label>イラスト高さ（illustH）</label>' + selectHtml('ie-height', [['', '標準（指定なし / 約100px）'],
        ['illustH120', 'illustH120'], ['illustH160', 'illustH160'], ['illustH200', 'illustH200']], state.heightClass) + '</div>' +
      '<label class="ie-check"><input type="checkbox" class="ie-avoid"> avoid（改ページ回避）</label>' +
      '<label class="ie-check"><input type="checkbox" class="ie-margin0"> margin0（セル余白なし）</label></section>' +
      '<section><h4>行 / 列</h4><div class="il-actions"><button type="button" class="zvx-tb-btn" data-tb="rowadd">＋ 末尾に行を追加</button>' +
      '<button type="button" class="zvx-tb-btn" data-tb="rowdel">－ 末尾行を削除</button></div><p class="ie-counts"></p></section>' +
      '<section><h4>選択セル</h4><div class="ie-cell"></div></section></div>' +
      '</div></div>';

    var handle = ZVX.openModal({
      title: 'イラストリストを編集（illustList）', size: 'xwide', nopad: true, body: body, keepOnEsc: true,
      boxClass: 'zvx-illust-editor', initialFocus: '.ie-undo',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: confirmChange }],
      onClose: function () {
        closeMenu();
        document.removeEventListener('keydown', onKey, true);
        document.removeEventListener('mousedown', onOutside, true);
        window.removeEventListener('scroll', closeMenu, true);
      }
    });
    var root = handle.body;
    function q$(s) { return root.querySelector(s); }
    var frame = q$('.ie-frame');

    // ---- Drawing -----------------------------------------------------------

    function frameDoc() { return frame.contentDocument; }

    function writeFrame() {
      var doc = ZVX.doc || {};
      var page = '<div class="page"><div class="page-body"></div></div>';
      var html = ZVX.docapi && ZVX.docapi.frameHtml ? ZVX.docapi.frameHtml(page, doc.tc || 'tc-slate', doc.td || 'td-comfort')
        : '<!DOCTYPE html><html><body>' + page + '</body></html>';
      var fd = frameDoc();
      fd.open();
      fd.write(html);
      fd.close();
      var st = fd.createElement('style');
      st.textContent = AIDS;
      fd.head.appendChild(st);
      hookFrame(fd);
    }

    function renderCanvas() {
      var pb = frameDoc() && frameDoc().querySelector('.page-body');
      if (pb) pb.innerHTML = canvasHtml();
    }

    function renderPalette() {
      var ids = paletteIds();
      q$('.ie-pal-n').textContent = String(ids.filter(function (id) { return id !== BLANK; }).length);
      q$('.ie-pal-list').innerHTML = paletteHtml();
    }

    function renderCellPane() { q$('.ie-cell').innerHTML = cellPaneHtml(); }

    function render() {
      renderCanvas();
      renderCellPane();
      q$('.ie-counts').textContent = '行: ' + state.rows.length + ' / 列: ' + state.cols;
      q$('.ie-pal-list').querySelectorAll('.ie-pal-item').forEach(function (it) {
        it.classList.toggle('active', it.getAttribute('data-id') === palActive);
      });
    }

    function syncGlobals() {
      q$('.ie-cols').value = String(state.cols);
      q$('.ie-height').value = state.heightClass;
      q$('.ie-avoid').checked = state.useAvoid;
      q$('.ie-margin0').checked = state.margin0;
    }

    function syncUndo() {
      q$('.ie-undo').disabled = !undoList.length;
      q$('.ie-redo').disabled = !redoList.length;
    }

    // ---- Canvas events -----------------------------------------------------

    function cellOf(target) {
      var c = target && target.closest ? target.closest('[data-r]') : null;
      return c ? [Number(c.getAttribute('data-r')), Number(c.getAttribute('data-c'))] : null;
    }

    function markOver(el) {
      var fd = frameDoc();
      fd.querySelectorAll('[data-ie-over]').forEach(function (x) { if (x !== el) x.removeAttribute('data-ie-over'); });
      if (el) el.setAttribute('data-ie-over', '1');
    }

    function hookFrame(fd) {
      fd.addEventListener('click', function (e) {
        var p = cellOf(e.target);
        if (!p) return;
        if (palActive !== null) placeIcon(p[0], p[1], palActive, e.shiftKey);
        else clickSelect(p[0], p[1], e);
      });
      fd.addEventListener('dblclick', function (e) {
        var p = cellOf(e.target);
        if (!p) return;
        selectOnly(p[0], p[1]);
        render();
        var ta = q$('.ie-text');
        if (ta) ta.focus();
      });
      fd.addEventListener('contextmenu', function (e) {
        var p = cellOf(e.target);
        if (!p) return;
        e.preventDefault();
        var fr = frame.getBoundingClientRect();
        showMenu(p, fr.left + e.clientX, fr.top + e.clientY);
      });
      fd.addEventListener('dragstart', function (e) {
        var p = cellOf(e.target);
        if (!p || !cellAt(p).layers.length) return;
        dragging = { kind: 'cell', from: p };
        e.dataTransfer.effectAllowed = 'move';
        e.dataTransfer.setData('text/plain', 'cell');
      });
      fd.addEventListener('dragover', function (e) {
        if (!dragging) return;
        var cellEl = e.target.closest ? e.target.closest('[data-r]') : null;
        if (!cellEl) return;
        e.preventDefault();
        markOver(cellEl);
      });
      fd.addEventListener('dragleave', function (e) { if (e.target.closest && e.target.closest('[data-r]')) markOver(null); });
      fd.addEventListener('drop', function (e) {
        var p = cellOf(e.target);
        var d = dragging;
        dragging = null;
        markOver(null);
        if (!p || !d) return;
        e.preventDefault();
        if (d.kind === 'pal') { placeIcon(p[0], p[1], d.id, e.shiftKey); return; }
        var a = d.from;
        if (a[0] === p[0] && a[1] === p[1]) return;
        var t = state.rows[a[0]][a[1]];
        state.rows[a[0]][a[1]] = state.rows[p[0]][p[1]];
        state.rows[p[0]][p[1]] = t;
        selectOnly(p[0], p[1]);
        commit();
        render();
      });
      fd.addEventListener('dragend', function () { dragging = null; markOver(null); });
      fd.addEventListener('keydown', onKey, true);
      fd.addEventListener('mousedown', onOutside, true);
      fd.addEventListener('scroll', closeMenu, true);
    }

    // ---- Keys --------------------------------------------------------------

    function typing(t) {
      if (!t || t.nodeType !== 1) return false;
      return t.isContentEditable || /^(input|textarea|select)$/.test(t.localName);
    }

    function onKey(e) {
      if (e.isComposing || e.keyCode === 229) return;
      var modalRoot = document.getElementById('zvx-modal-root');
      if (!modalRoot || modalRoot.lastElementChild !== handle.wrap) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        if (menu) closeMenu(); else handle.close();
        return;
      }
      var ctrl = e.ctrlKey || e.metaKey;
      if (e.key === 'Enter' && ctrl && e.target.ownerDocument !== document) {
        // From the canvas frame the dialog kit does not see the key.
        e.preventDefault();
        handle.wrap.querySelector('.zvx-modal-foot button.primary').click();
        return;
      }
      if (typing(e.target)) return;
      var k = String(e.key).toLowerCase();
      var done = true;
      if (ctrl && k === 'z' && !e.shiftKey) undo();
      else if (ctrl && (k === 'y' || (k === 'z' && e.shiftKey))) redo();
      else if (ctrl && k === 'c') copyCells();
      else if (ctrl && k === 'v') pasteCells();
      else if (!ctrl && (e.key === 'Delete' || e.key === 'Backspace') && selected().length) blankSelected();
      else done = false;
      if (done) { e.preventDefault(); e.stopPropagation(); }
    }
    document.addEventListener('keydown', onKey, true);

    // ---- Context menu ------------------------------------------------------

    function closeMenu() {
      if (menu && menu.parentNode) menu.parentNode.removeChild(menu);
      menu = null;
    }

    function onOutside(e) { if (menu && !menu.contains(e.target)) closeMenu(); }
    document.addEventListener('mousedown', onOutside, true);
    window.addEventListener('scroll', closeMenu, true);

    function item(act, label) { return '<button type="button" data-m="' + act + '">' + esc(label) + '</button>'; }

    function menuHtml(p, many) {
      var cell = cellAt(p);
      var paste = cellClipboard && cellClipboard.cells.length ? item('paste', '貼り付け（Ctrl+V）') : '';
      if (many) {
        return '<div class="ie-menu-head">' + selected().length + ' セルを一括変更</div>' +
          item('kind:illust', 'アイコン（テキストあり）') + item('kind:rule', '罫線・枠（テキストなし）') + '<hr>' +
          RULE_ORDER.map(function (r) { return item('size:' + r, r + '（' + RULE_LABELS[r] + '）'); }).join('') + '<hr>' +
          item('rot:rotate90', '右90°') + item('rot:rotate180', '180°') + item('rot:rotate270', '左90°') + item('rot:', '回転なし') + '<hr>' +
          item('copy', '選択セルをコピー（Ctrl+C）') + paste + item('blank', '選択セルを空白化') + item('unselect', '選択を解除');
      }
      var n = cell.layers.length;
      var cols = '';
      for (var i = 2; i <= 15; i++) cols += '<button type="button" data-m="cols:' + i + '"' + (i === state.cols ? ' class="cur"' : '') + '>' + i + '</button>';
      return (cell.kind === 'rule' ? item('kind:illust', 'アイコンセル（テキストあり）に変更') : item('kind:rule', '罫線・枠セル（テキストなし）に変更')) +
        (cell.kind === 'rule' ? '' : item('text', 'テキストを編集')) + '<hr>' +
        item('rot:rotate90', '右90°') + item('rot:rotate180', '180°') + item('rot:rotate270', '左90°') +
        item('rot:reverseX', '左右反転') + item('rot:reverseY', '上下反転') + item('rot:', '回転なし') + item('reset', '位置をリセット') + '<hr>' +
        (n >= 2 ? item('droptop', '最前面のアイコンを削除') : '') + (n ? item('dropall', '全アイコンを削除') : '') + item('blank', 'セルを空白化') + '<hr>' +
        item('copy', '選択セルをコピー（Ctrl+C）') + paste + '<hr>' +
        item('rowabove', '↑ 上に行を追加') + item('rowbelow', '↓ 下に行を追加') + item('rowdel', 'この行を削除') +
        '<div class="ie-menu-cols">列数: ' + cols + '</div>';
    }

    function showMenu(p, x, y) {
      closeMenu();
      var many = isSel(p[0], p[1]) && selected().length > 1;
      if (!many) { selectOnly(p[0], p[1]); render(); }
      menu = document.createElement('div');
      menu.id = MENU_ID;
      menu.className = 'ie-menu';
      menu.innerHTML = menuHtml(p, many);
      document.body.appendChild(menu);
      var w = menu.offsetWidth, h = menu.offsetHeight;
      menu.style.left = Math.max(6, Math.min(x, window.innerWidth - w - 6)) + 'px';
      menu.style.top = Math.max(6, Math.min(y, window.innerHeight - h - 6)) + 'px';
      menu.addEventListener('click', function (e) {
        var b = e.target.closest('[data-m]');
        if (!b) return;
        closeMenu();
        menuAction(b.getAttribute('data-m'), p, many);
      });
    }

    function menuAction(act, p, many) {
      var list = many ? selected() : [p];
      var cell = cellAt(p);
      var arg = act.indexOf(':') >= 0 ? act.slice(act.indexOf(':') + 1) : '';
      var name = act.split(':')[0];
      switch (name) {
        case 'kind': list.forEach(function (q) { setKind(cellAt(q), arg); }); break;
        case 'size': list.forEach(function (q) { var c = cellAt(q); setKind(c, 'rule'); c.ruleClass = arg; }); break;
        case 'rot': rotateBase(list, arg); return;
        case 'reset': if (cell.layers[0]) { cell.layers[0].offX = 0; cell.layers[0].offY = 0; } break;
        case 'droptop': cell.layers.pop(); break;
        case 'dropall': cell.layers = []; break;
        case 'blank': list.forEach(function (q) { state.rows[q[0]][q[1]] = C.blankCell(); }); break;
        case 'text': var ta = q$('.ie-text'); if (ta) ta.focus(); return;
        case 'copy': copyCells(); return;
        case 'paste': pasteCells(); return;
        case 'unselect': clearSelection(); render(); return;
        case 'rowabove': addRow(p[0]); return;
        case 'rowbelow': addRow(p[0] + 1); return;
        case 'rowdel': deleteRow(p[0]); return;
        case 'cols': setCols(arg); return;
        default: return;
      }
      commit();
      render();
    }

    // ---- Settings pane -----------------------------------------------------

    q$('.ie-cols').addEventListener('change', function (e) { setCols(e.target.value); });
    q$('.ie-height').addEventListener('change', function (e) {
      state.heightClass = L.HEIGHTS.indexOf(e.target.value) >= 0 ? e.target.value : '';
      commit();
      render();
    });
    q$('.ie-avoid').addEventListener('change', function (e) { state.useAvoid = e.target.checked; commit(); });
    q$('.ie-margin0').addEventListener('change', function (e) { state.margin0 = e.target.checked; commit(); render(); });

    var cellPane = q$('.ie-cell');
    function oneSelected() { var l = selected(); return l.length === 1 ? l[0] : null; }

    cellPane.addEventListener('click', function (e) {
      var b = e.target.closest('[data-cb]');
      var p = oneSelected();
      if (!b) {
        if (p && C.layerEvent(e, 'click', cellAt(p).layers) === 'render') { commit(); render(); }
        return;
      }
      var act = b.getAttribute('data-cb');
      if (act === 'blankall') { blankSelected(); return; }
      if (act === 'unselect') { clearSelection(); render(); return; }
      if (!p) return;
      if (act === 'addlayer') {
        addMode = true;
        renderCellPane();
        ZVX.toast('パレットのアイコンをクリック／D&Dすると、このセルに重ねて追加します');
      } else if (act === 'blank') {
        state.rows[p[0]][p[1]] = C.blankCell();
        commit();
        render();
      } else if (act === 'save') {
        C.promptSaveUserIcon(cellAt(p), renderPalette);
      }
    });
    cellPane.addEventListener('change', function (e) {
      var t = e.target;
      var list = selected();
      if (t.classList.contains('ie-mkind')) {
        if (t.value) list.forEach(function (q) { setKind(cellAt(q), t.value); });
      } else if (t.classList.contains('ie-msize')) {
        if (t.value) list.forEach(function (q) { var c = cellAt(q); setKind(c, 'rule'); c.ruleClass = t.value; });
      } else if (list.length === 1) {
        var cell = cellAt(list[0]);
        if (t.classList.contains('ie-kind')) setKind(cell, t.value);
        else if (t.classList.contains('ie-size')) cell.ruleClass = C.RULE_SIZES[t.value] ? t.value : 'rule';
        else if (t.classList.contains('ie-text')) { cell.text = t.value; renderCanvas(); commit(); return; }
        else {
          var r = C.layerEvent(e, 'change', cell.layers);
          if (!r) return;
          commit();
          if (r === 'render') render(); else renderCanvas();
          return;
        }
      } else {
        return;
      }
      commit();
      render();
    });
    cellPane.addEventListener('input', function (e) {
      var p = oneSelected();
      if (!p) return;
      var cell = cellAt(p);
      if (e.target.classList.contains('ie-text')) { cell.text = e.target.value; renderCanvas(); return; }
      if (C.layerEvent(e, 'input', cell.layers)) renderCanvas();
    });

    // ---- Palette -----------------------------------------------------------

    var palList = q$('.ie-pal-list');
    palList.addEventListener('click', function (e) {
      var it = e.target.closest('.ie-pal-item');
      if (!it) return;
      var id = it.getAttribute('data-id');
      if (addMode && sel.anchor && id !== BLANK) { placeIcon(sel.anchor[0], sel.anchor[1], id, true); return; }
      if (palActive === id) {
        palActive = null;
        ZVX.toast('選択解除');
      } else {
        palActive = id;
        ZVX.toast('「' + (id === BLANK ? '（空白セル）' : dispName(id)) + '」を選択。キャンバスのセルをクリックで配置');
      }
      render();
    });
    palList.addEventListener('dragstart', function (e) {
      var it = e.target.closest('.ie-pal-item');
      if (!it) return;
      dragging = { kind: 'pal', id: it.getAttribute('data-id') };
      e.dataTransfer.effectAllowed = 'copy';
      e.dataTransfer.setData('text/plain', dragging.id);
    });
    palList.addEventListener('dragend', function () { dragging = null; });
    q$('.ie-q').addEventListener('input', renderPalette);
    q$('.ie-ruleonly').addEventListener('change', renderPalette);

    // ---- Toolbar -----------------------------------------------------------

    q$('.ie-undo').addEventListener('click', undo);
    q$('.ie-redo').addEventListener('click', redo);
    root.addEventListener('click', function (e) {
      var b = e.target.closest('[data-tb]');
      if (!b) return;
      var act = b.getAttribute('data-tb');
      if (act === 'rowadd') addRow(state.rows.length);
      else if (act === 'rowdel') deleteRow(state.rows.length - 1);
      else if (act === 'save') showJson();
      else if (act === 'load') loadJson();
      else if (act === 'clear') clearAll();
    });

    function clearAll() {
      ZVX.confirm('すべてのセルを消去して初期状態に戻します。よろしいですか？', { title: '全消去', okLabel: '消去する', danger: true }).then(function (ok) {
        if (!ok) return;
        state.rows = [L.blankRow(state.cols)];
        clearSelection();
        palActive = null;
        addMode = false;
        commit();
        render();
      });
    }

    function showJson() {
      var text = JSON.stringify(state, null, 1);
      var h = ZVX.openModal({
        title: 'レイアウト保存（JSON）', size: 'mid',
        body: '<textarea class="ie-json" readonly rows="16" style="width:100%;box-sizing:border-box;font-family:monospace"></textarea>' +
          '<p class="il-note">このJSONを保存しておけば、後で［読込(JSON)］から復元できます。</p>',
        buttons: [
          { label: 'クリップボードにコピー', onClick: function () {
            return ZVX.host.invoke('clipboard_write_text', { text: text }).then(function () { ZVX.toast('コピーしました'); return false; },
              function (err) { ZVX.toast(ZVX.host.errorText(err)); return false; });
          } },
          { label: '閉じる', primary: true }
        ]
      });
      h.body.querySelector('.ie-json').value = text;
    }

    function loadJson() {
      ZVX.openModal({
        title: 'レイアウト読込（JSON）', size: 'mid', initialFocus: '.ie-json',
        body: '<textarea class="ie-json" rows="16" style="width:100%;box-sizing:border-box;font-family:monospace" placeholder="保存しておいた JSON を貼り付けてください"></textarea>',
        buttons: [
          { label: 'キャンセル' },
          { label: 'この内容を読み込む', primary: true, onClick: function (h) {
            try {
              var obj = JSON.parse(h.body.querySelector('.ie-json').value);
              if (!obj || typeof obj !== 'object' || !Array.isArray(obj.rows)) throw new Error('rows がありません');
              state = L.normState(Object.assign({ cols: 5, heightClass: '', useAvoid: true, margin0: false }, obj), L.knownIcon);
            } catch (err) {
              ZVX.toast('JSON の解析に失敗しました: ' + (err && err.message ? err.message : String(err)));
              return false;
            }
            clearSelection();
            addMode = false;
            syncGlobals();
            commit();
            render();
            ZVX.toast('読み込みました');
          } }
        ]
      });
    }

    // ---- OK ----------------------------------------------------------------

    function confirmChange() {
      state = L.normState(state);
      // Opened and confirmed without a change: the part stays as it was, byte for byte.
      if (snap() === opened) {
        ZVX.editor.select([el]);
        ZVX.toast('イラストを反映しました');
        return;
      }
      var html = L.genIllustHtml(state);
      var doc = el.ownerDocument;
      var tpl = doc.createElement('template');
      tpl.innerHTML = html;
      var fresh = tpl.content.firstElementChild;
      fresh.insertBefore(doc.createComment(L.commentText(state)), fresh.firstChild);
      if (ZVX.editor.carryOverAttrs) ZVX.editor.carryOverAttrs(el, fresh);
      ZVX.editor.applyChange(function () {
        el.parentNode.replaceChild(fresh, el);
        ZVX.editor.select([fresh]);
      });
      ZVX.toast('イラストを反映しました');
    }

    writeFrame();
    syncGlobals();
    syncUndo();
    renderPalette();
    render();
    return handle;
  }

  /** A state read from an illustration list's markup alone, normalised. */
  function stateFromDom(el) { return L.normState(L.stateFromDom(el)); }

  ZVX.illustEditor = { open: open, stateFromDom: stateFromDom, genIllustHtml: L.genIllustHtml };
})();
