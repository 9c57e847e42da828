// Extension inputs in every format and with each option, against the
// command-line program.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { extensionNames, init, render } from '../index.js';
import { cliArgs, cliOutputs, skipWithoutCli } from './cli.js';

const INPUTS = [
  // tables
  '| a | b |\n|---|---|\n| 1 | 2 |\n',
  'a | b | c\n:-|:-:|-:\nx | y | z\nshort\n',
  '| a \\| b | `c | d` |\n| --- | --- |\n| **x** | [l](u) |\n| only one |\n| 1 | 2 | 3 |\n',
  '- | a |\n  |---|\n  | b |\n\n> | q |\n> |:-:|\n> | r |\n',
  '| a |\n|---|\n\nno body\n\n|x|\n|-|-|\n',
  'para\n| a |\n|---|\n| b |\n# after\n',
  // strikethrough
  '~~struck~~ and ~one~ and ~~~three~~~\n',
  '~~unclosed and ~mixed~~ *~~em~~* ~~a **b~~ c**\n',
  'a~~b~~c ~~ spaced ~~ \\~~escaped~~\n',
  // autolinks
  'visit www.example.com, or https://example.com/path?q=1. now\n',
  'mail me@example.com or (www.example.com/a_(b)) and http://x.y/z)\n',
  '[a www.example.com link](http://u) `www.code.com` <https://angle.com>\n',
  'www.example.com/&amp; https://example.com/<x> foo@bar.baz_ a.b@c.d.\n',
  // tag filter and raw HTML
  '<script>alert(1)</script>\n\n<div><title>t</title><em>ok</em></div>\n',
  'inline <iframe src=x> <xmp> <b>bold</b> <TEXTAREA>\n',
  '[x](javascript:alert(1)) ![i](data:image/png;base64,AA) <style>p{}</style>\n',
  // everything together
  '# Title\n\n| ~~a~~ | www.b.com |\n|:-|-:|\n| <script> | c@d.ef |\n\n1. ~x~\n2. y  \n   z\n',
];

const VARIANTS = [
  { format: 'html' },
  { format: 'html', unsafe: true },
  { format: 'html', sourcepos: true, hardbreaks: true },
  { format: 'html', nobreaks: true },
  { format: 'xml', sourcepos: true },
  { format: 'commonmark' },
  { format: 'commonmark', width: 12 },
  { format: 'plaintext', width: 8 },
  { format: 'latex' },
  { format: 'man', width: 20 },
  { format: 'html', headingIds: true, escapeHtml: true },
  { format: 'html', headingIds: 'user-content-', unsafe: true, escapeHtml: true },
  { format: 'xml', headingIds: true },
  { format: 'html', safeHtml: true },
  { format: 'html', safeHtml: true, unsafe: true },
  { format: 'html', standalone: true },
  { format: 'html', standalone: true, title: 'A <b> & "c"' },
  { format: 'latex', standalone: true, title: 'Doc' },
  { format: 'man', standalone: true },
];

before(() => init());

test('the registered extensions', () => {
  assert.deepEqual(extensionNames(), ['table', 'strikethrough', 'autolink', 'tagfilter', 'tasklist', 'footnotes']);
});

test('extension inputs match the program', { skip: skipWithoutCli }, () => {
  const sets = [extensionNames(), ...extensionNames().map((e) => [e]), []];
  const cases = [];
  for (const input of INPUTS) {
    for (const v of VARIANTS) cases.push({ input, options: { ...v, extensions: sets[0] } });
    for (const extensions of sets.slice(1)) {
      cases.push({ input, options: { format: 'html', unsafe: true, extensions } });
    }
  }
  const expected = cliOutputs(cases.map((c) => ({ args: cliArgs(c.options), input: c.input })));
  const failed = cases.filter((c, i) => render(c.input, c.options) !== expected[i]);
  assert.deepEqual(failed, []);
});
