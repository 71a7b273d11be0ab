// Insert-part dialog (ZVX.insertPartDialog): the one road by which a user
// adds a part: every registry template and variant and the saved user
// parts, by category, placed before, after or inside the selected part, or
// wrapped around several selected parts, or into the page's header or
// footer slot.
//
// Invariants:
// - The list offers only what comes out as its own part at the chosen
//   place: the fit test plays the insertion itself (ZVX.editor.
//   insertComesOut: the same place, list items and wrappers as
//   insertHtmlRelative) on a detached copy; wrap and the page slots ask the
//   registry (ZVX.partFitsIn) for the parent. A fit test that fails counts
//   as fitting: the list errs on showing too much.
// - The insertion itself is the editor's (insertHtmlRelative,
//   insertPageSlot, wrapSelection): one undo step, the HTML cleaned there.
// - Only the last category and the last ordinary position outlive the
//   dialog (UiState lastInsertCat and lastInsertPos); "wrap" is never stored.
// - Names of user parts and labels reach the markup escaped.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var DEFAULT_CAT = '構造';
  var USER_CAT = 'ユーザーパーツ';
  var POS_LABELS = {
    before: '選択パーツの前', after: '選択パーツの後ろ', inside: '選択パーツの中（末尾）',
    wrap: '選択中パーツを中に入れて置き換える'
  };
  var TILES = {
    before: ['前に挿入', '選択パーツの前'], inside: ['中に挿入', '選択パーツの中（末尾）'],
    after: ['後ろに挿入', '選択パーツの後ろ'], wrap: ['中に入れる', '選択中パーツを中に入れて置き換える']
  };
  var SLOT_NAMES = { header: 'ページヘッダー', footer: 'ページフッター' };
  var MSG_PICK = 'パーツを選択してください';
  var FOOT_WRAP = '選んだ器の中へ、選択中のパーツがそのまま並んで入ります（DOM順）';
  var FOOT = '矢印キーで選択 / Enter で挿入位置を選ぶ（ダブルクリックで即挿入）　—　' +
    '「md」＝Markdown で書き出しても形が残るパーツ（色や地などの飾りは付きません）';

  var esc = function (s) { return ZVX.esc(s); };

  function frameDoc() {
    try { return ZVX.docapi.frameDoc(); } catch (e) { return null; }
  }
  function ui() { return ZVX.state && ZVX.state.ui ? ZVX.state.ui : null; }
  function saveSoon() { if (typeof ZVX.saveStateSoon === 'function') ZVX.saveStateSoon(); }
  function isTopmost(wrap) {
    var root = document.getElementById('zvx-modal-root');
    return !!root && root.lastElementChild === wrap;
  }
  /** Enter on a head or foot button belongs to that button. */
  function onChromeButton(t) {
    return !!(t && t.closest && t.closest('button') && t.closest('.zvx-modal-head, .zvx-modal-foot'));
  }

  /* {====================================================================
   * Items
   * ==================================================================== */

  function userItems() {
    var up = ZVX.userParts;
    var list = [];
    try { list = up && typeof up.list === 'function' ? up.list() || [] : []; } catch (e) { list = []; }
    return list.map(function (r) {
      var slot = r.singleton === 'header' || r.singleton === 'footer' ? r.singleton : '';
      return {
        def: null, userPart: r, label: r.name || '(名前なし)', html: String(r.html || ''),
        desc: slot === 'header' ? '保存したページヘッダー（ページの先頭に入ります）'
          : slot === 'footer' ? '保存したページフッター（ページの末尾に入ります）' : '保存したユーザーパーツ',
        key: 'userpart:' + r.id, cat: USER_CAT, singleton: slot
      };
    });
  }

  /** Every insertable entry, in display order (a fresh list each time). */
  function buildItems() {
    var items = [];
    (ZVX.registry || []).forEach(function (def) {
      var html;
      try { html = def.html; } catch (e) { html = ''; }  // a computed template may fail
      if (!html) return;
      var slot = def.singleton || '';
      if (Array.isArray(def.variants) && def.variants.length) {
        def.variants.forEach(function (v, i) {
          items.push({ def: def, label: v.label, desc: v.desc || def.desc, html: v.html, key: def.type + ':' + i, cat: v.cat || def.cat, singleton: slot });
        });
      } else {
        items.push({ def: def, label: def.label, desc: def.desc, html: html, key: def.type, cat: def.cat, singleton: slot });
      }
    });
    items = items.concat(userItems());
    // A leading entry (the plain paragraph) goes in front of its category.
    items.filter(function (it) { return it.def && it.def.insFirst; }).forEach(function (it) {
      items.splice(items.indexOf(it), 1);
      var at = -1;
      for (var i = 0; i < items.length; i++) if (items[i].cat === it.cat) { at = i; break; }
      items.splice(at < 0 ? items.length : at, 0, it);
    });
    return items;
  }

  function isContainerItem(it) {
    return !it.singleton && !!it.def && typeof ZVX.partWrapSpec === 'function' && !!ZVX.partWrapSpec(it.def, it.html);
  }

  function isPlaced(it) {
    if (!it.singleton) return false;
    var fd = frameDoc();
    var page = fd && fd.querySelector('.page');
    return !!page && !!page.querySelector(':scope > .page-' + it.singleton);
  }

  /* }====================================================================
   * Target, position and fit
   * ==================================================================== */

  function inDoc(el) {
    var fd = frameDoc();
    var page = fd && fd.querySelector('.page');
    return !!el && !!page && page !== el && page.contains(el);
  }

  /**
   * The reference and position of one opening: {target, def, canInside,
   * forceInside, wrapOnly, count, pos}.
   */
  function resolve(targetEl, wantPos) {
    var count = ZVX.editor && ZVX.editor.sel ? ZVX.editor.sel.length : 0;
    var wrapOnly = count >= 2;
    var target = targetEl && inDoc(targetEl) ? targetEl : null;
    var def = target ? ZVX.partOf(target) : null;
    if (!wrapOnly && def && def.type === 'calendar-cell') {
      // A day cell holds no parts, and a part beside a cell would widen the table.
      var cal = target.closest('table.zvx-calendar');
      if (cal) { target = cal; def = ZVX.partOf(cal); }
    }
    var canInside = !!target && ZVX.partCanInside(def, target);
    var forceInside = !!def && !!def.fixed && canInside;
    var u = ui();
    var pos = forceInside ? 'inside' : (wantPos || (u && u.lastInsertPos) || 'after');
    if (pos !== 'before' && pos !== 'after' && pos !== 'inside') pos = 'after';
    if (pos === 'inside' && !canInside) pos = 'after';
    if (!target) pos = 'inside';
    if (wrapOnly) pos = 'wrap';
    return { target: target, def: def, canInside: canInside, forceInside: forceInside, wrapOnly: wrapOnly, count: count, pos: pos };
  }

  /** The element the insertion would put the item into (as insertHtmlRelative decides). */
  function parentFor(ctx, item, pos) {
    var fd = frameDoc();
    var page = fd && fd.querySelector('.page');
    if (item.singleton) return page;
    var t = ctx.target;
    if (!t || !inDoc(t)) return (fd && fd.querySelector('.page-body')) || page;
    if (pos !== 'inside') return t.parentElement;
    if (ctx.def && ctx.def.childTarget) {
      var slot = null;
      try { slot = t.querySelector(ctx.def.childTarget); } catch (e) { slot = null; }
      if (slot) return slot;
      if (!ZVX.partCanInside(ctx.def, t)) return t.parentElement;
    }
    return t;
  }

  function fits(ctx, item, pos, cache) {
    var k = pos + '|' + item.key;
    if (cache && k in cache) return cache[k];
    var ok;
    if (pos === 'wrap' && !isContainerItem(item)) ok = false;
    else if (pos !== 'wrap' && !item.singleton && ZVX.editor && typeof ZVX.editor.insertComesOut === 'function') {
      // The insertion's own trial run: list items, wrappers and the move out
      // of a paragraph included, so what is offered is what comes out.
      ok = ZVX.editor.insertComesOut(ctx.target && inDoc(ctx.target) ? ctx.target : null, item.html, pos, item.def);
    } else {
      try {
        var parent = parentFor(ctx, item, pos);
        ok = !parent || ZVX.partFitsIn(item.html, parent);
      } catch (e) { ok = true; }
    }
    if (cache) cache[k] = ok;
    return ok;
  }

  /* }====================================================================
   * Inserting
   * ==================================================================== */

  function rememberCat(cat) {
    var u = ui();
    if (u) { u.lastInsertCat = cat; saveSoon(); }
  }

  /** An ordinary item at a position; true when something was inserted. */
  function insertOrdinary(ctx, item, pos, cat) {
    rememberCat(cat);
    var ed = ZVX.editor;
    var ok = true;
    if (pos === 'wrap') {
      ok = ed.wrapSelection(item.html, item.def) !== false;
    } else {
      var u = ui();
      if (u) { u.lastInsertPos = pos; saveSoon(); }
      ed.insertHtmlRelative(ctx.target, item.html, pos);
    }
    if (ok && item.def && item.def.custom) {
      // The free-HTML part is written by hand right away.
      setTimeout(function () {
        var p = ed.primary && ed.primary();
        if (p && typeof ZVX.editHtmlDialog === 'function') ZVX.editHtmlDialog(p);
      }, 0);
    }
    return ok;
  }

  /** A header or footer into its slot, asking before replacing; resolves true when placed. */
  function insertSingleton(item, cat) {
    var name = SLOT_NAMES[item.singleton];
    var ask = isPlaced(item)
      ? ZVX.confirm(name + 'は既に配置されています。今回のパーツで置き換えますか？', { title: name + 'の置き換え', okLabel: '置き換える', danger: true })
      : Promise.resolve(true);
    return ask.then(function (go) {
      if (!go) return false;
      rememberCat(cat);
      ZVX.editor.insertPageSlot(item.singleton, item.html);
      return true;
    });
  }

  /* }====================================================================
   * User-part context menu (one element and one set of watchers per page)
   * ==================================================================== */

  var upMenu = null;
  var upMenuAct = null;

  function hideUpMenu() {
    if (upMenu) upMenu.classList.remove('show');
    upMenuAct = null;
  }

  function upMenuShown() { return !!upMenu && upMenu.classList.contains('show'); }

  function upMenuEl() {
    if (upMenu) return upMenu;
    upMenu = document.createElement('div');
    upMenu.id = 'zvxUpCtx';
    upMenu.className = 'tg-ctx zvx-upctx';
    upMenu.innerHTML = '<div class="ci" data-act="rename">名前を変更…</div>' +
      '<div class="ci warn" data-act="delete">このユーザーパーツを削除</div>' +
      '<div class="csep"></div><div class="ci" data-act="folder">保存フォルダを開く</div>';
    document.body.appendChild(upMenu);
    upMenu.addEventListener('click', function (e) {
      var ci = e.target.closest && e.target.closest('.ci');
      if (!ci) return;
      var act = upMenuAct;
      hideUpMenu();
      if (act) act(ci.getAttribute('data-act'));
    });
    return upMenu;
  }

  // Installed once for the page, before any dialog's key handler: this
  // Escape closes only the menu and never reaches the dialog.
  document.addEventListener('mousedown', function (e) {
    if (upMenuShown() && !upMenu.contains(e.target)) hideUpMenu();
  }, true);
  document.addEventListener('keydown', function (e) {
    if (e.key !== 'Escape' || !upMenuShown()) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    hideUpMenu();
  }, true);

  function showUpMenu(x, y, act) {
    var m = upMenuEl();
    upMenuAct = act;
    m.style.left = '0px';
    m.style.top = '0px';
    m.classList.add('show');
    var r = m.getBoundingClientRect();
    m.style.left = Math.max(0, Math.min(x, window.innerWidth - r.width - 12)) + 'px';
    m.style.top = Math.max(0, Math.min(y, window.innerHeight - r.height - 12)) + 'px';
  }

  /* }====================================================================
   * The dialog
   * ==================================================================== */

  var dialogCount = 0;

  /**
   * Opens the insert-part dialog.
   * @param {Element|null} targetEl the reference part (none: the end of the page body)
   * @param {string} [wantPos] "before", "after" or "inside"
   */
  function insertPartDialog(targetEl, wantPos) {
    var ctx = resolve(targetEl, wantPos);
    var items = buildItems();
    var cache = Object.create(null);
    var pos = ctx.pos;
    var u = ui();
    var cat = (u && u.lastInsertCat) || DEFAULT_CAT;
    var activeKey = null;
    var zone = 'list';

    function fitting(c) {
      return items.filter(function (it) { return it.cat === c && fits(ctx, it, pos, cache); });
    }
    // A category is offered as soon as one of its items fits: the other fit
    // tests wait until the category is shown.
    function availableCats() {
      return (ZVX.partCats || []).filter(function (c) {
        return items.some(function (it) { return it.cat === c && fits(ctx, it, pos, cache); });
      });
    }
    function itemByKey(k) {
      for (var i = 0; i < items.length; i++) if (items[i].key === k) return items[i];
      return null;
    }
    function firstOf(c) {
      var list = fitting(c);
      for (var i = 0; i < list.length; i++) if (!isPlaced(list[i])) return list[i].key;
      return list.length ? list[0].key : null;
    }

    var cats = availableCats();
    if (cats.indexOf(cat) < 0 && cats.length) cat = cats[0];
    activeKey = firstOf(cat);

    var title = ctx.wrapOnly ? 'パーツを追加 — 選択中の ' + ctx.count + ' 個を中に入れる（器のみ）'
      : ctx.target ? 'パーツを追加 — 基準: ' + (ctx.def ? ctx.def.label : '') : 'パーツを追加（ページ本文の末尾）';
    var group = 'zvxInsPos' + (++dialogCount);
    var body = document.createElement('div');
    body.className = 'zvx-ins';
    body.innerHTML = '<div class="zvx-ins-wrap"><div class="zvx-ins-cats zvx-ins-zone"></div>' +
      '<div class="zvx-ins-items zvx-ins-zone"></div></div>' +
      '<div class="zvx-ins-pos"><span class="lbl">挿入位置:</span>' +
      ['before', 'after', 'inside', 'wrap'].map(function (v) {
        return '<label data-pos="' + v + '"><input type="radio" name="' + group + '" value="' + v + '">' + esc(POS_LABELS[v]) + '</label>';
      }).join('') + '</div>';
    body.tabIndex = -1;
    var catsEl = body.querySelector('.zvx-ins-cats');
    var listEl = body.querySelector('.zvx-ins-items');
    var posRow = body.querySelector('.zvx-ins-pos');

    var h = ZVX.openModal({
      title: title, size: 'mid', boxClass: 'zvx-ins-modal', nopad: true, body: body,
      footNote: ctx.wrapOnly ? FOOT_WRAP : FOOT, initialFocus: body,
      buttons: [
        { label: 'キャンセル' },
        { label: '挿入', primary: true, onClick: function () {
          var it = itemByKey(activeKey);
          if (!it) { ZVX.toast(MSG_PICK); return false; }
          return insertItem(it, chosenPos() || 'after');
        } }
      ]
    });

    /* ---- position row ---- */

    function radio(v) { return posRow.querySelector('input[value="' + v + '"]'); }
    function setEnabled(v, on) {
      radio(v).disabled = !on;
      posRow.querySelector('label[data-pos="' + v + '"]').classList.toggle('dim', !on);
    }
    function chosenPos() {
      var r = posRow.querySelector('input:checked');
      return r ? r.value : null;
    }
    function initRow() {
      ['before', 'after', 'inside', 'wrap'].forEach(function (v) { setEnabled(v, true); });
      if (!ctx.canInside) setEnabled('inside', false);
      if (ctx.wrapOnly) {
        ['before', 'after', 'inside'].forEach(function (v) { setEnabled(v, false); });
      } else if (!ctx.target || ctx.forceInside) {
        ['before', 'after', 'wrap'].forEach(function (v) { setEnabled(v, false); });
        setEnabled('inside', true);
      }
      radio(pos).checked = true;
    }
    function onActiveChanged() {
      var it = itemByKey(activeKey);
      posRow.style.display = it && it.singleton ? 'none' : '';
      if (ctx.wrapOnly) return;
      // Wrapping a fixed piece (a cell) would tear it out of its parent part.
      var wrapOk = !!ctx.target && !ctx.forceInside && !!it && isContainerItem(it);
      setEnabled('wrap', wrapOk);
      if (!wrapOk && radio('wrap').checked) {
        radio('wrap').checked = false;
        if (!radio('after').disabled) {
          radio('after').checked = true;
          posChanged('after');
        }
      }
    }
    function posChanged(v) {
      pos = v;
      cats = availableCats();
      if (cats.indexOf(cat) < 0 && cats.length) cat = cats[0];
      var it = itemByKey(activeKey);
      if (it && it.cat === cat && fits(ctx, it, pos, cache)) {
        renderCats();
        renderList();
        onActiveChanged();
      } else {
        enterCat(cat);
      }
    }
    posRow.addEventListener('change', function (e) {
      if (e.target && e.target.name === group) posChanged(e.target.value);
    });

    /* ---- lists ---- */

    function markZone() {
      catsEl.classList.toggle('zone', zone === 'cats');
      listEl.classList.toggle('zone', zone === 'list');
    }

    function renderCats() {
      catsEl.textContent = '';
      cats.forEach(function (c) {
        var d = document.createElement('div');
        d.className = 'zvx-ins-cat' + (c === cat ? ' active' : '');
        d.textContent = c;
        d.setAttribute('data-cat', c);
        catsEl.appendChild(d);
      });
      var a = catsEl.querySelector('.active');
      if (a) a.scrollIntoView({ block: 'nearest' });
      markZone();
    }

    function renderList() {
      listEl.textContent = '';
      fitting(cat).forEach(function (it) {
        var d = document.createElement('div');
        d.className = 'zvx-ins-item' + (it.key === activeKey ? ' active' : '');
        d.setAttribute('data-key', it.key);
        var placed = isPlaced(it);
        var md = !!(it.def && it.def.md);
        var tips = [];
        if (placed) tips.push('配置済み。挿入すると置き換えの確認が表示されます');
        if (md) tips.push('Markdown（.md）で書き出しても形が残ります');
        if (tips.length) d.title = tips.join(' / ');
        d.innerHTML = '<div class="zvx-ins-label">' + esc(it.label) +
          (placed ? '<span class="zvx-ins-badge placed">配置済み</span>' : '') +
          (md ? '<span class="zvx-ins-badge md">md</span>' : '') + '</div>' +
          '<div class="zvx-ins-desc">' + esc(it.desc || '') + '</div>';
        listEl.appendChild(d);
      });
      var a = listEl.querySelector('.active');
      if (a) a.scrollIntoView({ block: 'nearest' });
      markZone();
    }

    function enterCat(c) {
      cat = c;
      activeKey = firstOf(c);
      renderCats();
      renderList();
      onActiveChanged();
    }

    /** Moves the mark only: a double click still reaches the same element. */
    function setActive(k) {
      activeKey = k;
      Array.prototype.forEach.call(listEl.children, function (d) {
        d.classList.toggle('active', d.getAttribute('data-key') === k);
      });
      var a = listEl.querySelector('.active');
      if (a) a.scrollIntoView({ block: 'nearest' });
      onActiveChanged();
    }

    /* ---- inserting from the dialog ---- */

    /** Inserts; resolves false when nothing was inserted (the dialog stays). */
    function insertItem(it, at) {
      if (it.singleton) return insertSingleton(it, cat);
      return insertOrdinary(ctx, it, at, cat);
    }

    function insertAndClose(it, at) {
      Promise.resolve(insertItem(it, at)).then(function (r) { if (r !== false) h.close(); });
    }

    catsEl.addEventListener('click', function (e) {
      var d = e.target.closest && e.target.closest('.zvx-ins-cat');
      if (!d) return;
      zone = 'cats';
      enterCat(d.getAttribute('data-cat'));
    });
    listEl.addEventListener('click', function (e) {
      var d = e.target.closest && e.target.closest('.zvx-ins-item');
      if (!d) return;
      zone = 'list';
      markZone();
      setActive(d.getAttribute('data-key'));
    });
    listEl.addEventListener('dblclick', function (e) {
      var d = e.target.closest && e.target.closest('.zvx-ins-item');
      var it = d && itemByKey(d.getAttribute('data-key'));
      if (it) insertAndClose(it, chosenPos() || 'after');
    });
    listEl.addEventListener('contextmenu', function (e) {
      var d = e.target.closest && e.target.closest('.zvx-ins-item');
      var it = d && itemByKey(d.getAttribute('data-key'));
      if (!it || !it.userPart) return;
      e.preventDefault();
      showUpMenu(e.clientX, e.clientY, function (act) { userPartAction(it.userPart, act); });
    });

    /* ---- user parts ---- */

    function rebuildUserItems() {
      items = items.filter(function (it) { return it.key.indexOf('userpart:') !== 0; }).concat(userItems());
      cache = Object.create(null);
      cats = availableCats();
      enterCat(cats.length ? cats[0] : 'テキスト');
    }

    function errText(err) {
      return ZVX.host && typeof ZVX.host.errorText === 'function' ? ZVX.host.errorText(err) : String(err);
    }

    function userPartAction(rec, act) {
      var up = ZVX.userParts;
      if (act === 'folder') {
        ZVX.host.invoke('open_user_parts_dir', {}).then(null, function () { /* silent */ });
        return;
      }
      if (act === 'delete') {
        ZVX.confirm('ユーザーパーツ「' + (rec.name || '(名前なし)') + '」を削除しますか？',
          { title: 'ユーザーパーツの削除', okLabel: '削除する', danger: true }).then(function (go) {
          if (!go) return;
          Promise.resolve().then(function () { return up.remove(rec.id); }).then(function () {
            rebuildUserItems();
            ZVX.toast('削除しました');
          }, function (err) { ZVX.alert('削除に失敗しました:\n' + errText(err)); });
        });
        return;
      }
      if (act === 'rename') {
        var rh = ZVX.openModal({
          title: 'ユーザーパーツの名前', size: 'sm',
          body: '<div class="zvx-field"><label for="zvxUpName">名前</label><input type="text" id="zvxUpName"></div>',
          initialFocus: '#zvxUpName',
          buttons: [
            { label: 'キャンセル' },
            { label: 'OK', primary: true, onClick: function (hd) {
              var name = hd.body.querySelector('#zvxUpName').value.trim();
              if (!name || name === rec.name) return true;
              return Promise.resolve().then(function () { return up.rename(rec.id, name); }).then(function () {
                rebuildUserItems();
                ZVX.toast('名前を変更しました');
              }, function () { ZVX.toast('名前を変更できませんでした'); });
            } }
          ]
        });
        rh.body.querySelector('#zvxUpName').value = rec.name || '';
      }
    }

    /* ---- keyboard ---- */

    h.wrap.addEventListener('keydown', function (e) {
      if (e.isComposing || e.keyCode === 229 || !isTopmost(h.wrap)) return;
      var k = e.key;
      if (k === 'Enter') {
        if (e.ctrlKey || e.metaKey || e.altKey || onChromeButton(e.target)) return;
        e.preventDefault();
        e.stopPropagation();
        positionPicker();
        return;
      }
      if (k !== 'ArrowUp' && k !== 'ArrowDown' && k !== 'ArrowLeft' && k !== 'ArrowRight') return;
      e.preventDefault();
      e.stopPropagation();
      if (zone === 'cats') {
        var ci = cats.indexOf(cat);
        if (k === 'ArrowUp' && ci > 0) enterCat(cats[ci - 1]);
        else if (k === 'ArrowDown' && ci >= 0 && ci < cats.length - 1) enterCat(cats[ci + 1]);
        else if (k === 'ArrowRight') { zone = 'list'; markZone(); }
        return;
      }
      var keys = fitting(cat).map(function (it) { return it.key; });
      var i = Math.max(0, keys.indexOf(activeKey));
      var to = -1;
      if (k === 'ArrowUp') to = i - 2;
      else if (k === 'ArrowDown') to = i + 2 < keys.length ? i + 2 : -1;
      else if (k === 'ArrowLeft') {
        if (i % 2 === 0) { zone = 'cats'; markZone(); return; }
        to = i - 1;
      } else if (i % 2 === 0 && i + 1 < keys.length) to = i + 1;
      if (to >= 0) setActive(keys[to]);
    }, true);

    /* ---- position picker (Enter) ---- */

    function positionPicker() {
      var it = itemByKey(activeKey);
      if (!it) { ZVX.toast(MSG_PICK); return; }
      if (it.singleton) {
        insertSingleton(it, cat).then(function (r) { if (r) h.close(); });
        return;
      }
      var tiles;
      if (ctx.wrapOnly) tiles = ['wrap'];
      else if (!ctx.target || ctx.forceInside) tiles = ['inside'];
      else {
        tiles = ['before'];
        if (ctx.canInside) tiles.push('inside');
        tiles.push('after');
        if (isContainerItem(it)) tiles.push('wrap');
      }
      if (tiles.length === 1) { insertAndClose(it, tiles[0]); return; }
      var selIdx = tiles.indexOf(chosenPos());
      if (selIdx < 0) selIdx = tiles.indexOf('after');
      if (selIdx < 0) selIdx = 0;
      var html = '<div class="zvx-pospick-row">' + tiles.map(function (v, i) {
        return '<div class="zvx-pospick-tile' + (i === selIdx ? ' active' : '') + '" data-pos="' + v + '"><b>' + esc(TILES[v][0]) +
          '</b><div class="fnote">' + esc(TILES[v][1]) + '</div></div>';
      }).join('') + '</div><div class="fnote zvx-pospick-help">← → で位置を選択 ・ Enter で挿入 ・ Esc で戻る</div>';
      var done = false;
      var ph = ZVX.openModal({
        title: '挿入位置を選択 — ' + it.label, size: 'sm', body: html,
        buttons: [
          { label: '戻る' },
          { label: '挿入', primary: true, onClick: function () { go(); return true; } }
        ]
      });
      function mark() {
        Array.prototype.forEach.call(ph.body.querySelectorAll('.zvx-pospick-tile'), function (d, i) { d.classList.toggle('active', i === selIdx); });
      }
      function go() {
        if (done) return;
        done = true;
        ph.close();
        insertAndClose(it, tiles[selIdx]);
      }
      function tileOf(e) { var d = e.target.closest && e.target.closest('.zvx-pospick-tile'); return d ? tiles.indexOf(d.getAttribute('data-pos')) : -1; }
      ph.body.addEventListener('click', function (e) { var i = tileOf(e); if (i >= 0) { selIdx = i; mark(); } });
      ph.body.addEventListener('dblclick', function (e) { var i = tileOf(e); if (i >= 0) { selIdx = i; go(); } });
      ph.wrap.addEventListener('keydown', function (e) {
        if (e.isComposing || e.keyCode === 229 || !isTopmost(ph.wrap)) return;
        if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
          e.preventDefault();
          e.stopPropagation();
          selIdx = Math.max(0, Math.min(tiles.length - 1, selIdx + (e.key === 'ArrowLeft' ? -1 : 1)));
          mark();
        } else if (e.key === 'Enter' && !e.ctrlKey && !e.metaKey && !e.altKey && !onChromeButton(e.target)) {
          e.preventDefault();
          e.stopPropagation();
          go();
        }
      }, true);
    }

    initRow();
    renderCats();
    renderList();
    onActiveChanged();
    return undefined;
  }

  ZVX.insertPartDialog = insertPartDialog;
  ZVX.insertPartKit = { buildItems: buildItems, resolve: resolve, fits: fits, isContainerItem: isContainerItem };
})();
