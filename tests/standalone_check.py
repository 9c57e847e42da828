#!/usr/bin/env python3
"""Checks that the CLI's standalone documents are complete documents for
their tools: HTML5 that a strict HTML5 parser accepts, LaTeX that pdflatex
compiles, a man page that man reads without groff warnings. Exits 77
(skipped) when the tool is missing.

usage: standalone_check.py CLI MARKDOWN html|latex|man
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
EXTENSIONS = ["-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tagfilter"]


def render(cli, path, fmt, *extra):
    return subprocess.run([cli, *EXTENSIONS, "-t", fmt, "--standalone", *extra, path],
                          check=True, capture_output=True).stdout


def check_html(cli, path):
    try:
        import html5lib
    except ImportError:
        print("html5lib is not installed (python3-html5lib): skipped")
        return SKIP
    page = render(cli, path, "html")
    try:
        html5lib.HTMLParser(strict=True).parse(page)
    except html5lib.html5parser.ParseError as e:
        print(f"not valid HTML5: {e}\n{page.decode()}")
        return 1
    if b'<meta charset="utf-8">' not in page or b"<title>Release notes: ruvo-oxa &lt;1.0&gt;" not in page:
        print(f"no charset or escaped title:\n{page.decode()}")
        return 1
    print("HTML5 parser (strict) accepts the page")
    return 0


def check_latex(cli, path):
    if not shutil.which("pdflatex"):
        print("pdflatex is not installed: skipped")
        return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "d.tex"), "wb") as f:
            f.write(render(cli, path, "latex"))
        run = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "d.tex"],
                             cwd=tmp, capture_output=True, text=True, errors="replace")
        if run.returncode != 0 or not os.path.exists(os.path.join(tmp, "d.pdf")):
            print(run.stdout[-3000:])
            return 1
    print("pdflatex compiles the document")
    return 0


def check_man(cli, path):
    if not shutil.which("man") or not shutil.which("groff"):
        print("man or groff is not installed: skipped")
        return SKIP
    page = render(cli, path, "man", "--title", "notes")
    warnings = subprocess.run(["groff", "-man", "-t", "-Tutf8", "-ww", "-z"], input=page,
                              capture_output=True).stderr.decode()
    env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="")
    shown = subprocess.run(["man", "-l", "-"], input=page, capture_output=True, env=env)
    text = " ".join(shown.stdout.decode().split())
    expected = ["notes(1)", "Release notes: ruvo-oxa <1.0> & \"more\"", "struck text",
                ".A line that starts with a dot", "'one with a quote", "Column Value",
                "code block with \\backslash and ~tilde", "The end"]
    missing = [s for s in expected if s not in text]
    if warnings or shown.returncode != 0 or missing:
        print(f"groff warnings: {warnings}\nmissing: {missing}\n--- man -l -\n{text}")
        return 1
    print("man -l - shows the page without groff warnings")
    return 0


def main():
    cli, path, fmt = sys.argv[1:4]
    return {"html": check_html, "latex": check_latex, "man": check_man}[fmt](cli, path)


if __name__ == "__main__":
    sys.exit(main())
