// Drives Debian's chromium, headless, through the console's web pages over the
// DevTools protocol (node's own WebSocket, no package): log in, wait for a call
// on the live board, search the call records, draw the statistics, book a
// wake-up call, and save a screenshot of every page at each window size
// (1600x1000, 1024x768 and a tablet, 768x1024).
//
//   node --experimental-websocket webcheck.mjs URL NAME PASSWORD OUTDIR   (node 20, 21)
//   node webcheck.mjs URL NAME PASSWORD OUTDIR                            (node 22 on)
//
// Exits 0 when every step passed; prints one line per step.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [url, name, password, outDir] = process.argv.slice(2);
if (!url || !name || !outDir) {
  console.error('usage: webcheck.mjs URL NAME PASSWORD OUTDIR');
  process.exit(2);
}
mkdirSync(outDir, { recursive: true });
const browser = process.env.PBX_CHROMIUM || 'chromium';
const profile = mkdtempSync(join(tmpdir(), 'pbx-chromium-'));
const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--remote-debugging-port=0',
  '--hide-scrollbars', 'about:blank'];
// The sandbox cannot start as root; anyone else keeps it.
if (process.getuid && process.getuid() === 0) flags.unshift('--no-sandbox');

const child = spawn(browser, flags, { stdio: ['ignore', 'ignore', 'pipe'] });
let failed = false;
function finish(code) {
  child.kill('SIGKILL');
  setTimeout(() => { rmSync(profile, { recursive: true, force: true }); process.exit(code); }, 300);
}
const overall = setTimeout(() => { console.log('FAIL overall time-out'); finish(1); }, 150000);

const endpoint = await new Promise((resolve, reject) => {
  let text = '';
  child.stderr.on('data', (d) => {
    text += d.toString();
    const m = text.match(/DevTools listening on (ws:\/\/\S+)/);
    if (m) resolve(m[1]);
  });
  child.on('exit', () => reject(new Error('chromium ended: ' + text.slice(-500))));
});

const ws = new WebSocket(endpoint);
await new Promise((r) => ws.addEventListener('open', r, { once: true }));
let nextId = 1;
const pending = new Map();
ws.addEventListener('message', (ev) => {
  const m = JSON.parse(ev.data);
  if (m.id && pending.has(m.id)) {
    const { resolve, reject } = pending.get(m.id);
    pending.delete(m.id);
    if (m.error) reject(new Error(JSON.stringify(m.error)));
    else resolve(m.result);
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  ws.send(JSON.stringify({ id, method, params, sessionId }));
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}

const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
const page = (method, params) => send(method, params, sessionId);
await page('Page.enable');
await page('Runtime.enable');

async function evaluate(expression) {
  const r = await page('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
  if (r.exceptionDetails) throw new Error(r.exceptionDetails.text + ' in ' + expression);
  return r.result.value;
}
async function waitFor(what, expression, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    // While the page loads, its elements may not be there yet.
    if (await evaluate(`(() => { try { return Boolean(${expression}); } catch (e) { return false; } })()`)) return;
    if (Date.now() > end) throw new Error('time-out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}
async function step(label, fn) {
  try {
    await fn();
    console.log('ok   ' + label);
  } catch (e) {
    failed = true;
    console.log('FAIL ' + label + ': ' + e.message);
  }
}
async function screenshot(file) {
  const { data } = await page('Page.captureScreenshot', { format: 'png' });
  writeFileSync(join(outDir, file), Buffer.from(data, 'base64'));
}
async function size(width, height) {
  await page('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
}
const click = (selector) => evaluate(`document.querySelector(${JSON.stringify(selector)}).click()`);
const setValue = (id, value) =>
  evaluate(`(() => { const e = document.getElementById(${JSON.stringify(id)}); e.value = ${JSON.stringify(value)}; e.dispatchEvent(new Event('input')); })()`);

// A desk's screen, a small one, and a tablet held upright.
const sizes = [[1600, 1000], [1024, 768], [768, 1024]];
await size(...sizes[0]);
await page('Page.navigate', { url });

await step('login page', async () => {
  await waitFor('login form', "!document.getElementById('login').hidden");
  for (const [w, h] of sizes) { await size(w, h); await screenshot(`login-${w}x${h}.png`); }
  await size(...sizes[0]);
});
await step('wrong password refused', async () => {
  await setValue('loginName', name);
  await setValue('loginPassword', password + 'x');
  await click('#loginButton');
  await waitFor('refusal', "document.getElementById('loginError').textContent.includes('错误')");
});
await step('login', async () => {
  await setValue('loginPassword', password);
  await click('#loginButton');
  await waitFor('the board', "!document.getElementById('app').hidden");
});
await step('call on the live board', async () => {
  await waitFor('a call', "[...document.querySelectorAll('#buttons li')].some((li) => li.textContent.includes('出外线'))", 40000);
  await waitFor('live state', "document.getElementById('liveState').textContent === '实时更新中'");
  for (const [w, h] of sizes) { await size(w, h); await screenshot(`board-${w}x${h}.png`); }
  await size(...sizes[0]);
});
await step('call-record search', async () => {
  await click('#tabs button[data-view=records]');
  await setValue('recFrom', '2000-01-01');
  await setValue('recTo', '2099-12-31');
  await click('#recordsForm button[type=submit]');
  await waitFor('records', "document.getElementById('recTotals').textContent.startsWith('记录数：') && document.querySelectorAll('#recTable tbody tr').length > 0", 20000);
  await waitFor('a stored call', "!document.getElementById('recTotals').textContent.startsWith('记录数：0')", 20000);
  for (const [w, h] of sizes) { await size(w, h); await screenshot(`records-${w}x${h}.png`); }
  await size(...sizes[0]);
});
await step('statistics charts', async () => {
  await click('#tabs button[data-view=stats]');
  await setValue('statFrom', '2020-01-01');
  await setValue('statTo', '2029-12-31');
  await click('#statsForm button[type=submit]');
  await waitFor('charts', "document.querySelectorAll('#charts svg').length === 7", 20000);
  for (const [w, h] of sizes) { await size(w, h); await screenshot(`statistics-${w}x${h}.png`); }
  await size(...sizes[0]);
});
await step('wake-up call', async () => {
  await click('#tabs button[data-view=wakeups]');
  await setValue('wakeExt', '8001');
  await setValue('wakeTime', '07:30');
  await click('#wakeForm button[type=submit]');
  await waitFor('the booked call', "document.getElementById('wakeMessage').textContent === '存入成功' && document.querySelectorAll('#wakeTable tbody tr').length > 0");
  for (const [w, h] of sizes) { await size(w, h); await screenshot(`wakeups-${w}x${h}.png`); }
});
await step('logout', async () => {
  await click('#logout');
  await waitFor('login form', "!document.getElementById('login').hidden");
});

clearTimeout(overall);
console.log(failed ? 'FAILED' : 'PASSED');
finish(failed ? 1 : 0);
