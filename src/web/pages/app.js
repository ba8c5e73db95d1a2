'use strict';
// The console's web pages: login, live board, call records, statistics and
// wake-up calls, over the JSON API of the same program. No outside files.
(function () {
  const $ = (id) => document.getElementById(id);
  const SVG = 'http://www.w3.org/2000/svg';
  let csrf = '';
  let live = null;
  let loggedIn = false;
  let recPage = 1;
  const pageSize = 50;

  async function api(method, path, body) {
    const init = { method, credentials: 'same-origin', headers: {} };
    if (method !== 'GET') init.headers['X-CSRF-Token'] = csrf;
    if (body !== undefined) {
      init.headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(body);
    }
    const res = await fetch('/api/v1/' + path, init);
    let json = {};
    try { json = await res.json(); } catch (e) { json = { error: '服务器没有应答' }; }
    if (res.status === 401 && path !== 'login') showLogin();
    return { status: res.status, ok: res.ok, json };
  }

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function today(offset) {
    const d = new Date();
    d.setDate(d.getDate() + (offset || 0));
    const p = (n) => String(n).padStart(2, '0');
    return d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate());
  }

  // ---- login ----
  function showLogin() {
    loggedIn = false;
    if (live) { live.onclose = null; live.close(); live = null; }
    $('app').hidden = true;
    $('login').hidden = false;
    $('loginName').focus();
  }

  function showApp(session) {
    loggedIn = true;
    csrf = session.csrfToken;
    $('operator').textContent = session.operator;
    document.querySelectorAll('#tabs button[data-full]').forEach((b) => { b.hidden = session.restricted; });
    $('login').hidden = true;
    $('app').hidden = false;
    show('board');
    connectLive();
  }

  $('loginForm').addEventListener('submit', async (ev) => {
    ev.preventDefault();
    $('loginError').textContent = '';
    $('loginButton').disabled = true;
    const r = await api('POST', 'login', { name: $('loginName').value, password: $('loginPassword').value });
    $('loginButton').disabled = false;
    $('loginPassword').value = '';
    if (r.ok) showApp(r.json);
    else $('loginError').textContent = r.json.error || '登录失败';
  });

  $('logout').addEventListener('click', async () => {
    await api('POST', 'logout');
    showLogin();
  });

  // ---- views ----
  function show(view) {
    document.querySelectorAll('#tabs button').forEach((b) => b.classList.toggle('active', b.dataset.view === view));
    document.querySelectorAll('.view').forEach((v) => { v.hidden = v.id !== 'view-' + view; });
    if (view === 'wakeups') loadWakeUps();
  }
  document.querySelectorAll('#tabs button').forEach((b) => b.addEventListener('click', () => show(b.dataset.view)));

  // ---- board ----
  const extCells = [], trunkCells = [], buttonItems = [];
  function buildBoard() {
    for (let p = 1; p <= 256; ++p) { const c = el('div', 'cell empty'); c.id = 'ext-' + p; $('extensions').append(c); extCells[p] = c; }
    for (let t = 1; t <= 32; ++t) { const c = el('div', 'cell empty', '外线' + t); c.id = 'trunk-' + t; $('trunks').append(c); trunkCells[t] = c; }
    for (let k = 1; k <= 30; ++k) { const li = el('li'); li.id = 'button-' + k; $('buttons').append(li); buttonItems[k] = li; }
  }
  function setExtension(e) {
    const c = extCells[e.port];
    if (!c) return;
    c.textContent = e.busy ? e.text.trim() : (e.number || '');
    c.title = '物理号码 ' + e.port;
    c.className = 'cell' + (e.busy ? ' busy' : (e.number ? '' : ' empty'));
  }
  function setTrunk(t) {
    const c = trunkCells[t.trunk];
    if (!c) return;
    c.textContent = t.inUse ? t.text.trim() : '外线' + t.trunk;
    c.className = 'cell' + (t.inUse ? ' busy' : ' empty');
  }
  function setButton(b) {
    const li = buttonItems[b.button];
    if (!li) return;
    // The exchange's captions break their lines with a carriage return.
    li.textContent = b.caption.replace(/\r\n?/g, '\n');
    li.className = b.caption ? 'p' + b.picture : '';
  }
  function setLamp(l) { $('lamp').className = 'lamp ' + l.lamp; }
  function applyBoard(board) {
    setLamp(board);
    board.extensions.forEach(setExtension);
    board.trunks.forEach(setTrunk);
    board.buttons.forEach(setButton);
  }
  function connectLive() {
    if (live) return;
    const ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/api/v1/live');
    live = ws;
    ws.onopen = () => { $('liveState').textContent = '实时更新中'; };
    ws.onmessage = (ev) => {
      const m = JSON.parse(ev.data);
      if (m.type === 'board') applyBoard(m.board);
      else if (m.type === 'extension') setExtension(m);
      else if (m.type === 'trunk') setTrunk(m);
      else if (m.type === 'button') setButton(m);
      else if (m.type === 'lamp') setLamp(m);
    };
    ws.onclose = () => {
      live = null;
      $('liveState').textContent = '实时连接已断开';
      if (loggedIn) setTimeout(async () => {
        const s = await api('GET', 'session');
        if (s.ok) connectLive();
      }, 3000);
    };
  }

  // ---- call records ----
  async function loadRecords() {
    $('recError').textContent = '';
    const q = new URLSearchParams({ from: $('recFrom').value, to: $('recTo').value, page: recPage, pageSize });
    if ($('recExt').value) q.set('extension', $('recExt').value);
    if ($('recSettled').checked) q.set('settled', '1');
    const r = await api('GET', 'records?' + q.toString());
    const body = $('recTable').tBodies[0];
    body.replaceChildren();
    if (!r.ok) { $('recError').textContent = r.json.error || '查询失败'; return; }
    const cols = ['calling', 'calledno', 'addr', 'usetime', 'endtime', 'price', 'addfee', 'totalfee', 'zhanghao'];
    r.json.records.forEach((row) => {
      const tr = el('tr', row.settledat ? 'settled' : '');
      cols.forEach((c) => tr.append(el('td', '', row[c] === null || row[c] === undefined ? '' : String(row[c]))));
      body.append(tr);
    });
    if (!r.json.records.length) { const tr = el('tr'); const td = el('td', '', '没有检索到相关记录'); td.colSpan = 9; tr.append(td); body.append(tr); }
    const pages = Math.max(1, Math.ceil(r.json.count / pageSize));
    $('recTotals').textContent = '记录数：' + r.json.count + '　总话费:' + Number(r.json.totalFee.toFixed(4));
    $('recPage').textContent = '第 ' + recPage + ' / ' + pages + ' 页';
    $('recPrev').disabled = recPage <= 1;
    $('recNext').disabled = recPage >= pages;
  }
  $('recordsForm').addEventListener('submit', (ev) => { ev.preventDefault(); recPage = 1; loadRecords(); });
  $('recPrev').addEventListener('click', () => { recPage = Math.max(1, recPage - 1); loadRecords(); });
  $('recNext').addEventListener('click', () => { recPage += 1; loadRecords(); });

  // ---- statistics (SVG charts from the API's aggregates) ----
  function svg(tag, attrs, text) {
    const e = document.createElementNS(SVG, tag);
    Object.entries(attrs).forEach(([k, v]) => e.setAttribute(k, v));
    if (text !== undefined) e.textContent = text;
    return e;
  }
  // series: [{ values, color, name }]; stacked bars when stack is set.
  function barChart(title, labels, series, opts) {
    opts = opts || {};
    const W = 460, H = 220, L = 44, B = 46, T = 18, R = 8;
    const box = el('div', 'chart');
    box.append(el('h3', '', title));
    const s = svg('svg', { viewBox: `0 0 ${W} ${H}`, role: 'img', 'aria-label': title });
    const totals = labels.map((_, i) => opts.stack ? series.reduce((a, x) => a + x.values[i], 0) : Math.max(...series.map((x) => x.values[i])));
    let max = Math.max(0, ...totals);
    if (max <= 0) max = 1;
    const plotW = W - L - R, plotH = H - T - B;
    for (let g = 0; g <= 4; ++g) {
      const y = T + plotH - plotH * g / 4;
      s.append(svg('line', { x1: L, x2: W - R, y1: y, y2: y, stroke: '#e1e7ed' }));
      s.append(svg('text', { x: L - 4, y: y + 3, 'text-anchor': 'end' }, String(Number((max * g / 4).toFixed(2)))));
    }
    const slot = plotW / Math.max(1, labels.length);
    const barW = opts.stack ? slot * 0.7 : slot * 0.7 / series.length;
    labels.forEach((label, i) => {
      let base = 0;
      series.forEach((x, j) => {
        const v = x.values[i];
        const h = plotH * v / max;
        const xPos = L + slot * i + slot * 0.15 + (opts.stack ? 0 : j * barW);
        const yPos = T + plotH - h - (opts.stack ? plotH * base / max : 0);
        const r = svg('rect', { x: xPos, y: yPos, width: Math.max(1, barW), height: Math.max(0, h), fill: x.color });
        r.append(svg('title', {}, label + ' ' + x.name + ': ' + Number(v.toFixed(4))));
        s.append(r);
        if (opts.stack) base += v;
      });
      const every = Math.ceil(labels.length / 12);
      if (i % every === 0) {
        const tx = L + slot * i + slot / 2, ty = H - B + 12;
        s.append(svg('text', { x: tx, y: ty, 'text-anchor': 'end', transform: `rotate(-35 ${tx} ${ty})` }, label));
      }
    });
    series.forEach((x, j) => {
      s.append(svg('rect', { x: L + j * 90, y: 2, width: 10, height: 10, fill: x.color }));
      s.append(svg('text', { x: L + j * 90 + 14, y: 11 }, x.name));
    });
    box.append(s);
    return box;
  }
  async function loadStats() {
    $('statError').textContent = '';
    const q = new URLSearchParams({ from: $('statFrom').value, to: $('statTo').value });
    const r = await api('GET', 'statistics?' + q.toString());
    const charts = $('charts');
    charts.replaceChildren();
    if (!r.ok) { $('statError').textContent = r.json.error || '统计失败'; return; }
    const f = r.json;
    const days = f.days.map((d) => d.label);
    // Long ranges come by week or by month, as in the statistics window.
    const per = { day: '每日', week: '每周', month: '每月' }[f.period] || '每日';
    charts.append(barChart(per + '通话次数', days, [{ name: '次数', color: '#1f77b4', values: f.days.map((d) => d.calls) }]));
    charts.append(barChart(per + '话费', days, [{ name: '话费', color: '#ff7f0e', values: f.days.map((d) => d.charge) }]));
    charts.append(barChart('各小时通话次数', f.hours.map((h) => String(h.hour)), [{ name: '次数', color: '#2ca02c', values: f.hours.map((h) => h.calls) }]));
    charts.append(barChart('话费最高的分机', f.extensions.map((x) => x.extension), [{ name: '话费', color: '#9467bd', values: f.extensions.map((x) => x.charge) }]));
    charts.append(barChart('话费最高的地区', f.destinations.map((x) => x.place), [{ name: '话费', color: '#8c564b', values: f.destinations.map((x) => x.charge) }]));
    const quarters = f.trunkLoad.map((q) => String(Math.floor(q.quarter / 4)).padStart(2, '0') + ':' + String(q.quarter % 4 * 15).padStart(2, '0'));
    charts.append(barChart('外线占用(每刻钟)', quarters, [
      { name: '平均', color: '#17becf', values: f.trunkLoad.map((q) => q.average) },
      { name: '最高', color: '#d62728', values: f.trunkLoad.map((q) => q.peak) }]));
    charts.append(barChart(per + '来电接听与未接', f.incoming.map((d) => d.label), [
      { name: '已接', color: '#2ca02c', values: f.incoming.map((d) => d.answered) },
      { name: '未接', color: '#d62728', values: f.incoming.map((d) => d.missed) }], { stack: true }));
  }
  $('statsForm').addEventListener('submit', (ev) => { ev.preventDefault(); loadStats(); });

  // ---- wake-up calls ----
  async function loadWakeUps() {
    const r = await api('GET', 'wakeups');
    const body = $('wakeTable').tBodies[0];
    body.replaceChildren();
    if (!r.ok) { $('wakeMessage').textContent = r.json.error || '查询失败'; return; }
    r.json.wakeups.forEach((w) => {
      const tr = el('tr');
      [w.extension, w.time, w.rung, w.created || '', w.position].forEach((v) => tr.append(el('td', '', String(v))));
      const td = el('td');
      const del = el('button', '', '删除');
      del.addEventListener('click', async () => {
        if (!confirm('确定删除这条叫醒吗？')) return;
        const d = await api('DELETE', 'wakeups/' + w.id);
        $('wakeMessage').textContent = d.json.message || d.json.error;
        loadWakeUps();
      });
      td.append(del);
      tr.append(td);
      body.append(tr);
    });
  }
  $('wakeForm').addEventListener('submit', async (ev) => {
    ev.preventDefault();
    const r = await api('POST', 'wakeups', { extension: $('wakeExt').value, time: $('wakeTime').value });
    $('wakeMessage').textContent = r.json.message || r.json.error;
    if (r.ok) loadWakeUps();
  });

  // ---- start ----
  buildBoard();
  $('recFrom').value = today(-1); $('recTo').value = today(0);
  $('statFrom').value = today(-6); $('statTo').value = today(0);
  api('GET', 'session').then((r) => { if (r.ok) showApp(r.json); else showLogin(); });
})();
