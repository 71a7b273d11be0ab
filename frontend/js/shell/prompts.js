// Skill prompt copy actions: hand the AI skill pack to the user through the
// clipboard.
//
// copySkillPrompt (menu id "copy_skill_prompt") copies a short prompt that
// tells an agent where the installed skill lies on this machine.
// copyCompactSkill (menu id "copy_compact_skill") copies the compact skill's
// text for a web AI chat; the user picks the optional parts, because the
// longer an instruction is, the less reliably a chat keeps its finer rules.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var BASIC = 'SKILL.md';
  // ORDER COMPACT ADDONS: also the order of the copied text.
  var COMPACT_ADDONS = [
    { file: 'SKILL_parts.md', label: '追加パーツ',
      desc: 'グラフ（円・棒）・帳票（見積/請求）・表紙と目次・KPI・入れ子ブロック・見出しと装飾の残り' },
    { file: 'SKILL_diagrams.md', label: '図解の作例',
      desc: '流れ図・分岐・システム構成図・処理フローの作例（どの場面でどのアイコンをどう並べるか）' }
  ];
  var COPY_FAILED = 'クリップボードへのコピーに失敗しました';

  function esc(s) {
    return typeof ZVX.esc === 'function' ? ZVX.esc(s)
      : String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }

  function grouped(n) {
    return Number(n).toLocaleString();
  }

  /**
   * Size of a text for the dialog: characters (UTF-16 units, to the nearest
   * hundred) and tokens (one per unit above 127, one per 3.6 others).
   * Characters, not bytes: Japanese takes three bytes a character.
   * @param {string} text
   * @returns {{chars: number, tokens: number, label: string}}
   */
  function sizeEstimate(text) {
    var s = String(text || '');
    var wide = 0;
    for (var i = 0; i < s.length; i++) if (s.charCodeAt(i) > 127) wide++;
    var chars = Math.round(s.length / 100) * 100;
    var tokens = Math.round(wide + (s.length - wide) / 3.6);
    return { chars: chars, tokens: tokens, label: '約 ' + grouped(chars) + ' 字・目安 ' + grouped(tokens) + ' トークン' };
  }

  /**
   * The prompt naming the skill folder. The separator follows the folder's
   * own form: "/" when it holds "/" and no "\", else "\".
   * @param {string} folder
   * @returns {string}
   */
  function skillPrompt(folder) {
    var f = String(folder);
    var sep = f.indexOf('/') >= 0 && f.indexOf('\\') < 0 ? '/' : '\\';
    var base = f;
    while (base.length && base.charAt(base.length - 1) === sep) base = base.slice(0, -1);
    return [
      'Zentrivo ドキュメント作成スキルを読み込んでください。',
      'スキルの場所: ' + base + sep + 'SKILL.md',
      'まず SKILL.md を読み、必要に応じて references' + sep + '（components.md / themes.md / icons.md）も参照してください。',
      '以後、このスキルの HTML/CSS ライブラリで文書を作成・編集します。'
    ].join('\n');
  }

  function writeClipboard(text) {
    return ZVX.host.invoke('clipboard_write_text', { text: text });
  }

  /** The action "copy_skill_prompt". */
  function copySkillPrompt() {
    return ZVX.host.invoke('zentrivo_skill_path', {}).then(null, function () { return ''; }).then(function (folder) {
      if (!folder) {
        ZVX.toast('Zentrivo スキルが見つかりません（インストールを確認してください）');
        return undefined;
      }
      return writeClipboard(skillPrompt(folder)).then(function () {
        ZVX.toast('スキル読込プロンプトをクリップボードにコピーしました');
      }, function () {
        ZVX.toast(COPY_FAILED);
      });
    });
  }

  function readCompact(name) {
    return ZVX.host.invoke('zentrivo_compact_text', { name: name });
  }

  function dialogBody(basic, addons) {
    var html = '<div class="zvx-field"><span class="lbl">渡すもの</span>' +
      '<label class="zvx-chk"><input type="checkbox" checked disabled> 基本（' + esc(sizeEstimate(basic).label) + '）</label>' +
      '<div class="fnote">文章・見出し・リスト・表・パネル・図解の基本。ふだんの資料はこれで足ります（必ず入ります）</div>';
    addons.forEach(function (a, i) {
      html += '<label class="zvx-chk"><input type="checkbox" data-addon="' + i + '"> ＋' + esc(a.label) +
        '（＋' + esc(grouped(sizeEstimate(a.text).chars)) + ' 字）</label>' +
        '<div class="fnote">' + esc(a.desc) + '</div>';
    });
    html += '</div>' +
      '<div class="zvx-field"><div>コピーする量：<b class="zvx-skill-total"></b></div>' +
      '<div class="fnote">迷ったら<b>基本だけ</b>で始めてください。<b>長い指示ほど細かい規則が守られにくくなります</b>' +
      'ので、グラフ・帳票・図解が要るときだけ足します。</div></div>' +
      '<div class="zvx-field"><span class="lbl">使い方（この順に進めます）</span><ol class="zvx-steps">' +
      '<li><b>コピー</b>を押す（この画面）</li>' +
      '<li>Web版のAI（ChatGPT・Claude・Gemini など）の入力欄に<b>貼り付け</b>、続けて作りたい文書を頼む</li>' +
      '<li>AI が出した HTML を、<b>AI 側のコピーボタン</b>でコピーする<br>' +
      '<span class="fnote">画面の文字を範囲選択してコピーすると、HTML ではなく整形済みの文字になり取り込めません</span></li>' +
      '<li>Zentrivox の <b>ファイル →「コンパクト版Zentrivo HTMLを取り込み...」</b>に貼り付け、' +
      '<b>［取り込む前に確かめる］</b>→ 問題がなければ<b>［取り込む］</b></li>' +
      '</ol></div>' +
      '<div class="fnote">CSS もアイコンの絵も AI には書かせません（Zentrivox が取り込みのときに付けます）。' +
      'アイコン名の間違い・知らないクラスは、確かめる段階で一覧にして知らせます。</div>';
    return html;
  }

  /** The action "copy_compact_skill". */
  function copyCompactSkill() {
    var basic = null;
    return readCompact(BASIC).then(function (text) {
      basic = String(text === null || text === undefined ? '' : text);
      // An older resource pack without an optional part still serves the basic one.
      return Promise.all(COMPACT_ADDONS.map(function (a) {
        return readCompact(a.file).then(function (t) { return t ? String(t) : ''; }, function () { return ''; });
      }));
    }, function (err) {
      ZVX.host.messageDialog('コンパクト版スキルを読み取れませんでした:\n' + ZVX.host.errorText(err), 'Zentrivox');
      return null;
    }).then(function (texts) {
      if (!texts) return undefined;
      if (basic === '') {
        ZVX.toast('コンパクト版スキルが空です');
        return undefined;
      }
      var addons = [];
      COMPACT_ADDONS.forEach(function (a, i) {
        if (texts[i]) addons.push({ file: a.file, label: a.label, desc: a.desc, text: texts[i] });
      });
      openCompactDialog(basic, addons);
      return undefined;
    });
  }

  function openCompactDialog(basic, addons) {
    var ticked = function (body) {
      return addons.filter(function (a, i) {
        var box = body.querySelector('input[data-addon="' + i + '"]');
        return !!box && box.checked;
      });
    };
    var textOf = function (chosen) {
      return [basic].concat(chosen.map(function (a) { return a.text; })).join('\n');
    };
    var handle = ZVX.openModal({
      title: 'コンパクト版スキル（Web版AI用）をコピー',
      size: 'mid',
      body: dialogBody(basic, addons),
      buttons: [
        { label: 'キャンセル' },
        { label: 'コピー', primary: true, onClick: function (h) {
          var chosen = ticked(h.body);
          var text = textOf(chosen);
          return writeClipboard(text).then(function () {
            var names = chosen.map(function (a) { return a.label; });
            ZVX.toast('コンパクト版スキル（基本' + (names.length ? '＋' + names.join('＋') : '') + '・約 ' +
              grouped(sizeEstimate(text).chars) + ' 字）をコピーしました。Web版のAIの入力欄に貼り付けてください', 5000);
          }, function () {
            ZVX.toast(COPY_FAILED);
          });
        } }
      ]
    });
    var total = handle.body.querySelector('.zvx-skill-total');
    var update = function () { total.textContent = sizeEstimate(textOf(ticked(handle.body))).label; };
    handle.body.addEventListener('change', update);
    update();
    return handle;
  }

  ZVX.copySkillPrompt = copySkillPrompt;
  ZVX.copyCompactSkill = copyCompactSkill;
  ZVX.prompts = { COMPACT_ADDONS: COMPACT_ADDONS, sizeEstimate: sizeEstimate, skillPrompt: skillPrompt };
})();
