// Template dialogs: a new document from a built-in or user template
// (ZVX.templateDialog, with live thumbnails), and the current document saved
// as a user template (ZVX.saveTemplateDialog).
//
// Thumbnails show template pages the user may have dropped into the template
// folder from anywhere, so each one is cleaned with ZVX.sanitize and written
// into a sandboxed frame that runs no script (the page's content security
// policy applies there too); they are written one per timer turn, since each
// frame parses a whole document with the style library.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var DEFAULT_CATEGORY = 'マイテンプレート';
  var DEFAULT_NAME = 'テンプレート';
  var LANDSCAPE = /"orientation"\s*:\s*"landscape"/;
  var ARROWS = { ArrowLeft: 'prev', ArrowRight: 'next', ArrowUp: 'up', ArrowDown: 'down' };
  // Portrait: a 900 px wide page shown 186 px wide; landscape: the A4
  // landscape ratio at the same width.
  var THUMB = {
    portrait: { boxH: 242, w: 900, h: 1170, scale: 0.2067 },
    landscape: { boxH: 132, w: 1440, h: 1030, scale: 0.12917 }
  };

  function esc(s) { return ZVX.esc(s); }

  function listTemplates() {
    return ZVX.host.invoke('list_templates', {}).then(function (list) {
      return Array.isArray(list) ? list : [];
    }, function () { return []; });
  }

  function compareTitle(a, b) {
    var x = String(a.title || ''), y = String(b.title || '');
    return ZVX.compareJapanese(x, y);
  }
  function orderOf(t) { return typeof t.order === 'number' && isFinite(t.order) ? t.order : 0; }

  /** Groups by category in first-appearance order; each group by order, then title. */
  function groupTemplates(list) {
    var groups = [], byName = Object.create(null);
    list.forEach(function (t) {
      if (!t || typeof t !== 'object') return;
      var name = String(t.category || '');
      var g = byName[name];
      if (!g) { g = byName[name] = { name: name, items: [] }; groups.push(g); }
      g.items.push(t);
    });
    groups.forEach(function (g) {
      g.items.sort(function (a, b) { return (orderOf(a) - orderOf(b)) || compareTitle(a, b); });
    });
    return groups;
  }

  /** The first body class with the prefix, else the fallback. */
  function themeOf(body, prefix, fallback) {
    var list = body ? Array.prototype.slice.call(body.classList) : [];
    for (var i = 0; i < list.length; i++) if (list[i].indexOf(prefix) === 0) return list[i];
    return fallback;
  }

  /**
   * The frame document of one thumbnail, or '' when the template has no page.
   * The page is cleaned before it is shown; the frame itself is sandboxed.
   */
  function thumbHtml(tpl) {
    var html = String(tpl.html || '');
    var dom = new DOMParser().parseFromString(html, 'text/html');
    var page = dom.querySelector('.page');
    if (!page) return '';
    ZVX.sanitize(page);
    var tc = themeOf(dom.body, 'tc-', 'tc-slate');
    var td = themeOf(dom.body, 'td-', 'td-comfort');
    var text = ZVX.docapi.frameHtml(page.outerHTML, tc, td, { singleTheme: true });
    var style = dom.body.getAttribute('style') || '';
    if (LANDSCAPE.test(html)) style += (style && !/;\s*$/.test(style) ? ';' : '') + '--page-w: 1420px;';
    // No pointer, no scrolling, no caret inside a picture of a page.
    var own = '<style>html,body{overflow:hidden!important;pointer-events:none!important}</style>';
    text = text.replace('</head>', own + '</head>');
    return style ? text.replace('<body ', '<body style="' + esc(style) + '" ') : text;
  }

  function cardEl(tpl) {
    var card = document.createElement('div');
    card.className = 'zvx-tpl-card';
    card.tabIndex = 0;
    var shape = LANDSCAPE.test(String(tpl.html || '')) ? THUMB.landscape : THUMB.portrait;
    var thumb = document.createElement('div');
    thumb.className = 'zvx-tpl-thumb';
    thumb.style.height = shape.boxH + 'px';
    var frame = document.createElement('iframe');
    // No scripts run in the frame. It shares the page's origin only so that
    // the page can write the thumbnail into it: the window refuses srcdoc
    // and data: navigations once the page has loaded.
    frame.setAttribute('sandbox', 'allow-same-origin');
    frame.setAttribute('scrolling', 'no');
    frame.setAttribute('tabindex', '-1');
    frame.setAttribute('aria-hidden', 'true');
    frame.style.width = shape.w + 'px';
    frame.style.height = shape.h + 'px';
    frame.style.transform = 'scale(' + shape.scale + ')';
    thumb.appendChild(frame);
    card.appendChild(thumb);
    var name = document.createElement('div');
    name.className = 'zvx-tpl-name';
    name.textContent = tpl.title ? String(tpl.title) : '(無題)';
    card.appendChild(name);
    var desc = document.createElement('div');
    desc.className = 'zvx-tpl-desc';
    desc.textContent = String(tpl.desc || '');
    card.appendChild(desc);
    if (tpl.source === 'user') {
      var badge = document.createElement('span');
      badge.className = 'zvx-tpl-badge';
      badge.textContent = 'ユーザー';
      card.appendChild(badge);
    }
    return { card: card, frame: frame };
  }

  /**
   * The dialog for a new document from a template.
   * @param {{onCreate?: function(Object): (boolean|Promise<boolean>|undefined)}} [opts]
   */
  function templateDialog(opts) {
    var o = opts || {};
    var root = document.createElement('div');
    root.className = 'zvx-tpl';
    var cats = document.createElement('div');
    cats.className = 'zvx-tpl-cats';
    var main = document.createElement('div');
    main.className = 'zvx-tpl-main';
    root.appendChild(cats);
    root.appendChild(main);

    var groups = [], grids = [], current = -1, selected = null, createBtn = null, handle = null;
    var queue = [], pumping = null, closed = false;

    function setSelected(tpl, card) {
      selected = tpl;
      main.querySelectorAll('.zvx-tpl-card.sel').forEach(function (c) { c.classList.remove('sel'); });
      if (card) card.classList.add('sel');
      if (createBtn) createBtn.disabled = !selected;
    }

    function create() {
      if (!selected) return Promise.resolve(false);
      var chosen = selected;
      return Promise.resolve(typeof o.onCreate === 'function' ? o.onCreate(chosen) : undefined)
        .then(function (r) {
          if (r === false || closed) return false;
          handle.close();
          return true;
        });
    }

    // One thumbnail per timer turn: the shown category's first, then the rest in order.
    function pump() {
      pumping = null;
      if (closed || !queue.length) return;
      var at = 0;
      for (var i = 0; i < queue.length; i++) { if (queue[i].group === current) { at = i; break; } }
      var job = queue.splice(at, 1)[0];
      try {
        var text = thumbHtml(job.tpl);
        var fd = job.frame.contentDocument;
        if (text && fd) {
          fd.open();
          fd.write(text);
          fd.close();
        }
      } catch (e) { /* a thumbnail that cannot be drawn stays empty */ }
      if (queue.length) pumping = setTimeout(pump, 0);
    }
    function enqueue(job) {
      queue.push(job);
      if (!pumping) pumping = setTimeout(pump, 0);
    }

    // Arrow keys move between the cards of the shown grid: left and right
    // by one, up and down by a row of the grid as it is laid out.
    function moveFocus(card, dir) {
      var cards = Array.prototype.slice.call(card.parentNode.children);
      var at = cards.indexOf(card), to = at;
      if (dir === 'prev') to = at - 1;
      else if (dir === 'next') to = at + 1;
      else {
        var top = card.offsetTop, perRow = cards.filter(function (c) { return c.offsetTop === top; }).length || 1;
        to = at + (dir === 'up' ? -perRow : perRow);
      }
      if (to >= 0 && to < cards.length) cards[to].focus();
    }

    function buildGrid(index) {
      var grid = document.createElement('div');
      grid.className = 'zvx-tpl-grid';
      groups[index].items.forEach(function (tpl) {
        var made = cardEl(tpl);
        made.card.addEventListener('click', function () { setSelected(tpl, made.card); });
        made.card.addEventListener('dblclick', function () { setSelected(tpl, made.card); create(); });
        made.card.addEventListener('keydown', function (e) {
          if (e.key === 'Enter' && !e.ctrlKey && !e.metaKey && !e.altKey) {
            e.preventDefault();
            e.stopPropagation();
            setSelected(tpl, made.card);
            create();
          } else if (e.key === ' ') {
            e.preventDefault();
            setSelected(tpl, made.card);
          } else if (ARROWS[e.key] && !e.ctrlKey && !e.metaKey && !e.altKey) {
            e.preventDefault();
            moveFocus(made.card, ARROWS[e.key]);
          }
        });
        grid.appendChild(made.card);
        enqueue({ group: index, tpl: tpl, frame: made.frame });
      });
      main.appendChild(grid);
      return grid;
    }

    function showCategory(index) {
      current = index;
      setSelected(null, null);
      cats.querySelectorAll('.zvx-tpl-cat').forEach(function (b, i) { b.classList.toggle('sel', i === index); });
      grids.forEach(function (g) { if (g) g.style.display = 'none'; });
      if (!grids[index]) grids[index] = buildGrid(index);
      grids[index].style.display = '';
    }

    var opened = listTemplates().then(function (list) {
      groups = groupTemplates(list);
      groups.forEach(function (g, i) {
        var b = document.createElement('button');
        b.type = 'button';
        b.className = 'zvx-tpl-cat';
        b.textContent = g.name + '（' + g.items.length + '）';
        b.addEventListener('click', function () { showCategory(i); });
        cats.appendChild(b);
      });
      handle = ZVX.openModal({
        title: 'テンプレートから新規作成',
        size: 'wide',
        nopad: true,
        body: root,
        boxClass: 'zvx-tpl-box',
        // The first card takes the keys: Enter creates from it, arrows move.
        initialFocus: '.zvx-tpl-card',
        footNote: groups.length
          ? 'カードを選んで「この内容で新規作成」。ダブルクリックでも作成します。'
          : 'テンプレートが見つかりません。「テンプレートフォルダを開く」から追加できます。',
        onClose: function () {
          closed = true;
          queue = [];
          if (pumping) clearTimeout(pumping);
          pumping = null;
        },
        buttons: [
          {
            label: 'テンプレートフォルダを開く',
            onClick: function () {
              return ZVX.host.invoke('open_templates_dir', {}).then(function () { return false; },
                function () { return false; });
            }
          },
          { label: 'キャンセル' },
          { label: 'この内容で新規作成', primary: true, onClick: function () { return create().then(function () { return false; }); } }
        ]
      });
      createBtn = handle.el.querySelector('.zvx-modal-foot button.primary');
      if (createBtn) createBtn.disabled = true;
      if (groups.length) showCategory(0);
      return handle;
    });
    return opened;
  }

  /** The last path component of a path with either separator. */
  function fileNameOf(path) {
    var s = String(path || '');
    return s.slice(Math.max(s.lastIndexOf('\\'), s.lastIndexOf('/')) + 1);
  }

  /** Enter in a one-line field presses the dialog's primary button. */
  function enterSubmits(handle) {
    handle.body.addEventListener('keydown', function (e) {
      if (e.key !== 'Enter' || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey || e.isComposing) return;
      if (!e.target || e.target.localName !== 'input') return;
      var btn = handle.el.querySelector('.zvx-modal-foot button.primary:not([disabled])');
      if (!btn) return;
      e.preventDefault();
      btn.click();
    });
  }

  /** Saves the current document in its minimal form as a user template. */
  function saveTemplateDialog() {
    if (!ZVX.doc) return Promise.resolve();
    return listTemplates().then(function (list) {
      var seen = Object.create(null), cats = [];
      list.forEach(function (t) {
        var c = t && typeof t.category === 'string' ? t.category : '';
        if (c && !seen[c]) { seen[c] = true; cats.push(c); }
      });
      // The title the document carries, else the one its page shows.
      var title = ZVX.doc.title ? String(ZVX.doc.title) : '';
      if (!title) {
        try { title = ZVX.docapi.docTitle() || ''; } catch (e) { title = ''; }
      }
      var body =
        '<div class="zvx-field"><label for="tplCat">カテゴリ</label>' +
        '<input id="tplCat" type="text" list="tplCatList" value="' + esc(DEFAULT_CATEGORY) + '" />' +
        '<datalist id="tplCatList">' + cats.map(function (c) { return '<option value="' + esc(c) + '"></option>'; }).join('') +
        '</datalist></div>' +
        '<div class="zvx-field"><label for="tplName">テンプレート名</label>' +
        '<input id="tplName" type="text" value="' + esc(title || DEFAULT_NAME) + '" /></div>' +
        '<p class="fnote">保存先: ' + esc(ZVX.appDataPath('Templates/<カテゴリ>/')) + ' に .html で保存（ユーザーテンプレート）。' +
        'テンプレート一覧に「ユーザー」バッジ付きで表示されます。同名は上書き。</p>';
      var handle = ZVX.openModal({
        title: 'テンプレートとして保存',
        size: 'sm',
        body: body,
        initialFocus: '#tplName',
        buttons: [
          { label: 'キャンセル' },
          {
            label: '保存', primary: true,
            onClick: function (h) {
              var category = h.body.querySelector('#tplCat').value.trim() || DEFAULT_CATEGORY;
              var name = h.body.querySelector('#tplName').value.trim();
              if (!name) {
                return ZVX.host.messageDialog('テンプレート名を入力してください。', 'Zentrivox').then(function () { return false; });
              }
              var contents;
              try {
                contents = ZVX.docapi.exportHtml(true);
              } catch (err) {
                return ZVX.host.messageDialog('保存に失敗しました:\n' + ZVX.host.errorText(err), 'Zentrivox')
                  .then(function () { return false; });
              }
              return ZVX.host.invoke('save_user_template', { category: category, name: name, contents: contents })
                .then(function (path) {
                  ZVX.toast('テンプレートを保存しました: ' + fileNameOf(path));
                  return true;
                }, function (err) {
                  return ZVX.host.messageDialog('保存に失敗しました:\n' + ZVX.host.errorText(err), 'Zentrivox')
                    .then(function () { return false; });
                });
            }
          }
        ]
      });
      enterSubmits(handle);
    });
  }

  ZVX.templateDialog = templateDialog;
  ZVX.saveTemplateDialog = saveTemplateDialog;
  ZVX.templateKit = { groupTemplates: groupTemplates, thumbHtml: thumbHtml, enterSubmits: enterSubmits, fileNameOf: fileNameOf };
})();
