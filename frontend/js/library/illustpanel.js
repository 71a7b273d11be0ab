// The layer-editing panel of an icon cell (ZVX.illustCell.panel), the layer
// rows it shares with the illustration-list editor, and saving a cell as a
// user icon (one flattened SVG in the user's icon folder).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var C = ZVX.illustCell;

  function esc(s) { return ZVX.esc(s); }

  function dispName(id) {
    if (C.isFT({ iconId: id })) return 'フリーテキスト';
    return typeof ZVX.iconDispName === 'function' ? ZVX.iconDispName(id) : String(id).replace(/^svg_/, '');
  }

  function steps(field, deltas, value, unit, attrs) {
    return '<div class="il-steps">' + deltas.map(function (d) {
      return '<button type="button" class="zvx-tb-btn" data-step="' + field + '" data-d="' + d + '">' + (d > 0 ? '+' + d : '−' + -d) + '</button>';
    }).join('') + '<input type="number" data-num="' + field + '" value="' + esc(value) + '"' + (attrs || '') + '> ' + unit + '</div>';
  }

  function position(i, n) {
    if (n < 2) return '';
    return i === 0 ? '（背面）' : i === n - 1 ? '（最前面）' : '（中間）';
  }

  /** The rows of a layer list: thumbnail, name, order buttons, rotation, offsets, scale and free-text fields. */
  function layerRowsHtml(layers) {
    var n = layers.length;
    return layers.map(function (l, i) {
      return '<div class="il-layer" data-i="' + i + '">' +
        '<div class="il-layer-head"><span class="il-thumb">' + C.areaHtml({ layers: [l] }) + '</span>' +
        '<span class="il-layer-name">' + (i + 1) + '. ' + esc(dispName(l.iconId)) + position(i, n) + '</span>' +
        (i > 0 ? '<button type="button" class="zvx-tb-btn" data-lay="back" title="1つ背面へ">▼</button>' : '') +
        (i < n - 1 ? '<button type="button" class="zvx-tb-btn" data-lay="fwd" title="1つ前面へ">▲</button>' : '') +
        '<button type="button" class="zvx-tb-btn" data-lay="del" title="このレイヤーを削除">×</button></div>' +
        '<div class="app-field"><label>回転</label><select class="il-rot">' + C.ROT_OPTS.map(function (o) {
          return '<option value="' + esc(o.value) + '"' + (o.value === l.rotClass ? ' selected' : '') + '>' + esc(o.label) + '</option>';
        }).join('') + '</select></div>' +
        '<div class="app-field"><label>X オフセット</label>' + steps('offX', [-20, -1, 1, 20], l.offX, 'px') + '</div>' +
        '<div class="app-field"><label>Y オフセット</label>' + steps('offY', [-20, -1, 1, 20], l.offY, 'px') + '</div>' +
        '<div class="app-field"><label>拡大縮小</label>' + steps('scale', [-10, -1, 1, 10], l.scale, '%', ' min="10" max="400"') + '</div>' +
        C.ftFieldsHtml(l, i, '') +
        '</div>';
    }).join('');
  }

  function intOr(v, dflt) {
    var n = Math.round(Number(v));
    return String(v).trim() !== '' && isFinite(n) ? n : dflt;
  }

  /**
   * Applies an event inside the layer rows to the layers: "render" when the
   * rows must be rebuilt, "live" when only the drawing changes (a field
   * that keeps its focus), "" when the event is no layer action.
   */
  function layerEvent(e, type, layers) {
    var t = e.target;
    var row = t.closest && t.closest('.il-layer');
    if (!row) return '';
    var i = Number(row.getAttribute('data-i'));
    var layer = layers[i];
    if (!layer) return '';
    if (type === 'click') {
      var lay = t.closest('[data-lay]');
      if (lay) {
        var act = lay.getAttribute('data-lay');
        if (act === 'del') layers.splice(i, 1);
        else {
          var j = act === 'back' ? i - 1 : i + 1;
          if (j < 0 || j >= layers.length) return '';
          var tmp = layers[i]; layers[i] = layers[j]; layers[j] = tmp;
        }
        return 'render';
      }
      var st = t.closest('[data-step]');
      if (st) {
        var f = st.getAttribute('data-step'), d = Number(st.getAttribute('data-d'));
        if (f === 'scale') layer.scale = C.clampScale(layer.scale + d);
        else layer[f] = intOr(layer[f], 0) + d;
        return 'render';
      }
    }
    if (type === 'change' && t.classList.contains('il-rot')) {
      layer.rotClass = C.cleanLayer({ iconId: layer.iconId, rotClass: t.value }).rotClass;
      return 'live';
    }
    if (type === 'change' && t.hasAttribute('data-num')) {
      var field = t.getAttribute('data-num');
      if (field === 'scale') { layer.scale = C.clampScale(t.value); return 'render'; }
      layer[field] = intOr(t.value, 0);
      return 'live';
    }
    var act2 = t.getAttribute && t.getAttribute('data-act');
    return act2 ? C.ftApply(act2, t, layers, type) : '';
  }

  // ==== Saving a cell as a user icon ======================================

  function saveNote() {
    return '重ねた状態のまま1つのSVGアイコンに変換し、ユーザーアイコン（' + ZVX.appDataPath('icons') + '）に保存します。' +
      'パレットの「ユーザー」カテゴリに追加され、以後どの文書でも使えます。同名は自動で連番。';
  }

  function defaultIconName(cell) {
    var caption = String(cell.text || '').replace(/\s+/g, '');
    if (caption) return caption;
    return cell.layers.length > 1 ? '重ねイラスト' : dispName(cell.layers[0].iconId);
  }

  /** Asks for a name and saves the cell as a new user icon; `onSaved` runs after the store has reloaded. */
  function promptSaveUserIcon(cell, onSaved) {
    var layers = cell && Array.isArray(cell.layers) ? cell.layers : [];
    if (!layers.length) { ZVX.toast('保存するイラストがありません（アイコンを配置してください）'); return; }
    var svg = C.cellToFlatSvg(cell);
    var text = svg.outerHTML;
    var h = ZVX.openModal({
      title: 'ユーザーアイコンとして保存', size: 'sm', initialFocus: '#uiName',
      body: '<div class="il-save"><span class="il-save-preview"></span><div class="zvx-field"><label for="uiName">アイコン名</label>' +
        '<input type="text" id="uiName" value="' + esc(defaultIconName({ text: cell.text, layers: layers })) + '"></div></div>' +
        '<p class="il-note">' + esc(saveNote()) + '</p>',
      buttons: [
        { label: 'キャンセル' },
        { label: '保存', primary: true, onClick: function (handle) {
          var name = handle.body.querySelector('#uiName').value.trim();
          if (!name) {
            return Promise.resolve(ZVX.host.messageDialog('アイコン名を入力してください。', 'Zentrivox')).then(function () { return false; });
          }
          return ZVX.host.invoke('save_user_icon', { name: name, svg: text }).then(function (stem) {
            return Promise.resolve(ZVX.reloadUserIcons()).then(function () {
              ZVX.toast('ユーザーアイコンに保存しました: ' + (typeof stem === 'string' && stem ? stem : name));
              if (typeof onSaved === 'function') onSaved();
            });
          }, function (err) {
            return Promise.resolve(ZVX.host.messageDialog('保存に失敗しました:\n' + ZVX.host.errorText(err), 'Zentrivox'))
              .then(function () { return false; });
          });
        } }
      ]
    });
    var preview = svg.cloneNode(true);
    preview.setAttribute('width', '52');
    preview.setAttribute('height', '52');
    h.body.querySelector('.il-save-preview').appendChild(preview);
    return h;
  }

  // ==== The panel =========================================================

  /**
   * A box that edits the cell in place ({layers, raw}) and calls onChange
   * after every change. Returns {el, refresh, getCell}.
   */
  function panel(cell, options) {
    var o = options || {};
    // Also called as panel(host element, {model, title, onChange}): the box goes into the host.
    var host = cell && cell.nodeType === 1 ? cell : null;
    if (host) cell = o.model;
    var model = cell && typeof cell === 'object' ? cell : {};
    if (!Array.isArray(model.layers)) model.layers = [];
    if (typeof model.raw !== 'string') model.raw = '';
    var el = document.createElement('div');
    el.className = 'zvx-illpanel fl-iconbox';

    function report() { if (typeof o.onChange === 'function') o.onChange(model); }

    function refresh() {
      var n = model.layers.length;
      el.innerHTML = (n ? layerRowsHtml(model.layers)
        : '<p class="il-note">' + (model.raw ? '既定（HTML記述）のイラストです。「＋ イラストを追加」で差し替えられます。'
          : 'イラスト未設定。「＋ イラストを追加」で選択してください。') + '</p>') +
        '<div class="il-actions"><button type="button" class="zvx-tb-btn" data-pan="add">＋ イラストを追加</button>' +
        (n || model.raw ? '<button type="button" class="zvx-tb-btn" data-pan="clear">イラストを消去</button>' : '') +
        (n ? '<button type="button" class="zvx-tb-btn" data-pan="save">★ このイラストをユーザーアイコンに保存</button>' : '') + '</div>';
    }

    function handle(e, type) {
      var r = layerEvent(e, type, model.layers);
      if (r === 'render') refresh();
      if (r) report();
      return r;
    }

    el.addEventListener('click', function (e) {
      var b = e.target.closest('[data-pan]');
      if (!b) { handle(e, 'click'); return; }
      var act = b.getAttribute('data-pan');
      if (act === 'clear') { model.layers.length = 0; model.raw = ''; refresh(); report(); return; }
      if (act === 'save') { promptSaveUserIcon({ layers: model.layers, text: '' }, refresh); return; }
      Promise.resolve(ZVX.pickIllust({ title: o.pickTitle || o.title || 'イラストを選択' })).then(function (id) {
        if (!id) return;
        model.layers.push(C.newLayer(id));
        model.raw = '';
        refresh();
        report();
      });
    });
    el.addEventListener('change', function (e) { handle(e, 'change'); });
    el.addEventListener('input', function (e) { handle(e, 'input'); });
    refresh();
    if (host) host.appendChild(el);
    return { el: el, refresh: refresh, getCell: function () { return model; } };
  }

  C.panel = panel;
  C.layerRowsHtml = layerRowsHtml;
  C.layerEvent = layerEvent;
  C.dispName = dispName;
  C.promptSaveUserIcon = promptSaveUserIcon;
})();
