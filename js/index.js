// ruvo-oxa for JavaScript: the WebAssembly build behind a small synchronous
// API. Only loading is asynchronous: `await init()` once, then call render,
// extended and parse as often as needed. Nothing needs freeing by hand.
import createRuvoOxa from './dist/ruvo-oxa-core.mjs';

const WASM_URL = new URL('./dist/ruvo-oxa-core.wasm', import.meta.url);
const encoder = new TextEncoder();
const decoder = new TextDecoder();

let core = null; // { module, names: { extensions, formats, flags }, handoff }
let loading = null;

// Input buffers at most this large stay allocated for the next call.
const KEEP_INPUT = 1 << 20;
let input = { ptr: 0, size: 0 };

async function wasmBytes(source) {
  if (source instanceof ArrayBuffer) return source;
  if (ArrayBuffer.isView(source)) return new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
  const url = source ?? WASM_URL;
  if (typeof process === 'object' && process.versions?.node && String(url).startsWith('file:')) {
    const { readFile } = await import('node:fs/promises');
    return readFile(new URL(url));
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`ruvo-oxa: cannot load ${url}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

/**
 * Loads the WebAssembly module; later calls return the same promise.
 * `options.wasm` may give the binary (bytes) or where to fetch it from.
 */
export function init(options = {}) {
  if (options === null || typeof options !== 'object') {
    throw new TypeError('ruvo-oxa: init() takes an options object');
  }
  loading ??= (async () => {
    const module = await createRuvoOxa({ wasmBinary: await wasmBytes(options.wasm) });
    const list = (which) => {
      const text = readCString(module, module._ruvojs_names(which));
      return text ? text.split('\n') : [];
    };
    installHooks(module);
    core = {
      module,
      names: { extensions: list(0), formats: list(1), flags: list(2) },
      handoff: module._ruvojs_handoff() >>> 2,
    };
  })();
  loading.catch(() => { loading = null; });
  return loading;
}

function readCString(module, ptr) {
  const heap = module.HEAPU8;
  let end = ptr >>> 0;
  while (heap[end]) end++;
  return decoder.decode(heap.subarray(ptr >>> 0, end));
}

function loaded() {
  if (!core) throw new Error('ruvo-oxa: call `await init()` before rendering');
  return core;
}

// Option names and values become the masks and numbers the core takes.
function settings(options, fixedExtensions) {
  const c = loaded();
  if (options === undefined) options = {};
  if (options === null || typeof options !== 'object' || Array.isArray(options)) {
    throw new TypeError('ruvo-oxa: options must be an object');
  }
  let flags = 0, extensions = 0, format = 0, width = 0, headingIdPrefix = '', title = null;
  let url = null, highlight = null;
  for (const [key, value] of Object.entries(options)) {
    if (value === undefined) continue;
    if (key === 'extensions') {
      if (fixedExtensions) {
        throw new TypeError('ruvo-oxa: extended() attaches every extension; use render() to choose');
      }
      if (!Array.isArray(value)) throw new TypeError('ruvo-oxa: extensions must be an array of names');
      for (const name of value) {
        if (typeof name !== 'string') throw new TypeError('ruvo-oxa: extension names must be strings');
        const i = c.names.extensions.indexOf(name);
        if (i < 0) {
          throw new RangeError(`ruvo-oxa: unknown extension '${name}' (known: ${c.names.extensions.join(', ')})`);
        }
        extensions |= 1 << i;
      }
    } else if (key === 'format') {
      if (typeof value !== 'string') throw new TypeError('ruvo-oxa: format must be a string');
      format = c.names.formats.indexOf(value);
      if (format < 0) {
        throw new RangeError(`ruvo-oxa: unknown format '${value}' (known: ${c.names.formats.join(', ')})`);
      }
    } else if (key === 'width') {
      if (typeof value !== 'number') throw new TypeError('ruvo-oxa: width must be a number');
      if (!Number.isInteger(value) || value < 0 || value > 0x7fffffff) {
        throw new RangeError(`ruvo-oxa: width must be an integer from 0 to 2147483647, not ${value}`);
      }
      width = value;
    } else if (key === 'url' || key === 'highlight') {
      if (typeof value !== 'function') throw new TypeError(`ruvo-oxa: ${key} must be a function`);
      if (key === 'url') url = value;
      else highlight = value;
    } else if (key === 'title') {
      if (typeof value !== 'string') throw new TypeError('ruvo-oxa: title must be a string');
      title = withoutNul(value, 'title');
    } else if (key === 'headingIds' && typeof value === 'string') {
      // A prefix for the ids.
      headingIdPrefix = withoutNul(value, 'the headingIds prefix');
      flags |= 1 << c.names.flags.indexOf(key);
    } else {
      const i = c.names.flags.indexOf(key);
      if (i < 0) {
        const known = ['extensions', 'format', 'width', 'title', 'url', 'highlight', ...c.names.flags].join(', ');
        throw new TypeError(`ruvo-oxa: unknown option '${key}' (known: ${known})`);
      }
      if (typeof value !== 'boolean') {
        const or = key === 'headingIds' ? ' or a prefix string' : '';
        throw new TypeError(`ruvo-oxa: option '${key}' must be true or false${or}`);
      }
      if (value) flags |= 1 << i;
    }
  }
  if (fixedExtensions) extensions = (1 << c.names.extensions.length) - 1;
  return { flags, extensions, format, width, headingIdPrefix, title, url, highlight };
}

function withoutNul(value, what) {
  if (value.includes('\0')) throw new RangeError(`ruvo-oxa: ${what} must not contain NUL characters`);
  return value;
}

// Copies the document into the module's memory as UTF-8 (a string's lone
// surrogates become U+FFFD); returns [pointer, length].
function place(module, markdown) {
  let bytes = null, need;
  if (typeof markdown === 'string') {
    need = markdown.length * 3;
  } else if (markdown instanceof Uint8Array) {
    bytes = markdown;
    need = bytes.length;
  } else {
    throw new TypeError(`ruvo-oxa: markdown must be a string or a Uint8Array, not ${describe(markdown)}`);
  }
  if (need + 1 > input.size) {
    release(module);
    const size = Math.max(need + 1, 4096);
    const ptr = module._malloc(size) >>> 0;
    if (!ptr) throw new RangeError(`ruvo-oxa: no memory for a document of ${need} bytes`);
    input = { ptr, size };
  }
  const target = module.HEAPU8.subarray(input.ptr, input.ptr + input.size);
  if (bytes) {
    target.set(bytes);
    return [input.ptr, bytes.length];
  }
  return [input.ptr, encoder.encodeInto(markdown, target).written];
}

// A NUL-terminated copy of a string in the module's memory, for the call
// only; 0 for null.
function cString(module, text) {
  if (text === null) return 0;
  const bytes = encoder.encode(text + '\0');
  const ptr = module._malloc(bytes.length) >>> 0;
  if (!ptr) throw new RangeError('ruvo-oxa: no memory for a string of the options');
  module.HEAPU8.set(bytes, ptr);
  return ptr;
}

function release(module) {
  if (input.ptr) module._free(input.ptr);
  input = { ptr: 0, size: 0 };
}

function afterCall(module) {
  if (input.size > KEEP_INPUT) release(module);
}

function describe(value) {
  return value === null ? 'null' : Array.isArray(value) ? 'an array' : typeof value;
}

/**
 * Renders Markdown (a string, or UTF-8 bytes) as html (default), xml,
 * commonmark, plaintext, latex or man. Options: extensions, format, width,
 * title (of standalone output), headingIds (true or a prefix) and the flags
 * unsafe, sourcepos, hardbreaks, nobreaks, validateUtf8, escapeHtml and
 * standalone. HTML hooks: url(url) returns the URL to write, or null to
 * refuse it (called after the safety check); highlight(info, code) returns
 * trusted HTML for inside <pre><code>, or null to have the code escaped. An
 * exception one of them throws is thrown from this call.
 */
export function render(markdown, options) {
  return renderWith(markdown, settings(options, false));
}

/** Renders with every extension attached: tables, strikethrough, autolinks, tag filter, task lists, footnotes. */
export function extended(markdown, options) {
  return renderWith(markdown, settings(options, true));
}

// Runs a call into the module. A module that aborted (out of memory: it
// has at most 4 GiB) has lost its state; the next init() loads a fresh one.
function guarded(call) {
  try {
    return call();
  } catch (e) {
    if (!(e instanceof WebAssembly.RuntimeError)) throw e;
    core = null;
    loading = null;
    input = { ptr: 0, size: 0 };
    throw new RangeError(`ruvo-oxa: the document needs more memory than the module can have (${e.message}); await init() to go on`, { cause: e });
  }
}

// The callables of the innermost render in progress, called by the
// module's hooks.
// The first exception one throws (or a result of the wrong type) is kept,
// the hooks decline from then on, and renderWith throws it.
let hooked = null;
const URL_REPLACE = 1, URL_REFUSE = 2, HOOK_URL = 1, HOOK_HIGHLIGHT = 2;

function hookCall(declined, call) {
  if (hooked.failure) return declined;
  try {
    return call();
  } catch (e) {
    hooked.failure = { error: e };
    return declined;
  }
}

function hookText(module, ptr, len) {
  return decoder.decode(module.HEAPU8.subarray(ptr >>> 0, (ptr >>> 0) + (len >>> 0)));
}

// Hands a callable's string to the module's buffer `out`.
function hookAppend(module, out, result, name) {
  if (typeof result !== 'string') {
    throw new TypeError(`ruvo-oxa: ${name} must return a string or null, not ${describe(result)}`);
  }
  const bytes = encoder.encode(result);
  const ptr = module._malloc(bytes.length + 1) >>> 0;
  if (!ptr) throw new RangeError(`ruvo-oxa: no memory for the result of ${name}`);
  module.HEAPU8.set(bytes, ptr);
  module._ruvo_buffer_append(out, ptr, bytes.length);
  module._free(ptr);
}

function installHooks(module) {
  module.ruvoUrl = (ptr, len, out) => hookCall(URL_REFUSE, () => {
    const result = hooked.url(hookText(module, ptr, len));
    if (result === null) return URL_REFUSE;
    hookAppend(module, out, result, 'url');
    return URL_REPLACE;
  });
  module.ruvoHighlight = (info, infoLen, code, codeLen, out) => hookCall(0, () => {
    const result = hooked.highlight(hookText(module, info, infoLen), hookText(module, code, codeLen));
    if (result === null) return 0;
    hookAppend(module, out, result, 'highlight');
    return 1;
  });
}

function renderWith(markdown, s) {
  const { module, handoff } = core;
  const [ptr, len] = place(module, markdown);
  const prefix = cString(module, s.headingIdPrefix || null);
  const title = cString(module, s.title);
  const hooks = (s.url ? HOOK_URL : 0) | (s.highlight ? HOOK_HIGHLIGHT : 0);
  // A callable may render too: its render has hooks of its own.
  const outer = hooked;
  const mine = { url: s.url, highlight: s.highlight, failure: null };
  hooked = mine;
  let out;
  try {
    out = guarded(() => module._ruvojs_render(ptr, len, s.flags, s.extensions, s.format, s.width,
      prefix, title, hooks)) >>> 0;
  } finally {
    hooked = outer;
    module._free(prefix);
    module._free(title);
  }
  const { failure } = mine;
  if (failure) {
    module._free(out);
    afterCall(module);
    throw failure.error;
  }
  if (!out) {
    afterCall(module);
    throw new RangeError(`ruvo-oxa: the document cannot be rendered: ${readCString(module, module._ruvojs_failure())}`);
  }
  const length = module.HEAPU32[handoff];
  const text = decoder.decode(module.HEAPU8.subarray(out, out + length));
  module._free(out);
  afterCall(module);
  return text;
}

/** The names of the extensions that render() and parse() accept. */
export function extensionNames() {
  return [...loaded().names.extensions];
}

/**
 * The module's memory: `total` bytes of WebAssembly memory (it grows for
 * large documents and never shrinks) and the `used` part that is allocated.
 */
export function memoryUsage() {
  const { module } = loaded();
  return { total: module.HEAPU8.length, used: module._ruvojs_heap_in_use() >>> 0 };
}

const ALIGN = { l: 'left', c: 'center', r: 'right', '-': null };
const LIST_TYPE = [null, 'bullet', 'ordered'];
const DELIMITER = [null, 'period', 'paren'];
// Record shapes written by the core (see binding.cc): which fields follow
// the six common ones.
const LEAF = 1, LITERAL = 2, CODE_BLOCK = 3, HEADING = 4, LIST = 5, LINK = 6, TABLE = 7;

/**
 * Parses Markdown into a tree of plain objects: { type, children, literal,
 * url, title, level, info, listType, start, tight, delimiter, alignments,
 * startLine, startColumn, endLine, endColumn } as they apply. Built in one
 * loop, so any depth of nesting works.
 */
export function parse(markdown, options) {
  const s = settings(options, false);
  if (s.format !== 0 || s.width !== 0 || s.title !== null) {
    throw new TypeError('ruvo-oxa: parse() takes no format, width or title');
  }
  const { module } = core;
  const [ptr, len] = place(module, markdown);
  const h = guarded(() => module._ruvojs_parse(ptr, len, s.flags, s.extensions)) >>> 2;
  const u32 = module.HEAPU32;
  const recordsAt = u32[h] >>> 2, count = u32[h + 1];
  const blobAt = u32[h + 2], blobLength = u32[h + 3];
  const namesAt = u32[h + 4] >>> 2, nameCount = u32[h + 5];
  const r = module.HEAP32.subarray(recordsAt, recordsAt + count);
  const blob = decoder.decode(module.HEAPU8.subarray(blobAt, blobAt + blobLength));
  const names = [];
  for (let i = 0; i < nameCount; i++) {
    names.push(blob.slice(module.HEAP32[namesAt + 2 * i], module.HEAP32[namesAt + 2 * i + 1]));
  }
  const str = (i) => blob.slice(r[i], r[i + 1]);

  let root = null;
  const parents = [], remaining = [];
  for (let i = 0; i < count;) {
    const shape = r[i] & 15;
    const node = {
      type: names[r[i] >>> 4],
      startLine: r[i + 1], startColumn: r[i + 2], endLine: r[i + 3], endColumn: r[i + 4],
    };
    const children = r[i + 5];
    i += 6;
    switch (shape) {
      case LITERAL: node.literal = str(i); i += 2; break;
      case CODE_BLOCK: node.info = str(i); node.literal = str(i + 2); i += 4; break;
      case HEADING: node.level = r[i++]; break;
      case LIST:
        node.listType = LIST_TYPE[r[i]];
        node.start = r[i + 1];
        node.tight = r[i + 2] !== 0;
        node.delimiter = DELIMITER[r[i + 3]];
        i += 4;
        break;
      case LINK: node.url = str(i); node.title = str(i + 2); i += 4; break;
      case TABLE: node.alignments = Array.from(str(i), (a) => ALIGN[a]); i += 2; break;
    }
    if (children > 0 || (shape !== LEAF && shape !== LITERAL && shape !== CODE_BLOCK)) {
      node.children = [];
    }
    if (parents.length === 0) root = node;
    else {
      parents[parents.length - 1].children.push(node);
      remaining[remaining.length - 1]--;
    }
    if (children > 0) {
      parents.push(node);
      remaining.push(children);
    }
    while (remaining.length && remaining[remaining.length - 1] === 0) {
      parents.pop();
      remaining.pop();
    }
  }
  module._ruvojs_release_tree();
  afterCall(module);
  return root;
}
