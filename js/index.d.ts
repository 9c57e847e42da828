/** Output formats of render() and extended(). */
export type Format = 'html' | 'xml' | 'commonmark' | 'plaintext' | 'latex' | 'man';

/** Extensions registered by the package. */
export type ExtensionName = 'table' | 'strikethrough' | 'autolink' | 'tagfilter' | 'tasklist' | 'footnotes';

export interface ParseOptions {
  /** Extensions to attach, by name (render and parse only). */
  extensions?: ExtensionName[];
  /** Keep raw HTML and javascript:, vbscript:, file: and data: URLs (default false). */
  unsafe?: boolean;
  /** data-sourcepos attributes in HTML, sourcepos in XML. */
  sourcepos?: boolean;
  /** Render soft line breaks as hard ones. */
  hardbreaks?: boolean;
  /** Render soft line breaks as spaces. */
  nobreaks?: boolean;
  /** Replace malformed UTF-8 in Uint8Array input with U+FFFD (strings are always valid). */
  validateUtf8?: boolean;
}

export interface RenderOptions extends ParseOptions {
  /** Output format (default 'html'). */
  format?: Format;
  /** Wrap commonmark, plaintext, latex and man output at this column (0: no wrapping). */
  width?: number;
  /**
   * Give every heading (HTML and XML) an id made from its text: lower-cased,
   * punctuation removed, spaces as '-', repeats made unique with -1, -2, ...
   * A string gives the ids with that prefix, e.g. 'user-content-'.
   */
  headingIds?: boolean | string;
  /** Write raw HTML, inline and block, as escaped text (HTML). */
  escapeHtml?: boolean;
  /** Let raw HTML on the built-in allowlist through, re-written from its parsed form; neutralise the rest. */
  safeHtml?: boolean;
  /** Write a complete document: an HTML page, a LaTeX article or a man page. */
  standalone?: boolean;
  /** The title of standalone output (default: the text of the first heading). */
  title?: string;
  /**
   * HTML: called with each link and image destination that passed the safety
   * check; returns the URL to write, or null to refuse it (an empty href/src).
   * An exception it throws is thrown from render().
   */
  url?: (url: string) => string | null;
  /**
   * HTML: called with the info string and code of each code block; returns
   * trusted HTML (written as it is, also in safe mode) for inside
   * <pre><code>, or null to have the code escaped.
   */
  highlight?: (info: string, code: string) => string | null;
}

export type ExtendedOptions = Omit<RenderOptions, 'extensions'>;

export interface InitOptions {
  /** The .wasm binary, or where to fetch it from (default: beside index.js). */
  wasm?: ArrayBuffer | ArrayBufferView | URL | string;
}

/** A node of the tree that parse() returns; fields appear where they apply. */
export interface Node {
  /** 'document', 'paragraph', 'text', 'table', 'table_header', 'strikethrough', ... */
  type: string;
  startLine: number;
  startColumn: number;
  endLine: number;
  endColumn: number;
  /** Present on every node that can hold children. */
  children?: Node[];
  /** text, code, html_inline, html_block, code_block. */
  literal?: string;
  /** code_block. */
  info?: string;
  /** link, image. */
  url?: string;
  title?: string;
  /** heading. */
  level?: number;
  /** list. */
  listType?: 'bullet' | 'ordered';
  start?: number;
  tight?: boolean;
  delimiter?: 'period' | 'paren' | null;
  /** table: one per column. */
  alignments?: ('left' | 'center' | 'right' | null)[];
}

/** Loads the WebAssembly module; call once before anything else (later calls return the same promise). */
export function init(options?: InitOptions): Promise<void>;
/** Renders Markdown (a string, or UTF-8 bytes). Throws TypeError or RangeError for bad options. */
export function render(markdown: string | Uint8Array, options?: RenderOptions): string;
/** Renders with every extension attached. */
export function extended(markdown: string | Uint8Array, options?: ExtendedOptions): string;
/** Parses into a tree of plain objects. */
export function parse(markdown: string | Uint8Array, options?: ParseOptions): Node;
/** The names of the registered extensions. */
export function extensionNames(): ExtensionName[];
/** Bytes of WebAssembly memory (`total`, grows and never shrinks) and the allocated part (`used`). */
export function memoryUsage(): { total: number; used: number };
