"""The Markdown files of a folder and where their HTML goes, for the
examples that render a folder."""

import os

SUFFIXES = (".md", ".markdown")


def markdown_files(source):
    """Paths of the Markdown files under `source`, relative to it, sorted."""
    found = []
    for folder, _, names in os.walk(source):
        for name in names:
            if name.lower().endswith(SUFFIXES):
                found.append(os.path.relpath(os.path.join(folder, name), source))
    return sorted(found)


def read(source, path):
    with open(os.path.join(source, path), "rb") as f:
        return f.read()


def write_html(target, path, html):
    """Writes `html` for the Markdown file `path` as target/path.html."""
    out = os.path.join(target, os.path.splitext(path)[0] + ".html")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        f.write(html)
