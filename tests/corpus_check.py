#!/usr/bin/env python3
"""Runs every Markdown file of a corpus through the CLI with all extensions
in every output format. Each run must exit 0; HTML must be balanced and XML
must parse. Skips (exit 77, with a message) when the corpus is absent.

usage: corpus_check.py CLI CORPUS_DIR [--quick]
  --quick  exit status only, no well-formedness checks (for sanitizer builds)
"""
import concurrent.futures
import html.parser
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

FORMATS = ["html", "xml", "commonmark", "plaintext", "latex", "man"]
EXTENSIONS = ["-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tagfilter",
              "-e", "tasklist", "-e", "footnotes"]
VOID = {"br", "hr", "img", "input", "meta", "link", "area", "base", "col", "embed", "source",
        "track", "wbr", "param"}


class Balance(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.error = [], None

    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        pass

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if self.error is None and (not self.stack or self.stack.pop() != tag):
            self.error = f"unbalanced </{tag}>"


def check(cli, path, quick):
    problems = []
    for fmt in FORMATS:
        for extra in ([], ["--sourcepos"]) if fmt in ("html", "xml") else ([],):
            run = subprocess.run([cli, *EXTENSIONS, "-t", fmt, *extra, path],
                                 capture_output=True)
            if run.returncode != 0:
                problems.append(f"{fmt}: exit {run.returncode}: {run.stderr[-400:]!r}")
                continue
            if quick:
                continue
            out = run.stdout.decode("utf-8", "replace")
            if fmt == "html":
                b = Balance()
                b.feed(out)
                b.close()
                if b.error or b.stack:
                    problems.append(f"html: {b.error or 'unclosed ' + ','.join(b.stack[-3:])}")
            elif fmt == "xml":
                try:
                    ET.fromstring(run.stdout)
                except ET.ParseError as e:
                    problems.append(f"xml: {e}")
    return path, problems


def main():
    paths = [a for a in sys.argv[1:] if not a.startswith("--")]
    cli, corpus = paths[0], (paths[1:] or [""])[0]
    quick = "--quick" in sys.argv[2:]
    if not corpus or not os.path.isdir(corpus):
        print(f"no corpus at '{corpus}' (configure with -DRUVO_CORPUS_DIR=DIR): skipped")
        return 77
    files = sorted(os.path.join(d, f) for d, _, fs in os.walk(corpus) for f in fs
                   if f.endswith((".md", ".markdown")) and f != "all.md")
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        for path, problems in pool.map(lambda p: check(cli, p, quick), files):
            if problems:
                failed += 1
                print(f"{path}:")
                for p in problems:
                    print(f"  {p}")
    print(f"{len(files) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
