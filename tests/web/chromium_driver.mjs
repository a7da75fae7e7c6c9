// Drives headless Chromium over the DevTools protocol on a pipe (no network
// port, no modules beyond node's own), for the page's tests and benchmark.
//
//   node chromium_driver.mjs still PAGE QUERY OUT.png
//       opens PAGE?QUERY (a test-mode query: virtual=1&at=...) in a 720x400
//       view, waits until the page holds its still, and writes a screenshot
//   node chromium_driver.mjs live PAGE OUT.json [--enter-at MS] [--shot OUT.png] [--query Q] [--touch]
//       opens PAGE?trace=1, presses a key to start the show, types Enter MS
//       ms later (default 0) as a real key press, waits for the show to end,
//       and writes what the page measured, the browser's CPU time while the
//       show ran, and (with --shot) a screenshot of the end; with --touch,
//       on a touch screen, taps instead of each key press
//   node chromium_driver.mjs layout PAGE WIDTH HEIGHT RATIO OUT.json
//       opens PAGE in a view of WIDTH x HEIGHT CSS pixels at RATIO device
//       pixels each, and writes where the picture lies and what the
//       full-screen control does when clicked
//   node chromium_driver.mjs scaled PAGE QUERY WIDTH HEIGHT RATIO SHOT.png PICTURE.png OUT.json
//       opens PAGE?QUERY (test mode) on a phone's screen of WIDTH x HEIGHT
//       CSS pixels at RATIO device pixels each (the browser's own screen of
//       that many, so that the page is laid out in device pixels as on a
//       phone, not a tab's view made to say so), waits for the still, and
//       writes the whole screen in device pixels (SHOT.png), the picture read
//       back from it at the middle of each of its 720x400 pixels
//       (PICTURE.png), and where the picture lies, how it is scaled and how
//       many of the screen's pixels on it are of a colour the picture does
//       not have, as smoothing makes (OUT.json)
//   node chromium_driver.mjs evaluate PAGE EXPRESSION OUT.json
//       opens PAGE and writes the value of EXPRESSION on it, as JSON
//
// Prints one line on stderr and exits 1 when something fails.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const kWidth = 720;
const kHeight = 400;

function fail(line) {
  process.stderr.write(`chromium_driver: ${line}\n`);
  process.exit(1);
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

class Browser {
  // deviceScale: the screen's own device pixels a CSS pixel, as a phone's
  // is, where pages are laid out in device pixels; a tab's view that says
  // ratio 0 keeps it. (A ratio the tab is given lays the page out in CSS
  // pixels and only draws it finer.)
  constructor({ deviceScale = 0 } = {}) {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vif-chromium-'));
    const args = [
      '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${this.profile}`,
      '--remote-debugging-pipe', `--window-size=${kWidth},${kHeight}`, '--force-color-profile=srgb',
      '--hide-scrollbars', '--mute-audio', '--allow-file-access-from-files',
    ];
    if (deviceScale > 0) args.push(`--force-device-scale-factor=${deviceScale}`);
    // Chromium's sandbox refuses to start as root.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    args.push('about:blank');
    this.child = spawn(process.env.CHROMIUM || 'chromium', args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    this.log = '';
    this.child.stderr.on('data', (d) => { this.log = (this.log + d).slice(-4000); });
    this.child.on('error', (e) => fail(`cannot start chromium: ${e.message}`));
    this.child.on('exit', (code) => { if (!this.closing) fail(`chromium ended (${code}): ${this.log.trim().split('\n').pop()}`); });
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    let buffered = '';
    this.child.stdio[4].on('data', (data) => {
      buffered += data.toString('utf8');
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        if (message.id && this.waiting.has(message.id)) {
          const { resolve, reject, method } = this.waiting.get(message.id);
          this.waiting.delete(message.id);
          if (message.error) reject(new Error(`${method}: ${message.error.message}`));
          else resolve(message.result);
        } else if (message.method) {
          for (const l of this.listeners) l(message);
        }
      }
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.child.stdio[3].write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject, method }));
  }

  // A tab of the view's size, at one device pixel a CSS pixel.
  async openPage(url, view = { width: kWidth, height: kHeight, ratio: 1, touch: false }) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    this.listeners.push((m) => {
      if (m.sessionId === sessionId && m.method === 'Runtime.exceptionThrown')
        page.errors.push(m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text);
      if (m.sessionId === sessionId && m.method === 'Runtime.consoleAPICalled' && m.params.type === 'error')
        page.errors.push(m.params.args.map((a) => a.value).join(' '));
    });
    await page.send('Emulation.setDeviceMetricsOverride',
                    { width: view.width, height: view.height, deviceScaleFactor: view.ratio, mobile: view.touch });
    if (view.touch) await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await page.send('Page.navigate', { url });
    return page;
  }

  // CPU seconds the browser's processes have used so far (all of them: the
  // browser, the page's renderer, the GPU and utility processes).
  cpuSeconds() {
    const ticks = 100;  // USER_HZ on Linux
    const parents = new Map();
    const times = new Map();
    for (const entry of fs.readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        parents.set(Number(entry), Number(fields[1]));
        times.set(Number(entry), Number(fields[11]) + Number(fields[12]));
      } catch { /* gone */ }
    }
    const inTree = (pid) => {
      for (let p = pid, depth = 0; p > 1 && depth < 64; p = parents.get(p) ?? 0, ++depth)
        if (p === this.child.pid) return true;
      return false;
    };
    let total = 0;
    const byType = {};
    for (const [pid, t] of times) {
      if (!inTree(pid)) continue;
      total += t;
      let type = 'browser';
      try {
        const m = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'));
        if (m) type = m[1];
      } catch { /* gone */ }
      byType[type] = (byType[type] || 0) + t / ticks;
    }
    this.lastByType = byType;
    return total / ticks;
  }

  async close() {
    this.closing = true;
    const exited = new Promise((resolve) => {
      if (this.child.exitCode !== null || this.child.signalCode !== null) resolve();
      else this.child.once('exit', resolve);
    });
    try { await Promise.race([this.send('Browser.close'), sleep(3000)]); } catch { /* already gone */ }
    await Promise.race([exited, sleep(3000)]);
    this.child.kill('SIGKILL');
    await exited;
    try { fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 5 }); } catch { /* left in tmp */ }
  }
}

class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.errors = [];
  }
  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }
  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result.value;
  }
  async waitFor(expression, timeoutMs, what) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      let v;
      try { v = await this.evaluate(expression); } catch { v = undefined; }
      if (v) return v;
      if (this.errors.length) fail(`the page failed: ${this.errors[0]}`);
      if (Date.now() > until) {
        const state = await this.evaluate('typeof vifIntro === "object" ? vifIntro.state : "no page"').catch(() => '?');
        fail(`${what} did not happen within ${timeoutMs} ms (page state: ${state})`);
      }
      await sleep(20);
    }
  }
  // Waits, without polling, until the page tells one of `states` (or an
  // error) with its vif-intro-state event.
  async waitState(states, timeoutMs) {
    await this.waitFor('typeof vifIntro === "object" && typeof Module === "object"', 30000, 'the page');
    const wanted = JSON.stringify([...states, 'error']);
    const expression = `new Promise((resolve) => {
      const done = () => ${wanted}.includes(vifIntro.state);
      if (done()) return resolve(vifIntro.state);
      document.addEventListener('vif-intro-state', function f() {
        if (!done()) return;
        document.removeEventListener('vif-intro-state', f);
        resolve(vifIntro.state);
      });
    })`;
    const waited = this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    const r = await Promise.race([waited, sleep(timeoutMs).then(() => null)]);
    if (!r) {
      const state = await this.evaluate('vifIntro.state').catch(() => '?');
      fail(`the page did not reach ${states.join(' or ')} within ${timeoutMs} ms (it is ${state})`);
    }
    if (this.errors.length) fail(`the page failed: ${this.errors[0]}`);
    if (r.result.value === 'error') fail(`the page says: ${await this.evaluate('document.getElementById("note").textContent')}`);
    return r.result.value;
  }
  async metrics() {
    const { metrics } = await this.send('Performance.getMetrics');
    return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  }
  // Two refreshes of the display, so that what the page drew is composited.
  async settle() {
    await this.evaluate('new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
  }
  async screenshot(file) {
    await this.settle();
    const { data } = await this.send('Page.captureScreenshot', {
      format: 'png', clip: { x: 0, y: 0, width: kWidth, height: kHeight, scale: 1 },
    });
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }
  async key(type, key, code, keyCode, text) {
    const params = { type, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
    if (text) params.text = text;
    await this.send('Input.dispatchKeyEvent', params);
  }
  async press(key, code, keyCode, text) {
    await this.key(text ? 'keyDown' : 'rawKeyDown', key, code, keyCode, text);
    await this.key('keyUp', key, code, keyCode);
  }
  // A finger put on the page at (x, y) and lifted.
  async tap(x, y) {
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }
  async click(x, y) {
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
    await this.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', clickCount: 1 });
    await this.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', clickCount: 1 });
  }
}

function pageUrl(file, query) {
  const url = pathToFileURL(path.resolve(file));
  url.search = query;
  return url.href;
}

async function still(file, query, out) {
  const browser = new Browser();
  try {
    const page = await browser.openPage(pageUrl(file, query));
    await page.waitState(['stopped'], 60000);
    await page.screenshot(out);
  } finally {
    await browser.close();
  }
}

async function live(file, out, options) {
  const browser = new Browser();
  try {
    const view = { width: kWidth, height: kHeight, ratio: 1, touch: options.touch };
    const page = await browser.openPage(pageUrl(file, options.query), view);
    await page.waitState(['waiting'], 30000);
    await page.send('Performance.enable', { timeDomain: 'threadTicks' });
    const metricsBefore = await page.metrics();
    const cpuBefore = browser.cpuSeconds();
    const typesBefore = browser.lastByType;
    // The gesture that starts the show; not typed into it.
    if (options.touch) await page.tap(360, 200);
    else await page.press(' ', 'Space', 32, ' ');
    await page.waitState(['running'], 10000);
    const started = Date.now();
    if (options.enterAtMs > 0) await sleep(options.enterAtMs);
    if (options.touch) await page.tap(360, 200);
    else await page.press('Enter', 'Enter', 13, '\r');
    await page.waitState(['ended'], 180000);
    const wallMs = Date.now() - started;
    const cpu = browser.cpuSeconds() - cpuBefore;
    const metricsAfter = await page.metrics();
    const result = await page.evaluate('({ exitCode: vifIntro.exitCode, end: vifIntro.end, trace: vifIntro.trace, pictures: vifIntro.pictures, drawMs: vifIntro.drawMs })');
    result.browserCpuSeconds = cpu;
    // The page's own main thread: its tasks, and the script (and WebAssembly) in them.
    result.pageMetrics = {};
    for (const name of ['TaskDuration', 'ScriptDuration', 'LayoutDuration', 'RecalcStyleDuration', 'ThreadTime', 'ProcessTime'])
      if (name in metricsAfter) result.pageMetrics[name] = metricsAfter[name] - (metricsBefore[name] || 0);
    result.cpuSecondsByProcess = {};
    for (const [type, t] of Object.entries(browser.lastByType)) result.cpuSecondsByProcess[type] = t - (typesBefore[type] || 0);
    result.wallMs = wallMs;
    result.pageBytes = fs.statSync(file).size;
    if (options.shot) await page.screenshot(options.shot);
    fs.writeFileSync(out, JSON.stringify(result));
  } finally {
    await browser.close();
  }
}

async function layout(file, view, out) {
  const browser = new Browser();
  try {
    const page = await browser.openPage(pageUrl(file, ''), view);
    await page.waitState(['waiting'], 30000);
    const where = `(() => {
      const c = document.getElementById('screen').getBoundingClientRect();
      const f = document.getElementById('fullscreen');
      const b = f.getBoundingClientRect();
      return { ratio: window.devicePixelRatio, left: c.left, top: c.top, width: c.width, height: c.height,
               control: !f.hidden && !f.classList.contains('idle'),
               controlX: b.left + b.width / 2, controlY: b.top + b.height / 2,
               fullscreen: !!document.fullscreenElement };
    })()`;
    const result = { before: await page.evaluate(where) };
    if (result.before.control) {
      await page.click(result.before.controlX, result.before.controlY);
      await page.waitFor('!!document.fullscreenElement', 5000, 'full screen');
      await page.settle();
      result.full = await page.evaluate(where);
      await page.click(result.before.controlX, result.before.controlY);
      await page.waitFor('!document.fullscreenElement', 5000, 'leaving full screen');
      result.after = await page.evaluate(where);
      result.state = await page.evaluate('vifIntro.state');
    }
    fs.writeFileSync(out, JSON.stringify(result));
  } finally {
    await browser.close();
  }
}

// The picture as the screen shows it: each of its pixels read back from the
// screenshot at that pixel's middle, and the screen's pixels on the picture
// counted that are of none of the colours read back (a scale that smooths
// blends neighbours into new ones; a nearest one copies them).
const kReadBack = `async (shot) => {
  const image = new Image();
  image.src = 'data:image/png;base64,' + shot;
  await image.decode();
  const board = document.createElement('canvas');
  board.width = image.width;
  board.height = image.height;
  const context = board.getContext('2d', { willReadFrequently: true });
  context.drawImage(image, 0, 0);
  const screen = context.getImageData(0, 0, board.width, board.height).data;
  const ratio = window.devicePixelRatio;
  const c = document.getElementById('screen').getBoundingClientRect();
  const left = Math.round(c.left * ratio), top = Math.round(c.top * ratio);
  const w = Math.round(c.width * ratio), h = Math.round(c.height * ratio);
  const back = new ImageData(${kWidth}, ${kHeight});
  const colours = new Set();
  for (let y = 0; y < ${kHeight}; ++y) {
    for (let x = 0; x < ${kWidth}; ++x) {
      const sx = left + Math.floor((x + 0.5) * w / ${kWidth}), sy = top + Math.floor((y + 0.5) * h / ${kHeight});
      const from = (sy * board.width + sx) * 4, to = (y * ${kWidth} + x) * 4;
      for (let i = 0; i < 4; ++i) back.data[to + i] = screen[from + i];
      colours.add(screen[from] << 16 | screen[from + 1] << 8 | screen[from + 2]);
    }
  }
  let strangers = 0;
  for (let y = top; y < top + h; ++y)
    for (let x = left; x < left + w; ++x) {
      const at = (y * board.width + x) * 4;
      if (!colours.has(screen[at] << 16 | screen[at + 1] << 8 | screen[at + 2])) ++strangers;
    }
  const out = document.createElement('canvas');
  out.width = ${kWidth};
  out.height = ${kHeight};
  out.getContext('2d').putImageData(back, 0, 0);
  return { shotWidth: board.width, shotHeight: board.height, ratio, left: c.left, top: c.top, width: c.width,
           height: c.height, imageRendering: getComputedStyle(document.getElementById('screen')).imageRendering,
           strangers, picture: out.toDataURL('image/png').split(',')[1] };
}`;

async function scaled(file, query, view, shotFile, pictureFile, out) {
  const browser = new Browser({ deviceScale: view.ratio });
  try {
    const page = await browser.openPage(pageUrl(file, query), { ...view, ratio: 0 });
    await page.waitState(['stopped'], 60000);
    await page.settle();
    const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(shotFile, Buffer.from(data, 'base64'));
    const r = await page.send('Runtime.evaluate', {
      expression: `(${kReadBack})(${JSON.stringify(data)})`, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) fail(`reading the screenshot back: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    const { picture, ...result } = r.result.value;
    fs.writeFileSync(pictureFile, Buffer.from(picture, 'base64'));
    fs.writeFileSync(out, JSON.stringify(result));
  } finally {
    await browser.close();
  }
}

async function evaluate(file, expression, out) {
  const browser = new Browser();
  try {
    const page = await browser.openPage(pageUrl(file, ''));
    await page.waitState(['waiting'], 30000);
    fs.writeFileSync(out, JSON.stringify(await page.evaluate(expression)));
  } finally {
    await browser.close();
  }
}

const [command, ...rest] = process.argv.slice(2);
try {
  if (command === 'still' && rest.length === 3) {
    await still(rest[0], rest[1], rest[2]);
  } else if (command === 'live' && rest.length >= 2) {
    const options = { enterAtMs: 0, shot: null, query: 'trace=1', touch: false };
    for (let i = 2; i < rest.length; i += 2) {
      if (rest[i] === '--touch') {
        options.touch = true;
        --i;
      } else if (rest[i] === '--enter-at') options.enterAtMs = Number(rest[i + 1]);
      else if (rest[i] === '--shot') options.shot = rest[i + 1];
      else if (rest[i] === '--query') options.query = rest[i + 1];
      else fail(`unknown option ${rest[i]}`);
    }
    await live(rest[0], rest[1], options);
  } else if (command === 'layout' && rest.length === 5) {
    const view = { width: Number(rest[1]), height: Number(rest[2]), ratio: Number(rest[3]), touch: false };
    await layout(rest[0], view, rest[4]);
  } else if (command === 'scaled' && rest.length === 8) {
    // A phone: its browser lays the page out for a screen of that size.
    const view = { width: Number(rest[2]), height: Number(rest[3]), ratio: Number(rest[4]), touch: true };
    await scaled(rest[0], rest[1], view, rest[5], rest[6], rest[7]);
  } else if (command === 'evaluate' && rest.length === 3) {
    await evaluate(rest[0], rest[1], rest[2]);
  } else {
    fail('usage: still PAGE QUERY OUT.png | live PAGE OUT.json [--enter-at MS] [--shot OUT.png] [--query Q] [--touch]'
         + ' | layout PAGE WIDTH HEIGHT RATIO OUT.json'
         + ' | scaled PAGE QUERY WIDTH HEIGHT RATIO SHOT.png PICTURE.png OUT.json | evaluate PAGE EXPRESSION OUT.json');
  }
} catch (e) {
  fail(e.message);
}
process.exit(0);
