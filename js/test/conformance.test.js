// The CommonMark examples: HTML as the examples give it, and every format,
// extensions attached, as the command-line program writes it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { before, test } from 'node:test';

import { extended, init, render } from '../index.js';
import { cliArgs, cliOutputs, skipWithoutCli } from './cli.js';

const examples = JSON.parse(
  readFileSync(new URL('../../tests/data/spec.json', import.meta.url), 'utf8'));
const FORMATS = ['html', 'xml', 'commonmark', 'plaintext', 'latex', 'man'];

before(() => init());

test('all 652 examples render as given', () => {
  assert.equal(examples.length, 652);
  const failed = examples.filter((ex) => render(ex.markdown, { unsafe: true }) !== ex.html).map((ex) => ex.example);
  assert.deepEqual(failed, []);
});

test('every example in every format matches the program', { skip: skipWithoutCli }, () => {
  const all = ['table', 'strikethrough', 'autolink', 'tagfilter', 'tasklist', 'footnotes'];
  const cases = [];
  for (const ex of examples) {
    for (const format of FORMATS) cases.push({ ex, options: { format } });
    cases.push({ ex, options: { format: 'html', sourcepos: true } });
  }
  const expected = cliOutputs(
    cases.map((c) => ({ args: cliArgs({ ...c.options, extensions: all }), input: c.ex.markdown })));
  const failed = [];
  cases.forEach((c, i) => {
    if (extended(c.ex.markdown, c.options) !== expected[i]) {
      failed.push(`example ${c.ex.example} ${JSON.stringify(c.options)}`);
    }
  });
  assert.deepEqual(failed, []);
});
