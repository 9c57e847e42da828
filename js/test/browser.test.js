// The preview page in headless Chromium: text typed into the textarea comes
// out as a table, a struck word and a link. A screenshot is kept as a test
// artefact. Chromium comes from RUVO_CHROMIUM or the PATH; skipped without.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const packageDir = fileURLToPath(new URL('..', import.meta.url));
const artefacts = process.env.RUVO_TEST_ARTEFACTS ||
  path.join(packageDir, '..', 'build', 'js-artefacts');

function findChromium() {
  if (process.env.RUVO_CHROMIUM) return process.env.RUVO_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  return null;
}
const chromium = findChromium();

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm' };

// Serves the package folder on a loopback port.
function serve() {
  const server = http.createServer((req, res) => {
    const file = path.join(packageDir, path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)));
    const type = TYPES[path.extname(file)];
    if (!file.startsWith(packageDir) || !type) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = readFileSync(file);
      res.writeHead(200, { 'content-type': type }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The DevTools protocol over --remote-debugging-pipe: JSON messages ended
// by NUL, ours on fd 3, the browser's on fd 4.
function launch(profile) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, '--remote-debugging-pipe', '--window-size=1000,600', 'about:blank'];
  if (process.getuid?.() === 0) args.unshift('--no-sandbox');
  // Its own process group, so that its helper processes go with it.
  const proc = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
  const pending = new Map();
  let nextId = 1, buffered = '';
  proc.stdio[4].on('data', (data) => {
    buffered += data;
    let end;
    while ((end = buffered.indexOf('\0')) >= 0) {
      const message = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      const waiter = pending.get(message.id);
      if (!waiter) continue;
      pending.delete(message.id);
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
    }
  });
  proc.on('exit', (code) => {
    for (const w of pending.values()) w.reject(new Error(`chromium exited (${code}): ${stderr}`));
  });
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject, method });
    proc.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  });
  const exited = new Promise((resolve) => proc.once('exit', resolve));
  return { proc, send, exited };
}

test('the preview page renders what is typed', { skip: chromium ? false : 'chromium not found (RUVO_CHROMIUM or PATH)', timeout: 120000 }, async () => {
  const server = await serve();
  const profile = mkdtempSync(path.join(os.tmpdir(), 'ruvo-chromium-'));
  const { proc, send, exited } = launch(profile);
  try {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    const page = (method, params) => send(method, params, sessionId);
    const evaluate = async (expression) => {
      const { result, exceptionDetails } = await page('Runtime.evaluate',
        { expression, returnByValue: true, awaitPromise: true });
      if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
      return result.value;
    };
    await page('Page.navigate', { url: `http://127.0.0.1:${server.address().port}/page/index.html` });
    const deadline = Date.now() + 30000;
    while (await evaluate("document.body?.dataset.ready ?? ''") !== 'true') {
      assert.ok(Date.now() < deadline, 'the page did not load the package');
      await new Promise((r) => setTimeout(r, 50));
    }
    await evaluate("document.getElementById('source').focus()");
    await page('Input.insertText', {
      text: '| fruit | state |\n|:--|--:|\n| apple | ~~eaten~~ |\n\nSee www.example.com or [docs](https://example.org/docs).\n',
    });
    const seen = await evaluate(`(() => {
      const p = document.getElementById('preview');
      return {
        headers: [...p.querySelectorAll('table th')].map((e) => [e.textContent, e.getAttribute('align')]),
        cells: [...p.querySelectorAll('table td')].map((e) => e.textContent),
        struck: [...p.querySelectorAll('td del')].map((e) => e.textContent),
        links: [...p.querySelectorAll('a')].map((e) => [e.textContent, e.getAttribute('href')]),
      };
    })()`);
    assert.deepEqual(seen, {
      headers: [['fruit', 'left'], ['state', 'right']],
      cells: ['apple', 'eaten'],
      struck: ['eaten'],
      links: [['www.example.com', 'http://www.example.com'], ['docs', 'https://example.org/docs']],
    });
    const { data } = await page('Page.captureScreenshot', { format: 'png' });
    mkdirSync(artefacts, { recursive: true });
    writeFileSync(path.join(artefacts, 'preview-page.png'), Buffer.from(data, 'base64'));
    await send('Browser.close').catch(() => {});
  } finally {
    if (proc.exitCode === null) proc.kill();
    await exited;
    try {
      process.kill(-proc.pid, 'SIGKILL');
    } catch { /* the group is gone */ }
    server.close();
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});
