// The raw HTML edit dialog (ZVX.editHtmlDialog), the fallback editor of
// every part and the editor of a custom-HTML part's inside, and the link
// dialog (ZVX.linkDialog) with the link writing both dialogs share
// (ZVX.linkKit).
//
// Invariants:
// - Typed HTML passes the cleaner ZVX.sanitize and the whitespace tidier
//   before it enters the document; the cleaner removes scripts, event
//   attributes and script-scheme addresses.
// - A link address the cleaner would refuse (a script scheme, a data: URL
//   that opens as a scriptable page) is refused with a toast and never
//   written; the dialog stays open with the user's text.
// - Each OK is one undoable change; an OK without a change adds none.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MSG_ONE_ROOT = 'ルート要素は1つにしてください';
  var MSG_SCRIPT_LINK = 'このリンク先は使えません（スクリプトを実行するアドレスです）';
  var LABEL_CUSTOM = 'カスタムHTML（中身だけを記述。複数要素OK。外側の入れ物は自動で保持されます）';
  var LABEL_PART = 'パーツのHTML（1つのルート要素にしてください）';
  var HREF_PLACEHOLDER = 'https://example.com/ または #セクションID';

  /* {====================================================================
   * Links
   * ==================================================================== */

  /** A link address the cleaner would take out: a script scheme, or a data: URL that opens as a page. */
  function refused(href) {
    var h = String(href || '').trim();
    return (typeof ZVX.isScriptUrl === 'function' && ZVX.isScriptUrl(h)) ||
      (typeof ZVX.isScriptableDataUrl === 'function' && ZVX.isScriptableDataUrl(h));
  }

  /** Writes href ("#" when empty), and target/rel for a new window. */
  function writeLink(el, href, blank) {
    var h = String(href || '').trim();
    el.setAttribute('href', h || '#');
    if (blank) {
      el.setAttribute('target', '_blank');
      el.setAttribute('rel', 'noopener');
    } else {
      el.removeAttribute('target');
      el.removeAttribute('rel');
    }
  }

  /**
   * The link dialog of a part that is a bare link.
   * @param {Element} el
   */
  function linkDialog(el) {
    if (!el) return undefined;
    var body = '<div class="zvx-field"><label for="zvxLinkHref">リンク先アドレス（href）</label>' +
      '<input type="text" id="zvxLinkHref" placeholder="' + ZVX.esc(HREF_PLACEHOLDER) + '"></div>' +
      '<label class="zvx-chk"><input type="checkbox" id="zvxLinkBlank">新しくウインドウを開く（target=_blank）</label>';
    var h = ZVX.openModal({
      title: 'リンクを編集', body: body,
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function (hd) {
          var href = hd.body.querySelector('#zvxLinkHref').value;
          var blank = hd.body.querySelector('#zvxLinkBlank').checked;
          if (refused(href)) { ZVX.toast(MSG_SCRIPT_LINK); return false; }
          if (!el.isConnected) return true;
          var before = [el.getAttribute('href'), el.getAttribute('target'), el.getAttribute('rel')];
          var probe = el.cloneNode(false);
          writeLink(probe, href, blank);
          var after = [probe.getAttribute('href'), probe.getAttribute('target'), probe.getAttribute('rel')];
          if (before.join('\u0000') === after.join('\u0000')) return true;
          ZVX.editor.applyChange(function () { writeLink(el, href, blank); });
          return true;
        } }
      ]
    });
    h.body.querySelector('#zvxLinkHref').value = el.getAttribute('href') || '';
    h.body.querySelector('#zvxLinkBlank').checked = el.getAttribute('target') === '_blank';
    return h;
  }

  /* }====================================================================
   * HTML edit dialog
   * ==================================================================== */

  /** Typed HTML as a cleaned template content of the part's document. */
  function cleanedContent(el, text) {
    var tpl = el.ownerDocument.createElement('template');
    tpl.innerHTML = String(text).trim();
    if (typeof ZVX.sanitize === 'function') ZVX.sanitize(tpl);
    if (typeof ZVX.tidySpace === 'function') ZVX.tidySpace(tpl);
    return tpl.content;
  }

  /**
   * Edits a part's outer HTML (one element), or a custom-HTML part's inside.
   * @param {Element} el
   */
  function editHtmlDialog(el) {
    if (!el) return undefined;
    var custom = el.classList && el.classList.contains('zvx-custom');
    var shown = ZVX.editor.cleanHtml(custom ? ZVX.leadBreaks.innerHtml(el) : ZVX.leadBreaks.outerHtml(el));
    var body = '<div class="zvx-field"><label for="zvxHtmlText">' + ZVX.esc(custom ? LABEL_CUSTOM : LABEL_PART) + '</label>' +
      '<textarea id="zvxHtmlText" class="code" rows="18" spellcheck="false"></textarea></div>';
    var h = ZVX.openModal({
      title: 'HTMLを編集', size: 'mid', body: body,
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function (hd) {
          var text = hd.body.querySelector('#zvxHtmlText').value;
          if (text === shown) return true;
          if (!el.isConnected) return true;
          var content = cleanedContent(el, text);
          if (custom) {
            ZVX.editor.applyChange(function () {
              el.textContent = '';
              el.appendChild(content);
            });
            return true;
          }
          var roots = Array.prototype.filter.call(content.childNodes, function (n) { return n.nodeType === 1; });
          if (roots.length !== 1) { ZVX.toast(MSG_ONE_ROOT); return false; }
          var fresh = roots[0];
          ZVX.editor.applyChange(function () {
            el.replaceWith(fresh);
            var state = ZVX.editorKit && ZVX.editorKit.state;
            if (state) state.sel = [fresh];
          });
          return true;
        } }
      ]
    });
    var ta = h.body.querySelector('#zvxHtmlText');
    ta.value = shown;
    return h;
  }

  /* }==================================================================== */

  ZVX.editHtmlDialog = editHtmlDialog;
  ZVX.linkDialog = linkDialog;
  ZVX.linkKit = { refused: refused, write: writeLink, MSG_REFUSED: MSG_SCRIPT_LINK };
})();
