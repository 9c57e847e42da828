from typing import Callable, Iterable, Iterator, Literal, Mapping, Optional, Tuple, Union

__version__: str
EXTENSIONS: Tuple[str, ...]
FORMATS: Tuple[str, ...]

_Format = Literal["html", "xml", "commonmark", "plaintext", "latex", "man"]
_Text = Union[str, bytes]
_UrlHook = Callable[[str], Optional[str]]
_Element = Literal["a", "img", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "th", "td"]
_AttributesHook = Callable[
    [_Element, "Node"], Union[Mapping[str, str], Iterable[Tuple[str, str]], None]]
_HighlightHook = Callable[[str, str], Optional[str]]

def markdown(
    text: _Text,
    *,
    extensions: Iterable[str] = (),
    format: _Format = "html",
    unsafe: bool = False,
    sourcepos: bool = False,
    hardbreaks: bool = False,
    width: int = 0,
    nobreaks: bool = False,
    validate_utf8: bool = False,
    heading_ids: Union[bool, str] = False,
    escape_html: bool = False,
    safe_html: bool = False,
    standalone: bool = False,
    title: Optional[str] = None,
    url: Optional[_UrlHook] = None,
    attributes: Optional[_AttributesHook] = None,
    highlight: Optional[_HighlightHook] = None,
) -> str:
    """Convert Markdown to HTML or another format.

    text: the Markdown, as str or as bytes (UTF-8; invalid sequences are
      handled as the C library handles them, and any left in the output
      become U+FFFD).
    extensions: names from EXTENSIONS to attach.
    format: 'html', 'xml', 'commonmark', 'plaintext', 'latex' or 'man'.
    unsafe: pass raw HTML and dangerous URLs through to HTML.
    sourcepos: add source positions (data-sourcepos in HTML, sourcepos in XML).
    hardbreaks: render soft line breaks as hard line breaks.
    width: column to wrap the text formats at; 0 does not wrap.
    nobreaks: render soft line breaks as spaces.
    validate_utf8: replace invalid UTF-8 in the input with U+FFFD.
    heading_ids: True gives every heading (HTML and XML) an id made from its
      text (lower-cased, punctuation removed, spaces as '-', repeats made
      unique with -1, -2, ...); a str gives them with that prefix.
    escape_html: write raw HTML, inline and block, as escaped text.
    safe_html: let raw HTML on the built-in allowlist through, re-written from
      its parsed form, and neutralise the rest (wins over unsafe for raw HTML).
    standalone: write a complete HTML page, LaTeX article or man page.
    title: the title of standalone output; None takes the first heading's text.
    url: called with each link and image destination that passed the safety
      check; returns the URL to write, or None to refuse it (empty href/src).
    attributes: called with the element ('a', 'img', 'h1'..'h6', 'pre', 'th',
      'td') and its Node; returns attributes to add (a dict or (name, value)
      pairs, values escaped by the renderer) or None. The renderer's own
      attributes (and on... in safe mode) raise ValueError.
    highlight: called with the info string and code of each code block;
      returns trusted HTML for inside <pre><code>, or None to escape the code.
    The three callables act on HTML only. They run with the Python lock and
    may read the tree but not change it; the first exception one raises ends
    their calls and is raised from this call.

    TypeError for a value of the wrong type, ValueError naming the valid
    choices for an unknown extension, format or option; MemoryError when the
    library runs out of memory, ValueError when a line or the output would
    pass its 2 GiB limit.
    """

def extended(
    text: _Text,
    *,
    format: _Format = "html",
    unsafe: bool = False,
    sourcepos: bool = False,
    hardbreaks: bool = False,
    width: int = 0,
    nobreaks: bool = False,
    validate_utf8: bool = False,
    heading_ids: Union[bool, str] = False,
    escape_html: bool = False,
    safe_html: bool = False,
    standalone: bool = False,
    title: Optional[str] = None,
    url: Optional[_UrlHook] = None,
    attributes: Optional[_AttributesHook] = None,
    highlight: Optional[_HighlightHook] = None,
) -> str:
    """markdown() with every extension of EXTENSIONS attached; the same
    arguments but extensions."""

def parse(
    text: _Text,
    *,
    extensions: Iterable[str] = (),
    unsafe: bool = False,
    sourcepos: bool = False,
    hardbreaks: bool = False,
    nobreaks: bool = False,
    validate_utf8: bool = False,
    heading_ids: Union[bool, str] = False,
    escape_html: bool = False,
    safe_html: bool = False,
    standalone: bool = False,
) -> Document:
    """Parse Markdown into a Document.

    text: the Markdown, as str or bytes (see markdown()).
    extensions: names from EXTENSIONS to attach.
    unsafe, sourcepos, hardbreaks, nobreaks, heading_ids, escape_html, safe_html,
      standalone: the defaults of Document.render().
    validate_utf8: replace invalid UTF-8 in the input with U+FFFD.
    """

class Node:
    """A node of a parsed document; it keeps its document alive."""

    @property
    def type(self) -> str:
        """'document', 'paragraph', 'heading', 'text', 'table_cell', ..."""
    @property
    def parent(self) -> Optional[Node]: ...
    @property
    def first_child(self) -> Optional[Node]: ...
    @property
    def last_child(self) -> Optional[Node]: ...
    @property
    def next(self) -> Optional[Node]: ...
    @property
    def previous(self) -> Optional[Node]: ...
    @property
    def children(self) -> list[Node]:
        """A new list of the children, in order."""
    @property
    def document(self) -> Document: ...
    @property
    def literal(self) -> Optional[str]:
        """Text of text, code, html_inline, html_block and code_block nodes."""
    @literal.setter
    def literal(self, value: str) -> None: ...
    @property
    def url(self) -> Optional[str]:
        """Destination of a link or image."""
    @url.setter
    def url(self, value: str) -> None: ...
    @property
    def title(self) -> Optional[str]:
        """Title of a link or image."""
    @title.setter
    def title(self, value: str) -> None: ...
    @property
    def level(self) -> Optional[int]:
        """Level of a heading, 1 to 6."""
    @property
    def info(self) -> Optional[str]:
        """Info string of a code block."""
    @property
    def list_type(self) -> Optional[Literal["bullet", "ordered"]]: ...
    @property
    def list_delim(self) -> Optional[Literal["period", "paren"]]: ...
    @property
    def list_start(self) -> Optional[int]: ...
    @property
    def list_tight(self) -> Optional[bool]: ...
    @property
    def table_columns(self) -> Optional[int]: ...
    @property
    def table_alignments(self) -> Optional[Tuple[Optional[Literal["left", "center", "right"]], ...]]: ...
    @property
    def start(self) -> Tuple[int, int]:
        """(line, column) of the node's start in the source."""
    @property
    def end(self) -> Tuple[int, int]:
        """(line, column) of the node's end in the source."""
    def walk(self) -> Walk:
        """(entering, node) for this node and its descendants, without recursion."""
    def unlink(self) -> None:
        """Take the node out of the tree; it stays usable."""
    def insert_before(self, sibling: Node) -> None:
        """Move sibling (of the same document) just before this node."""
    def insert_after(self, sibling: Node) -> None:
        """Move sibling (of the same document) just after this node."""
    def append_child(self, child: Node) -> None:
        """Move child (of the same document) to the end of this node's children."""
    def prepend_child(self, child: Node) -> None:
        """Move child (of the same document) to the start of this node's children."""

class Document(Node):
    """A parsed document: the root node of its tree."""

    def render(
        self,
        *,
        format: _Format = "html",
        width: int = 0,
        unsafe: bool = ...,
        sourcepos: bool = ...,
        hardbreaks: bool = ...,
        nobreaks: bool = ...,
        heading_ids: Union[bool, str] = ...,
        escape_html: bool = ...,
        safe_html: bool = ...,
        standalone: bool = ...,
        title: Optional[str] = None,
        url: Optional[_UrlHook] = None,
        attributes: Optional[_AttributesHook] = None,
        highlight: Optional[_HighlightHook] = None,
    ) -> str:
        """Render the document as it stands.

        format: 'html', 'xml', 'commonmark', 'plaintext', 'latex' or 'man'.
        width: column to wrap the text formats at; 0 does not wrap.
        title: the title of standalone output; None takes the first heading's.
        unsafe, sourcepos, hardbreaks, nobreaks, heading_ids, escape_html, safe_html,
          standalone: default to what parse() got.
        url, attributes, highlight: as for markdown(); they may read this
          document but not change it (ValueError).
        """
    def new_node(self, type: str) -> Node:
        """A new node of a built-in type ('paragraph', 'text', 'link', ...),
        outside the tree, to insert with the Node methods."""

class Walk(Iterator[Tuple[bool, Node]]):
    def __iter__(self) -> Walk: ...
    def __next__(self) -> Tuple[bool, Node]: ...
