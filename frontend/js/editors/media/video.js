// Video and audio editor (ZVX.videoEditor): four media parts in the image
// part's figure container: a video file, an audio file, a poster linking to
// a video page, and an embedded YouTube video (a poster and a link that the
// document runtime turns into a player over http or https). It also opens
// on a bare video or audio element; OK turns that into a figure.
//
// Invariants:
// - Referenced media are never read; the element keeps the reference in
//   src and the absolute path in data-zvx-abspath for the next save.
// - A YouTube part without a valid id has no href: a click must not open
//   the document itself.
// - An OK that changes nothing leaves the part and the history alone.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var DEFAULT_W = 400;
  var KIND_CLASS = { video: 'zvx-video', audio: 'zvx-audio', vlink: 'zvx-vlink', yt: 'zvx-ytembed' };
  var KINDS = [['video', '動画ファイル（mp4 / webm）'], ['vlink', '動画リンク（YouTube 等・ポスター画像＋リンク）'],
    ['yt', 'YouTube 埋め込み（ページの中で再生）'], ['audio', '音声ファイル（mp3 / wav 等）']];
  var KIND_NOTES = {
    video: '埋め込んだ動画は編集画面でも再生できます。ファイル参照の動画は、書き出した HTML をブラウザで開いたときに再生されます。',
    vlink: 'ポスター画像とリンクだけを置きます。押すとブラウザで動画のページが開きます。',
    yt: 'YouTube のプレーヤーは、文書を http / https で開いたときだけページの中に出ます。それ以外（ファイルとして開いたとき・編集画面・印刷）はポスターが出て、押すと YouTube のページが開きます。',
    audio: '再生バーを置きます。紙に印刷するとキャプションだけが出ます。'
  };
  var POSTER_NOTES = {
    video: 'ポスターは再生前の最初のコマの代わりに出ます。空欄なら動画の最初のコマが出ます。',
    vlink: 'リンクではポスターが見える部分のすべてです。必ず選んでください。',
    yt: 'ポスターはプレーヤーが出るまで（またはファイルとして開いたとき）に出ます。'
  };
  var AR = [['16x9', '16:9（横長・標準）'], ['4x3', '4:3'], ['9x16', '9:16（縦長・ショート動画）']];
  var CC = [['off', '出さない（標準）'], ['auto', 'YouTube に任せる'], ['on', '最初から出す']];
  var PRELOAD = [['metadata', '長さだけ先に読む（標準）'], ['none', '開くまで読まない'], ['auto', 'すぐ読み込む']];
  var MSG = {
    url: 'YouTube の動画の URL として読めません。動画のページのアドレスか、共有ボタンの URL を貼ってください。',
    start: '開始位置は「1:30」か「90」（秒）の形で入れてください。',
    end: '終了位置は「2:45」か「165」（秒）の形で入れてください。',
    order: '終了位置は開始位置より後にしてください。'
  };
  var MODEL_KEYS = ['kind', 'src', 'absPath', 'poster', 'posterAbs', 'ytId', 'ytStart', 'ytEnd', 'ytAr', 'ytClick', 'ytAutoplay',
    'ytCc', 'ytLoop', 'ytNoControls', 'ytNoFs', 'alt', 'caption', 'controls', 'autoplay', 'muted', 'loop', 'preload',
    'size', 'customW', 'align', 'float', 'framed', 'shadow', 'rounded', 'capOverlay', 'href', 'blank'];

  var kit = function () { return ZVX.figureKit; };
  function esc(s) { return ZVX.esc(s); }
  function ordered(m) { var o = {}; MODEL_KEYS.forEach(function (k) { o[k] = m[k]; }); return o; }
  function validId(id) { return ZVX.yt.ID_RE.test(String(id || '')); }

  /* {==================================================================
     Model and markup
     =================================================================== */

  /** @param {Element} el  a media figure, or a bare video or audio element */
  function parseMedia(el) {
    var fig = el.localName === 'figure' ? el : null;
    var has = function (c) { return !!fig && fig.classList.contains(c); };
    var kind = has('zvx-ytembed') ? 'yt' : has('zvx-vlink') ? 'vlink' : has('zvx-audio') || el.localName === 'audio' ? 'audio' : 'video';
    var media = fig ? fig.querySelector('video, audio') : el;
    var img = fig ? fig.querySelector('img') : null;
    var link = fig ? kit().ownChild(fig, 'a') : null;
    if (link && !link.hasAttribute('href')) link = null;
    var linkish = kind === 'vlink' || kind === 'yt';
    var data = function (n) { return fig ? fig.getAttribute('data-' + n) : null; };
    var int0 = function (v) { var n = parseInt(v, 10); return isFinite(n) && n > 0 ? n : 0; };
    var attr = function (n) { return !!media && media.hasAttribute(n); };
    return ordered(Object.assign({
      kind: kind,
      src: media ? media.getAttribute('src') || '' : '',
      absPath: media ? media.getAttribute('data-zvx-abspath') || '' : '',
      poster: linkish ? (img ? img.getAttribute('src') || '' : '') : (media ? media.getAttribute('poster') || '' : ''),
      posterAbs: linkish ? (img ? img.getAttribute('data-zvx-abspath') || '' : '') : (media ? media.getAttribute('data-zvx-posterabs') || '' : ''),
      ytId: data('yt') || '', ytStart: int0(data('yt-start')), ytEnd: int0(data('yt-end')),
      ytAr: has('yt-4x3') ? '4x3' : has('yt-9x16') ? '9x16' : '16x9',
      ytClick: data('yt-click') === '1', ytAutoplay: data('yt-autoplay') === '1',
      ytCc: data('yt-cc') === 'auto' || data('yt-cc') === 'on' ? data('yt-cc') : 'off',
      ytLoop: data('yt-loop') === '1', ytNoControls: data('yt-controls') === '0', ytNoFs: data('yt-fs') === '0',
      alt: img ? img.getAttribute('alt') || '' : '',
      caption: fig ? ZVX.brToPlain(kit().ownChild(fig, 'figcaption')) : '',
      controls: media ? attr('controls') : true, autoplay: attr('autoplay'), muted: attr('muted'), loop: attr('loop'),
      preload: media && media.getAttribute('preload') ? media.getAttribute('preload') : 'metadata'
    }, kit().readFrame(el, DEFAULT_W), {
      href: link ? link.getAttribute('href') : '',
      blank: link ? link.getAttribute('target') === '_blank' : true
    }));
  }

  function posterTag(m) {
    return ZVX.imgTag(m.poster, m.alt, m.posterAbs) + '<span class="vl-play" aria-hidden="true"></span>';
  }

  /** The media part's HTML. */
  function genMedia(m) {
    var audio = m.kind === 'audio', yt = m.kind === 'yt';
    var cap = String(m.caption || '');
    var cls = ['zvx-figure', KIND_CLASS[m.kind]].concat(kit().frameClasses(m));
    if (m.capOverlay && cap && !audio) cls.push('cap-overlay');
    if (yt && m.ytAr === '4x3') cls.push('yt-4x3');
    if (yt && m.ytAr === '9x16') cls.push('yt-9x16');
    var attrs = '';
    var id = yt && validId(m.ytId) ? m.ytId : '';
    if (id) {
      var start = m.ytStart > 0 ? Math.floor(m.ytStart) : 0;
      var end = m.ytEnd > 0 && m.ytEnd > start ? Math.floor(m.ytEnd) : 0;
      attrs += ' data-yt="' + esc(id) + '"' + (start ? ' data-yt-start="' + start + '"' : '') + (end ? ' data-yt-end="' + end + '"' : '') +
        (m.ytClick ? ' data-yt-click="1"' : '') + (m.ytClick && m.ytAutoplay ? ' data-yt-autoplay="1"' : '') +
        (m.ytCc === 'auto' || m.ytCc === 'on' ? ' data-yt-cc="' + m.ytCc + '"' : '') + (m.ytLoop ? ' data-yt-loop="1"' : '') +
        (m.ytNoControls ? ' data-yt-controls="0"' : '') + (m.ytNoFs ? ' data-yt-fs="0"' : '');
    }
    if (m.size === 'sz-custom') attrs += ' style="max-width:' + kit().intOr(m.customW, DEFAULT_W) + 'px"';
    var content;
    if (m.kind === 'vlink') {
      content = '<a href="' + esc(m.href || '#') + '"' + (m.blank ? ' target="_blank" rel="noopener"' : '') + '>' + posterTag(m) + '</a>';
    } else if (yt) {
      content = '<a' + (id ? ' href="' + esc(ZVX.yt.watchUrl(id, m.ytStart)) + '"' : '') + ' target="_blank" rel="noopener">' + posterTag(m) + '</a>';
    } else {
      var tag = audio ? 'audio' : 'video';
      var poster = !audio && m.poster && m.poster !== ZVX.VIDEO_PLACEHOLDER;
      content = '<' + tag + (m.src ? ' src="' + esc(m.src) + '"' : '') + (m.src && m.absPath ? ' data-zvx-abspath="' + esc(m.absPath) + '"' : '') +
        (poster ? ' poster="' + esc(m.poster) + '"' + (m.posterAbs ? ' data-zvx-posterabs="' + esc(m.posterAbs) + '"' : '') : '') +
        (m.controls ? ' controls' : '') + (m.autoplay ? ' autoplay' : '') + (m.muted || m.autoplay ? ' muted' : '') +
        (m.loop ? ' loop' : '') + (audio ? '' : ' playsinline') + ' preload="' + esc(m.preload || 'metadata') + '"></' + tag + '>';
    }
    return '<figure class="' + cls.join(' ') + '"' + attrs + '>' + content +
      (cap ? '<figcaption>' + ZVX.plainToBr(cap) + '</figcaption>' : '') + '</figure>';
  }

  /* }================================================================== */

  /* {==================================================================
     The dialog
     =================================================================== */

  function field(label, inner, cls) {
    return '<div class="zvx-field' + (cls ? ' ' + cls : '') + '"><label>' + esc(label) + '</label>' + inner + '</div>';
  }
  function chk(cls, label, on) {
    return '<label class="' + cls + '-row"><input type="checkbox" class="' + cls + '"' + (on ? ' checked' : '') + '> ' + esc(label) + '</label>';
  }

  function bodyHtml(m) {
    var o = kit().options;
    return '<div class="zvx-me">' +
      field('種類', '<select class="vd-kind">' + o(KINDS, m.kind) + '</select><div class="fnote vd-kindnote"></div>') +
      '<div class="vd-media"></div>' +
      field('ポスター画像（再生前に出す静止画）', '<div class="vd-poster"></div>' +
        '<div class="zvx-me-row vd-yt"><button type="button" class="zvx-tb-btn vd-thumb">YouTube のサムネイルを使う</button></div>' +
        '<div class="fnote vd-posternote"></div>', 'vd-posterrow') +
      '<div class="vd-yt">' +
      field('YouTube の動画の URL', '<input type="text" class="vd-url" value="' + esc(m.ytId && validId(m.ytId) ? ZVX.yt.watchUrl(m.ytId, 0) : '') + '">' +
        '<div class="fnote vd-urlnote"></div>') +
      '<div class="zvx-me-grid">' +
      field('開始位置（任意）', '<input type="text" class="vd-start" placeholder="例: 1:30（空欄＝最初から）" value="' + esc(ZVX.yt.fmt(m.ytStart)) + '">') +
      field('終了位置（任意）', '<input type="text" class="vd-end" placeholder="例: 2:45（空欄＝最後まで）" value="' + esc(ZVX.yt.fmt(m.ytEnd)) + '">') +
      field('縦横比', '<select class="vd-ar">' + o(AR, m.ytAr) + '</select>') +
      field('字幕', '<select class="vd-cc">' + o(CC, m.ytCc) + '</select>') + '</div>' +
      field('表示のしかた', '<select class="vd-mode">' + o([['direct', '最初から YouTube のプレーヤーを出す（標準）'],
        ['click', 'ポスターを出し、押したらプレーヤーにする（ページが軽い）']], m.ytClick ? 'click' : 'direct') + '</select>') +
      '<div class="zvx-me-chks">' + chk('vd-ytauto', '押したらすぐ再生を始める（自動再生）', m.ytAutoplay) + chk('vd-ytloop', 'くり返し再生', m.ytLoop) +
      chk('vd-ytnoctl', '操作バーを出さない', m.ytNoControls) + chk('vd-ytnofs', '全画面ボタンを出さない', m.ytNoFs) + '</div></div>' +
      '<div class="vd-vlink">' +
      field('リンク先（動画のページ）', '<input type="text" class="vd-href" value="' + esc(m.href === '#' ? '' : m.href) + '">' +
        chk('vd-blank', '新しいウインドウで開く（target=_blank）', m.blank) +
        '<div class="fnote">埋め込みコード（iframe）は文書から取り除かれるため、ポスター画像から動画のページへリンクします。</div>') + '</div>' +
      field('代替テキスト（alt）', '<input type="text" class="vd-alt" placeholder="動画の内容（読み上げ・代替表示用）" value="' + esc(m.alt) + '">', 'vd-altrow') +
      field('キャプション（空欄で非表示）', '<textarea class="vd-cap" rows="2" placeholder="動画の説明文（Enterで改行）">' + esc(m.caption) + '</textarea>') +
      '<div class="vd-play">' + field('再生の設定', '<div class="zvx-me-chks">' + chk('vd-controls', '再生コントロールを出す', m.controls) +
        chk('vd-autoplay', '自動再生', m.autoplay) + chk('vd-muted', 'ミュート（音を出さない）', m.muted || m.autoplay) +
        chk('vd-loop', 'くり返し再生', m.loop) + '</div><div class="fnote vd-playnote"></div>') +
      field('先読み', '<select class="vd-preload">' + o(PRELOAD, m.preload) + '</select>') + '</div>' +
      kit().frameFieldsHtml(m, { minW: 80 }) +
      '</div>';
  }

  /** @param {Element} partEl  a media figure, a bare video/audio, or an element inside a figure */
  function open(partEl) {
    var el = !partEl ? null : /^(video|audio)$/.test(partEl.localName) && !partEl.closest('.zvx-figure') ? partEl
      : partEl.closest ? partEl.closest('figure.zvx-figure') : null;
    if (!el) return null;
    var start = parseMedia(el);
    var handle = ZVX.openModal({
      title: '動画・音声を編集', size: 'mid', body: bodyHtml(start), initialFocus: '.vd-kind',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }]
    });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var all = function (s) { return Array.prototype.slice.call(body.querySelectorAll(s)); };
    var kind = start.kind;
    var mediaKind = null, media = null;
    var mediaValue = { src: start.src, absPath: start.absPath };
    var startPoster = start.poster === ZVX.VIDEO_PLACEHOLDER ? '' : start.poster;
    var poster = ZVX.imageSource(startPoster, { initialAbsPath: start.posterAbs || undefined });
    q('.vd-poster').appendChild(poster.el);
    var lastId = validId(start.ytId) ? start.ytId : '';
    var thumbSeq = 0;
    var extraNote = '';

    function buildMedia() {
      var want = kind === 'audio' ? 'audio' : kind === 'video' ? 'video' : null;
      if (want === mediaKind) return;
      if (media) mediaValue = { src: media.getSrc(), absPath: media.getAbsPath() };
      mediaKind = want;
      q('.vd-media').innerHTML = '';
      media = null;
      if (!want) return;
      media = ZVX.mediaSource(mediaValue.src, { kind: want, initialAbsPath: mediaValue.absPath || undefined });
      q('.vd-media').appendChild(media.el);
    }

    function posterAutomatic() {
      var s = poster.getSrc();
      return !s || s === ZVX.IMG_PLACEHOLDER || s === ZVX.VIDEO_PLACEHOLDER || ZVX.yt.isThumb(s);
    }

    function takeThumb(id, force) {
      if (!force && !posterAutomatic()) return;
      var mine = ++thumbSeq;
      poster.setSrc(ZVX.yt.thumb(id, 'hqdefault'));
      ZVX.yt.bestThumb(id).then(function (r) {
        if (mine !== thumbSeq || !document.contains(body) || !posterAutomatic()) return;
        if (r.ok) poster.setSrc(r.url);
        else { extraNote = 'サムネイルを読み込めませんでした（ネットにつながっていないのかもしれません）。URL が正しければ、つながった所で文書を開いたときに表示されます。'; urlNote(); }
      });
    }

    /** The YouTube fields' values and their problems. */
    function ytState() {
      var text = q('.vd-url').value.trim();
      var p = text ? ZVX.yt.parse(text) : null;
      var s = ZVX.yt.time(q('.vd-start').value), e = ZVX.yt.time(q('.vd-end').value);
      var problems = [];
      if (text && !p) problems.push(['url', MSG.url]);
      if (isNaN(s)) problems.push(['start', MSG.start]);
      if (isNaN(e)) problems.push(['end', MSG.end]);
      if (!isNaN(s) && !isNaN(e) && e > 0 && e <= s) problems.push(['end', MSG.order]);
      return { text: text, p: p, s: s, e: e, problems: problems };
    }

    function urlNote() {
      var y = ytState();
      var note = q('.vd-urlnote');
      var html;
      if (!y.text) html = 'YouTube の<b>共有ボタンの URL・アドレスバーの URL・埋め込みコード</b>のどれを貼ってもかまいません。';
      else if (!y.p) html = '';
      else {
        var s = y.s > 0 ? ZVX.yt.fmt(y.s) : '', e = y.e > 0 ? ZVX.yt.fmt(y.e) : '';
        html = '動画 ID：<b>' + esc(y.p.id) + '</b>' + (s && e ? '（' + s + '〜' + e + ' を再生）' : s ? '（' + s + ' から再生）' : e ? '（' + e + ' まで再生）' : '');
      }
      var lines = y.problems.map(function (x) { return esc(x[1]); });
      if (extraNote) lines.push(esc(extraNote));
      // The note is built from the editor's own texts and the escaped id.
      note.innerHTML = [html].concat(lines).filter(Boolean).join('<br>');
      note.classList.toggle('warn', y.problems.length > 0);
    }

    function onUrl() {
      var y = ytState();
      extraNote = '';
      if (y.p && y.p.id !== lastId) {
        lastId = y.p.id;
        q('.vd-start').value = y.p.start ? ZVX.yt.fmt(y.p.start) : '';
        q('.vd-end').value = '';
        if (y.p.short) { q('.vd-ar').value = '9x16'; extraNote = 'ショート動画の URL なので縦長（9:16）にしました。'; }
        takeThumb(y.p.id, false);
      } else if (y.p && y.p.start) {
        q('.vd-start').value = ZVX.yt.fmt(y.p.start);
      }
      urlNote();
    }

    function switchKind() {
      var prev = kind;
      kind = q('.vd-kind').value;
      if (prev === 'vlink' && kind === 'yt' && !q('.vd-url').value.trim() && ZVX.yt.parse(q('.vd-href').value)) {
        q('.vd-url').value = q('.vd-href').value.trim();
        onUrl();
      } else if (prev === 'yt' && kind === 'vlink' && !q('.vd-href').value.trim()) {
        var y = ytState();
        if (y.p) q('.vd-href').value = ZVX.yt.watchUrl(y.p.id, y.s > 0 ? y.s : 0);
      }
      sync();
    }

    function sync() {
      buildMedia();
      q('.vd-kindnote').textContent = KIND_NOTES[kind];
      q('.vd-posterrow').hidden = kind === 'audio';
      q('.vd-posternote').textContent = POSTER_NOTES[kind] || '';
      all('.vd-yt').forEach(function (x) { x.hidden = kind !== 'yt'; });
      q('.vd-vlink').hidden = kind !== 'vlink';
      q('.vd-altrow').hidden = kind !== 'vlink' && kind !== 'yt';
      q('.vd-play').hidden = kind !== 'video' && kind !== 'audio';
      var capRow = body.querySelector('.fk-chk-capOverlay');
      if (capRow) capRow.hidden = kind === 'audio';
      var click = q('.vd-mode').value === 'click';
      q('.vd-ytauto').disabled = !click;
      q('.vd-ytauto-row').classList.toggle('is-off', !click);
      var auto = q('.vd-autoplay').checked;
      if (auto) q('.vd-muted').checked = true;
      q('.vd-muted').disabled = auto;
      q('.vd-playnote').innerHTML = auto
        ? '<b>自動再生には「ミュート」が必要です</b>（音の出る動画を勝手に再生することは、どのブラウザでも止められます）。そのためミュートを外せないようにしています。'
        : !q('.vd-controls').checked ? '再生コントロールを出さないと、読む人は再生を始められません（自動再生・ミュート・くり返しを組み合わせた背景動画のときだけ使います）。' : '';
      kit().syncFrameFields(body);
      urlNote();
    }

    function readModel() {
      var m = Object.assign({}, start, kit().readFrameFields(body, DEFAULT_W), {
        kind: kind, caption: q('.vd-cap').value.trim()
      });
      if (kind === 'audio') m.capOverlay = start.capOverlay;
      if (kind === 'vlink') {
        Object.assign(m, { href: q('.vd-href').value.trim() || '#', blank: q('.vd-blank').checked, alt: q('.vd-alt').value.trim(), src: '', absPath: '' });
      } else if (kind === 'yt') {
        var y = ytState();
        var id = y.p ? y.p.id : '';
        Object.assign(m, {
          ytId: id, ytStart: validId(id) && y.s > 0 ? y.s : 0, ytEnd: validId(id) && y.e > 0 ? y.e : 0, ytAr: q('.vd-ar').value,
          ytClick: q('.vd-mode').value === 'click', ytAutoplay: q('.vd-ytauto').checked, ytCc: q('.vd-cc').value,
          ytLoop: q('.vd-ytloop').checked, ytNoControls: q('.vd-ytnoctl').checked, ytNoFs: q('.vd-ytnofs').checked,
          alt: q('.vd-alt').value.trim(), href: start.kind === 'yt' ? start.href : '', src: '', absPath: ''
        });
      } else {
        Object.assign(m, {
          src: media.getSrc(), absPath: media.getAbsPath(), controls: q('.vd-controls').checked, autoplay: q('.vd-autoplay').checked,
          muted: q('.vd-muted').checked, loop: q('.vd-loop').checked, preload: q('.vd-preload').value
        });
      }
      if (kind === 'audio') {
        m.poster = start.kind === 'audio' ? start.poster : '';
        m.posterAbs = start.kind === 'audio' ? start.posterAbs : '';
      } else {
        var ps = poster.getSrc();
        var unchangedPoster = ps === startPoster && start.poster === ZVX.VIDEO_PLACEHOLDER;
        m.poster = unchangedPoster ? start.poster : ps;
        m.posterAbs = /^https?:/i.test(ps) ? '' : poster.getAbsPath();
        if (kind === 'yt' && validId(m.ytId) && (!ps || ps === ZVX.IMG_PLACEHOLDER)) m.poster = ZVX.yt.thumb(m.ytId, 'hqdefault');
      }
      return ordered(m);
    }

    function commit() {
      if (kind === 'yt') {
        var bad = ytState().problems[0];
        if (bad) {
          ZVX.toast(bad[1].replace(/。$/, ''));
          q(bad[0] === 'url' ? '.vd-url' : bad[0] === 'start' ? '.vd-start' : '.vd-end').focus();
          return false;
        }
      }
      var m = readModel();
      var unchanged = el.localName === 'figure' && kit().same(m, start);
      kit().replacePart(el, genMedia(m), unchanged);
      ZVX.toast(kind === 'audio' ? '音声を反映しました' : '動画を反映しました');
      return true;
    }

    q('.vd-kind').addEventListener('change', switchKind);
    q('.vd-url').addEventListener('input', onUrl);
    q('.vd-thumb').addEventListener('click', function () {
      var y = ytState();
      if (!y.p) { ZVX.toast('先に YouTube の動画の URL を入れてください'); return; }
      takeThumb(y.p.id, true);
    });
    body.addEventListener('change', function (e) { if (e.target !== q('.vd-kind')) sync(); });
    body.addEventListener('input', function (e) { if (e.target.matches('.vd-start, .vd-end')) urlNote(); });
    sync();
    return handle;
  }

  /* }================================================================== */

  ZVX.videoEditor = { open: open, parseMedia: parseMedia, genMedia: genMedia };
})();
