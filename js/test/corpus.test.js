// Every Markdown file under RUVO_CORPUS_DIR, as bytes, in every format with
// all extensions, against the command-line program. Skipped without it.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { before, test } from 'node:test';

import { extended, init } from '../index.js';
import { cliArgs, cliOutputs, skipWithoutCli } from './cli.js';

const dir = process.env.RUVO_CORPUS_DIR;
const skip = skipWithoutCli ||
  (!dir || !existsSync(dir) ? `no corpus at RUVO_CORPUS_DIR (${dir ?? 'unset'})` : false);
const FORMATS = ['html', 'xml', 'commonmark', 'plaintext', 'latex', 'man'];

function markdownFiles(root) {
  const found = [];
  const pending = [root];
  while (pending.length) {
    const d = pending.pop();
    for (const e of readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) pending.push(p);
      else if (/\.(md|markdown)$/i.test(e.name)) found.push(p);
    }
  }
  return found.sort();
}

before(() => init());

test('corpus files match the program in every format', { skip, timeout: 1800000 }, () => {
  const all = ['table', 'strikethrough', 'autolink', 'tagfilter', 'tasklist', 'footnotes'];
  const files = markdownFiles(dir);
  assert.ok(files.length > 0, `no Markdown files under ${dir}`);
  const failed = [];
  for (const format of FORMATS) {
    // The program reads the file itself; the package gets the same bytes.
    const expected = cliOutputs(files.map((file) => ({ args: cliArgs({ format, extensions: all }), file })));
    files.forEach((f, i) => {
      if (extended(readFileSync(f), { format }) !== expected[i]) failed.push(`${format}: ${f}`);
    });
  }
  assert.deepEqual(failed, []);
});
