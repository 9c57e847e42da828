// Throughput of the JavaScript package's extended() against markdown-it and
// marked, with their table, strikethrough and autolink options, in one Node
// process: rounds alternate between the three after a warm-up, and the
// median round counts. Also prints the package's size on disk.
//
// usage: node bench.mjs [--rounds N] PATH...   (files, or folders searched for *.md)
//        node bench.mjs --heap [COUNT]         (memory over COUNT small renders, default 1e6)
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

import MarkdownIt from 'markdown-it';
import { Marked } from 'marked';

import { extended, init, memoryUsage } from '../../js/index.js';

const packageDir = new URL('../../js/', import.meta.url);

function markdownFiles(p) {
  if (!statSync(p).isDirectory()) return [p];
  return readdirSync(p, { withFileTypes: true }).flatMap((e) => {
    const q = path.join(p, e.name);
    return e.isDirectory() ? markdownFiles(q) : /\.(md|markdown)$/i.test(e.name) ? [q] : [];
  }).sort();
}

function sizes() {
  const file = (name) => readFileSync(new URL(name, packageDir));
  const parts = ['dist/ruvo-oxa-core.wasm', 'dist/ruvo-oxa-core.mjs', 'index.js'].map(file);
  const raw = parts.reduce((n, b) => n + b.length, 0);
  const gz = parts.reduce((n, b) => n + gzipSync(b, { level: 9 }).length, 0);
  console.log(`package: .wasm ${parts[0].length} B + wrapper ${parts[1].length + parts[2].length} B = ${raw} B (${(raw / 1024).toFixed(0)} KiB), gzip -9 ${gz} B (${(gz / 1024).toFixed(0)} KiB)`);
}

function heap(count) {
  const docs = ['# a *b*\n', '| x |\n|---|\n| ~~y~~ www.z.com |\n', 'para ' + 'word '.repeat(200), '> - [l](u)\n'];
  const start = memoryUsage();
  const t0 = performance.now();
  for (let i = 1; i <= count; i++) {
    extended(docs[i % docs.length]);
    if (i % (count / 10) === 0) {
      const m = memoryUsage();
      console.log(`${i} renders: memory ${m.total} B, allocated ${m.used} B`);
    }
  }
  const end = memoryUsage();
  console.log(`${count} renders in ${((performance.now() - t0) / 1000).toFixed(1)} s; ` +
    `memory ${start.total} -> ${end.total} B, allocated ${start.used} -> ${end.used} B`);
}

function bench(paths, rounds) {
  const files = paths.flatMap(markdownFiles);
  const docs = files.map((f) => readFileSync(f, 'utf8'));
  const bytes = docs.reduce((n, d) => n + Buffer.byteLength(d), 0);
  console.log(`${files.length} files, ${(bytes / 1e6).toFixed(1)} MB`);
  const md = new MarkdownIt({ linkify: true }); // tables and strikethrough are on by default
  const marked = new Marked({ gfm: true });     // GFM: tables, strikethrough, bare URLs
  const peers = {
    'ruvo-oxa extended()': (d) => extended(d),
    'markdown-it': (d) => md.render(d),
    marked: (d) => marked.parse(d),
  };
  const times = Object.fromEntries(Object.keys(peers).map((k) => [k, []]));
  for (let r = 0; r <= rounds; r++) {
    for (const [name, fn] of Object.entries(peers)) {
      const t0 = performance.now();
      for (const d of docs) fn(d);
      if (r > 0) times[name].push(performance.now() - t0); // round 0 warms up
    }
  }
  const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
  const mbs = Object.fromEntries(Object.entries(times).map(([k, t]) => [k, bytes / 1e3 / median(t)]));
  for (const [name, v] of Object.entries(mbs)) console.log(`${name.padEnd(20)} ${v.toFixed(1).padStart(7)} MB/s`);
  const ours = mbs['ruvo-oxa extended()'];
  console.log(`ratio vs markdown-it ${(ours / mbs['markdown-it']).toFixed(2)}, vs marked ${(ours / mbs.marked).toFixed(2)}`);
}

const args = process.argv.slice(2);
await init();
sizes();
if (args[0] === '--heap') {
  heap(Number(args[1] ?? 1e6));
} else {
  let rounds = 5;
  const i = args.indexOf('--rounds');
  if (i >= 0) rounds = Number(args.splice(i, 2)[1]);
  if (args.length === 0) {
    console.error('usage: node bench.mjs [--rounds N] PATH... | --heap [COUNT]');
    process.exit(2);
  }
  bench(args, rounds);
}
