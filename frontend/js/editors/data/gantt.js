// Gantt editor (ZVX.ganttEditor): the task column's heading, the tick
// labels of the time axis and the tasks, each a bar placed by its start and
// end as percentages of the axis, optionally with its progress.
//
// Invariants:
// - All texts are plain: markup in names, ticks and labels is reduced to
//   its text when read.
// - A bar's place comes from its inline left and width (and the progress
//   from the fill's width); shown texts are read only for labels.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var K = ZVX.chartKit;

  var HINT = 'バーの位置は「開始%〜終了%」（時間軸全体を 0〜100% とした割合）で指定します。バー内ラベルは任意（例: 30%）。';

  function esc(s) { return ZVX.esc(s); }
  function pct(v) { return K.clamp(K.num(v, 0), 0, 100); }
  function firstTask() { return { name: '作業1', start: 0, end: 40, label: '', progOn: false, prog: 0 }; }
  function kids(el, sel) { return el ? Array.prototype.filter.call(el.children, function (c) { return c.matches(sel); }) : []; }

  /** The number of an inline length such as "30%" (not a number → 0). */
  function inlinePct(el, prop) { return K.lengthNum(el ? el.style.getPropertyValue(prop) : '', 0); }

  /**
   * Reads a Gantt chart.
   * @param {Element} el  div.gantt
   * @returns {{lead:string, ticks:string[], tasks:Array<{name:string, start:number, end:number, label:string, progOn:boolean, prog:number}>}}
   */
  function parseGantt(el) {
    var scale = kids(el, '.scale')[0];
    var lead = K.textOf(kids(scale, '.lead-cell')[0]) || '作業';
    var ticks = kids(kids(scale, '.ticks')[0], 'span').map(K.textOf);
    var tasks = kids(el, 'div.task').map(function (t) {
      var bar = kids(kids(t, '.track')[0], '.bar')[0] || null;
      var left = inlinePct(bar, 'left'), width = inlinePct(bar, 'width');
      var task = {
        name: K.textOf(kids(t, 'div.name')[0]),
        start: K.clamp(left, 0, 100), end: K.clamp(left + width, 0, 100),
        label: '', progOn: false, prog: 0
      };
      if (!bar) return task;
      var lab = kids(bar, 'span.lab')[0];
      var labT = kids(lab, 'span.t')[0];
      if (bar.classList.contains('prog')) {
        var fill = kids(bar, 'span.fill')[0];
        var fw = fill ? fill.style.getPropertyValue('width') : '';
        task.progOn = true;
        task.prog = K.clamp(fw ? K.lengthNum(fw, 0) : K.lengthNum(K.textOf(kids(lab, 'span.p')[0]), 0), 0, 100);
        task.label = K.textOf(labT);
      } else {
        // The older form kept the label (such as "30%") directly in the bar.
        task.label = labT ? K.textOf(labT) : K.textOf(bar);
      }
      return task;
    });
    return { lead: lead, ticks: ticks.length ? ticks : [''], tasks: tasks.length ? tasks : [firstTask()] };
  }

  function barHtml(t) {
    var s = pct(t.start), e = pct(t.end);
    var style = 'left:' + K.fmt(Math.min(s, e)) + '%;width:' + K.fmt(Math.abs(e - s)) + '%;';
    var label = t.label ? '<span class="t">' + esc(t.label) + '</span>' : '';
    if (t.progOn) {
      var p = K.fmt(pct(t.prog));
      return '<div class="bar prog" style="' + style + '"><span class="fill" style="width:' + p + '%;"></span>' +
        '<span class="lab">' + label + '<span class="p">' + p + '%</span></span></div>';
    }
    return '<div class="bar" style="' + style + '">' + (label ? '<span class="lab">' + label + '</span>' : '') + '</div>';
  }

  /**
   * The Gantt chart's HTML, one task per line.
   * @param {Object} m  a model as parseGantt gives it
   */
  function genGantt(m) {
    var ticks = m.ticks.length ? m.ticks : [''];
    var tasks = m.tasks.length ? m.tasks : [firstTask()];
    var lines = ['<div class="gantt">',
      '  <div class="scale"><div class="lead-cell">' + esc(m.lead) + '</div><div class="ticks">' +
        ticks.map(function (t) { return '<span>' + esc(t) + '</span>'; }).join('') + '</div></div>'];
    tasks.forEach(function (t) {
      lines.push('  <div class="task"><div class="name">' + esc(t.name) + '</div><div class="track">' + barHtml(t) + '</div></div>');
    });
    lines.push('</div>');
    return lines.join('\n');
  }

  function toolsHtml(m) {
    return '<label class="ch-lab gt-lab">作業列見出し <input type="text" class="gt-lead" value="' + esc(m.lead) + '"></label>' +
      '<span class="ch-lab gt-lab">時間目盛り</span><span class="ch-ticks gt-ticks"></span>' +
      '<button type="button" class="gt-addtick">＋目盛り</button>';
  }

  function ticksHtml(ticks) {
    return ticks.map(function (t, i) {
      return '<span class="gt-tick"><input type="text" class="gt-tk" data-i="' + i + '" placeholder="目盛り" value="' + esc(t) + '">' +
        '<button type="button" class="gt-deltick" data-i="' + i + '" title="目盛りを削除">×</button></span>';
    }).join('');
  }

  function rowsHtml(tasks) {
    return tasks.map(function (t, i) {
      return '<div class="ch-row" data-i="' + i + '"><span class="ch-no">' + (i + 1) + '</span>' +
        '<input type="text" class="gt-name" placeholder="作業名" value="' + esc(t.name) + '">' +
        '<label class="ch-lab">開始 <input type="number" class="gt-start" min="0" max="100" step="0.1" value="' + K.fmt(t.start) + '">%</label>' +
        '<label class="ch-lab">終了 <input type="number" class="gt-end" min="0" max="100" step="0.1" value="' + K.fmt(t.end) + '">%</label>' +
        '<label class="ch-lab"><input type="checkbox" class="gt-progon"' + (t.progOn ? ' checked' : '') + '> 進捗</label>' +
        '<label class="ch-lab">率 <input type="number" class="gt-prog" min="0" max="100" step="0.1" value="' + K.fmt(t.prog) + '"' +
        (t.progOn ? '' : ' disabled') + '>%</label>' +
        '<input type="text" class="gt-label" placeholder="バー内テキスト（任意）" value="' + esc(t.label) + '">' +
        K.rowButtons(i, tasks.length, true) + '</div>';
    }).join('');
  }

  /**
   * Opens the editor on a Gantt chart.
   * @param {Element} partEl  the part or an element inside it
   */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('.gantt') : null;
    if (!el) return null;
    var m = parseGantt(el);
    var startHtml = genGantt(m);
    var d = K.openDialog({
      title: 'ガントを編集', tools: toolsHtml(m), addLabel: '＋ 作業を追加',
      previewKey: 'ganttPreviewH', previewDef: 170, restMin: 160, initialFocus: '.gt-lead',
      onAdd: addTask,
      commit: function () { return K.commit(el, genGantt(m), startHtml, 'ガントを反映しました'); }
    });
    var tickBox = d.tools.querySelector('.gt-ticks');

    function addTask() {
      var last = m.tasks[m.tasks.length - 1];
      var from = last ? pct(last.end) : 0;
      m.tasks.push({ name: '作業' + (m.tasks.length + 1), start: from, end: Math.min(100, from + 30), label: '', progOn: false, prog: 0 });
      renderRows();
      K.focusField(d.rows.querySelector('.ch-row[data-i="' + (m.tasks.length - 1) + '"] .gt-name'));
    }
    function renderTicks() { tickBox.innerHTML = ticksHtml(m.ticks); refresh(); }
    function renderRows() { d.rows.innerHTML = rowsHtml(m.tasks); refresh(); }
    function refresh() { d.preview.show(genGantt(m)); }

    d.tools.addEventListener('input', function (e) {
      var t = e.target;
      if (t.classList.contains('gt-lead')) m.lead = t.value;
      else if (t.classList.contains('gt-tk')) m.ticks[Number(t.getAttribute('data-i'))] = t.value;
      refresh();
    });
    d.tools.addEventListener('click', function (e) {
      var b = e.target.closest('button');
      if (!b) return;
      if (b.classList.contains('gt-addtick')) {
        m.ticks.push('');
        renderTicks();
        K.focusField(tickBox.querySelector('.gt-tk[data-i="' + (m.ticks.length - 1) + '"]'));
      } else if (b.classList.contains('gt-deltick')) {
        var i = Number(b.getAttribute('data-i'));
        m.ticks.splice(i, 1);
        if (!m.ticks.length) m.ticks.push('');
        renderTicks();
        K.focusField(tickBox.querySelector('.gt-tk[data-i="' + Math.min(i, m.ticks.length - 1) + '"]'));
      }
    });
    d.rows.addEventListener('input', function (e) {
      var row = e.target.closest('.ch-row');
      if (!row) return;
      var t = m.tasks[Number(row.getAttribute('data-i'))], f = e.target;
      if (f.classList.contains('gt-name')) t.name = f.value;
      else if (f.classList.contains('gt-start')) t.start = pct(f.value);
      else if (f.classList.contains('gt-end')) t.end = pct(f.value);
      else if (f.classList.contains('gt-prog')) t.prog = pct(f.value);
      else if (f.classList.contains('gt-label')) t.label = f.value;
      else if (f.classList.contains('gt-progon')) {
        t.progOn = f.checked;
        row.querySelector('.gt-prog').disabled = !f.checked;
      }
      refresh();
    });
    d.rows.addEventListener('click', function (e) {
      var b = e.target.closest('button');
      var row = b && b.closest('.ch-row');
      if (!row || b.disabled) return;
      var i = Number(row.getAttribute('data-i'));
      if (!K.moveOrDelete(m.tasks, i, b, true)) return;
      if (!m.tasks.length) m.tasks.push(firstTask());
      renderRows();
      K.refocus(d.rows, 'data-i', K.indexAfter(b, i, m.tasks.length), b.classList[1]);
    });
    d.hint.textContent = HINT;
    renderTicks();
    renderRows();
    d.preview.restore();
    return d.handle;
  }

  ZVX.ganttEditor = { open: open, parseGantt: parseGantt, genGantt: genGantt };
})();
