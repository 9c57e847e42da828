"""CommonMark to HTML, XML, CommonMark, plain text, LaTeX and man, with pipe
tables, strikethrough, autolinks, a raw-HTML tag filter, task lists and
footnotes.

    >>> import ruvo_oxa
    >>> ruvo_oxa.markdown("Hello *world*")
    '<p>Hello <em>world</em></p>\\n'

markdown() and extended() convert in one call; parse() gives a Document whose
tree of Nodes can be walked, edited and rendered. Parsing and rendering
release the Python lock, so threads convert documents in parallel.
"""

from ._native import (
    EXTENSIONS,
    FORMATS,
    Document,
    Node,
    Walk,
    __version__,
    extended,
    markdown,
    parse,
)

__all__ = [
    "EXTENSIONS",
    "FORMATS",
    "Document",
    "Node",
    "Walk",
    "__version__",
    "extended",
    "markdown",
    "parse",
]
