// Arguments and errors, Unicode in and out, the parse tree, large documents
// and memory across many calls.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { extended, init, memoryUsage, parse, render } from '../index.js';

test('calls before init() throw', () => {
  assert.throws(() => render('x'), /call `await init\(\)` before rendering/);
});

test('bad arguments throw TypeError or RangeError', async () => {
  await init();
  assert.equal(init(), init(), 'init() returns one promise');
  const rows = [
    [() => render(42), TypeError, /markdown must be a string or a Uint8Array, not number/],
    [() => render(null), TypeError, /not null/],
    [() => render('x', 'html'), TypeError, /options must be an object/],
    [() => render('x', ['html']), TypeError, /options must be an object/],
    [() => render('x', { format: 'pdf' }), RangeError, /unknown format 'pdf' \(known: html, xml, commonmark, plaintext, latex, man\)/],
    [() => render('x', { format: 1 }), TypeError, /format must be a string/],
    [() => render('x', { extensions: 'table' }), TypeError, /extensions must be an array/],
    [() => render('x', { extensions: ['tables'] }), RangeError, /unknown extension 'tables' \(known: table, strikethrough, autolink, tagfilter, tasklist, footnotes\)/],
    [() => render('x', { extensions: [1] }), TypeError, /extension names must be strings/],
    [() => render('x', { width: -1 }), RangeError, /width must be an integer from 0/],
    [() => render('x', { width: 1.5 }), RangeError, /not 1.5/],
    [() => render('x', { width: 2 ** 31 }), RangeError, /width/],
    [() => render('x', { width: '3' }), TypeError, /width must be a number/],
    [() => render('x', { unsafe: 1 }), TypeError, /option 'unsafe' must be true or false/],
    [() => render('x', { colour: true }), TypeError, /unknown option 'colour' \(known: extensions, format, width, title, url, highlight, sourcepos, .*, headingIds, escapeHtml, standalone\)/],
    [() => render('x', { headingIds: 1 }), TypeError, /option 'headingIds' must be true or false or a prefix string/],
    [() => render('x', { headingIds: 'a\0' }), RangeError, /prefix must not contain NUL/],
    [() => render('x', { escapeHtml: 'yes' }), TypeError, /option 'escapeHtml' must be true or false/],
    [() => render('x', { title: 3 }), TypeError, /title must be a string/],
    [() => render('x', { title: '\0' }), RangeError, /title must not contain NUL/],
    [() => render('x', { url: 'https://' }), TypeError, /url must be a function/],
    [() => render('x', { highlight: true }), TypeError, /highlight must be a function/],
    [() => parse('x', { title: 't' }), TypeError, /parse\(\) takes no format, width or title/],
    [() => extended('x', { extensions: [] }), TypeError, /extended\(\) attaches every extension/],
    [() => parse('x', { format: 'xml' }), TypeError, /parse\(\) takes no format, width or title/],
    [() => init(5), TypeError, /init\(\) takes an options object/],
  ];
  for (const [call, type, message] of rows) {
    assert.throws(call, (e) => e instanceof type && message.test(e.message), String(call));
  }
  // Undefined options count as absent; the defaults hold.
  assert.equal(render('*a*', { format: undefined, extensions: undefined }), '<p><em>a</em></p>\n');
});

test('heading ids, escaped HTML and standalone output', async () => {
  await init();
  const rows = [
    ['# Été *à* 1\n## Été à 1', { headingIds: true }, '<h1 id="été-à-1">Été <em>à</em> 1</h1>\n<h2 id="été-à-1-1">Été à 1</h2>\n'],
    ['# A', { headingIds: 'u-' }, '<h1 id="u-a">A</h1>\n'],
    ['# A', { headingIds: '' }, '<h1 id="a">A</h1>\n'],
    ['# A', { headingIds: false }, '<h1>A</h1>\n'],
    ['<i>x</i>\n\n<div>\n</div>', { escapeHtml: true }, '<p>&lt;i&gt;x&lt;/i&gt;</p>\n&lt;div&gt;\n&lt;/div&gt;\n'],
    ['<kbd onclick="x">k</kbd><script>y</script>', { safeHtml: true }, '<p><kbd>k</kbd></p>\n'],
  ];
  for (const [input, options, html] of rows) assert.equal(render(input, options), html, JSON.stringify(options));
  const page = extended('# Head\n\n| a |\n|---|\n', { standalone: true });
  assert.match(page, /^<!DOCTYPE html>\n[^]*<title>Head<\/title>[^]*<table>[^]*<\/html>\n$/);
  assert.match(extended('# Head', { standalone: true, title: 'T & 😀' }), /<title>T &amp; 😀<\/title>/);
  assert.match(render('x', { standalone: true, format: 'man', title: 'tool' }), /^\.TH "tool"/m);
});

test('url and highlight callables', async () => {
  await init();
  const doc = '[rel](/a "T") [abs](https://x.org) ![i](/i.png) [js](javascript:x)\n\n```py\nx < 1\n```\n\n```\nplain\n```\n';
  const absolute = (u) => (u.includes('://') ? u : `https://site.example${u}`);
  const seen = [];
  const rows = [
    [{ url: absolute }, ['<a href="https://site.example/a" title="T">rel</a>', '<a href="https://x.org">abs</a>',
      '<img src="https://site.example/i.png" alt="i" />', '<a href="">js</a>']],
    [{ url: (u) => (u.startsWith('/i') ? null : u) }, ['<a href="/a" title="T">', '<img src="" alt="i" />']],
    [{ url: () => 'javascript:alert(1)' }, ['<a href="" title="T">rel</a>']], // still checked
    [{ url: (u) => seen.push(u) && u }, ['<a href="/a" title="T">']],
    [{ url: () => 'é"<' }, ['<a href="%C3%A9%22%3C" title="T">']],
    [{ highlight: (info, code) => (info ? `<b>${info}:${code}</b>` : null) },
      ['<pre><code class="language-py"><b>py:x < 1\n</b></code></pre>', '<pre><code>plain\n</code></pre>']],
    // A callable may render too.
    [{ url: (u) => render(`[x](${u})`).slice(12, -12) }, ['<a href="/a" title="T">rel</a>']],
  ];
  for (const [options, pieces] of rows) {
    const html = render(doc, options);
    for (const piece of pieces) assert.ok(html.includes(piece), `${piece} in ${html}`);
  }
  assert.deepEqual(seen, ['/a', 'https://x.org', '/i.png'], 'dangerous URLs never reach the callable');
  assert.equal(render(doc, { format: 'commonmark', url: () => null }), render(doc, { format: 'commonmark' }));

  const failures = [
    [{ url: () => { throw new SyntaxError('boom'); } }, SyntaxError, /boom/],
    [{ highlight: () => { throw new Error('hl'); } }, Error, /hl/],
    [{ url: () => 3 }, TypeError, /url must return a string or null, not number/],
    [{ highlight: () => undefined }, TypeError, /highlight must return a string or null, not undefined/],
  ];
  for (const [options, type, message] of failures) {
    let calls = 0;
    const counted = Object.fromEntries(Object.entries(options).map(([k, f]) => [k, (...a) => { calls++; return f(...a); }]));
    assert.throws(() => render('[a](/1) [b](/2)\n\n```x\n1\n```\n\n```y\n2\n```', counted),
      (e) => e instanceof type && message.test(e.message));
    assert.equal(calls, 1, 'the first exception ends the calls');
  }
  assert.equal(render('[a](/b)'), '<p><a href="/b">a</a></p>\n');
});

test('Unicode in and out', async () => {
  await init();
  const rows = [
    ['𝔸 *😀* ~~𝕏~~', '<p>𝔸 <em>😀</em> <del>𝕏</del></p>\n'],
    ['a\uD800b', '<p>a\uFFFDb</p>\n'], // lone surrogates become U+FFFD
    ['x\uDC00', '<p>x\uFFFD</p>\n'],
    ['\uDE00\uD83D', '<p>\uFFFD\uFFFD</p>\n'],
    ['a\0b', '<p>a\uFFFDb</p>\n'],
    ['*\u00a0a*', '<p>*\u00a0a*</p>\n'], // no-break space is white space for emphasis
    ['*«a»* **“b”**', '<p><em>«a»</em> <strong>“b”</strong></p>\n'],
    ['[ẞ]\n\n[SS]: /u', '<p><a href="/u">ẞ</a></p>\n'], // labels match by case folding
    ['[ΑΓΩ]\n\n[αγω]: /g', '<p><a href="/g">ΑΓΩ</a></p>\n'],
    [new Uint8Array([0x61, 0xff, 0xe2, 0x82, 0x62]), '<p>a\uFFFD\uFFFDb</p>\n'],
    [new Uint8Array([0xf0, 0x9f, 0x98, 0x80]), '<p>😀</p>\n'],
  ];
  for (const [input, html] of rows) {
    assert.equal(extended(input), html, JSON.stringify(String(input)));
    if (input instanceof Uint8Array) assert.equal(extended(input, { validateUtf8: true }), html);
  }
  // Offsets into the strings of a tree stay right after astral characters
  // and replaced bytes.
  const utf8 = (s) => [...new TextEncoder().encode(s)];
  const doc = parse(new Uint8Array([...utf8('😀'), 0xff, ...utf8(' [𝔸'), 0xff,
    ...utf8('](u "t😀")\n\n    c😀de\n')]));
  const p = doc.children[0];
  assert.equal(p.children[0].literal, '😀\uFFFD ');
  assert.deepEqual([p.children[1].url, p.children[1].title, p.children[1].children[0].literal],
    ['u', 't😀', '𝔸\uFFFD']);
  assert.equal(doc.children[1].literal, 'c😀de\n');
});

test('parse() gives a plain tree', async () => {
  await init();
  const doc = parse('## *Hi*\n\n3) a\n4) b\n\n```js x\ncode\n```\n\n| a | b | c |\n|:-|:-:|---|\n| ~~d~~ |\n',
    { extensions: ['table', 'strikethrough'] });
  assert.deepEqual(doc.children.map((n) => n.type), ['heading', 'list', 'code_block', 'table']);
  const [heading, list, code, table] = doc.children;
  assert.equal(heading.level, 2);
  assert.deepEqual(heading.children[0], {
    type: 'emph', startLine: 1, startColumn: 4, endLine: 1, endColumn: 7,
    children: [{ type: 'text', startLine: 1, startColumn: 5, endLine: 1, endColumn: 6, literal: 'Hi' }],
  });
  assert.deepEqual([list.listType, list.start, list.tight, list.delimiter, list.children.length],
    ['ordered', 3, true, 'paren', 2]);
  assert.deepEqual([code.info, code.literal, code.children], ['js x', 'code\n', undefined]);
  assert.deepEqual(table.alignments, ['left', 'center', null]);
  assert.deepEqual(table.children.map((r) => r.type), ['table_header', 'table_row']);
  assert.equal(table.children[1].children[0].children[0].type, 'strikethrough');
  assert.deepEqual(parse(''), { type: 'document', startLine: 1, startColumn: 1, endLine: 0,
    endColumn: 0, children: [] });
  const [p, hr] = parse('[a](</u v> "t") ![i](j)\n\n---\n').children;
  assert.deepEqual(p.children.map((n) => [n.type, n.url, n.title]),
    [['link', '/u v', 't'], ['text', undefined, undefined], ['image', 'j', '']]);
  assert.deepEqual(hr, { type: 'thematic_break', startLine: 3, startColumn: 1, endLine: 3,
    endColumn: 3 });
});

test('deep nesting parses and renders without limits', async () => {
  await init();
  const depth = 100000;
  let node = parse('>'.repeat(depth) + ' x\n');
  let levels = 0;
  while (node.children[0]?.type === 'block_quote') {
    node = node.children[0];
    levels++;
  }
  assert.equal(levels, depth);
  assert.equal(node.children[0].children[0].literal, 'x');
  const html = render('*'.repeat(depth) + 'a' + '*'.repeat(depth));
  assert.equal(html.split('<strong>').length - 1, depth / 2);
});

test('a 10 MB document grows the memory and renders whole', async () => {
  await init();
  const chunk = '# Head\n\n| a | b |\n|:-|-:|\n| ~~c~~ | www.example.com |\n\n- item *e* `f`\n\n';
  const count = Math.ceil((10 << 20) / chunk.length);
  const before = memoryUsage().total;
  const html = extended(chunk.repeat(count));
  assert.ok(memoryUsage().total > before, 'the memory grew');
  assert.equal(html, extended(chunk).repeat(count));
  assert.equal(parse(chunk.repeat(count), { extensions: ['table'] }).children.length, 3 * count);
});

test('memory stays flat over many calls', async () => {
  await init();
  const docs = ['# a *b*\n', '| x |\n|---|\n| ~~y~~ www.z.com |\n', 'x'.repeat(5000), '> - [l](u)\n'];
  const round = (i) => {
    const doc = docs[i % docs.length];
    extended(doc, { format: ['html', 'xml', 'commonmark', 'man'][i % 4] });
    parse(doc);
  };
  for (let i = 0; i < 1000; i++) round(i);
  const warm = memoryUsage();
  for (let i = 0; i < 20000; i++) round(i);
  const after = memoryUsage();
  assert.equal(after.total, warm.total);
  assert.ok(after.used <= warm.used + 65536, `used ${warm.used} -> ${after.used}`);
});
