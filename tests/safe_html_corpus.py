#!/usr/bin/env python3
"""Renders every Markdown file of a corpus with --safe-html (all four
extensions), parses each output with html5lib and checks it as
safe_html_check.py does: no script element, no event handler, no element or
attribute outside the allowlist, no dangerous URL. Reports how many pieces
of raw HTML markup the filter passed, escaped and dropped (from TALLY).
Skips (exit 77, with a message) without the corpus or html5lib.

usage: safe_html_corpus.py CLI TALLY HEADER CORPUS_DIR
  TALLY   the ruvo-raw-html-tally program of the build
  HEADER  include/ruvo-oxa.h, for the built-in allowlist
"""
import concurrent.futures
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import safe_html_check as check  # noqa: E402  (exits 77 without html5lib)


def scan(cli, allowed, path):
    run = subprocess.run([cli, *check.EXTENSIONS, "--safe-html", path], capture_output=True)
    if run.returncode != 0:
        return path, [f"exit {run.returncode}: {run.stderr[-400:]!r}"]
    return path, check.problems(check.parse(run.stdout.decode("utf-8", "replace")), allowed)


def main():
    cli, tally, header = sys.argv[1:4]
    corpus = (sys.argv[4:] or [""])[0]
    if not corpus or not os.path.isdir(corpus):
        print(f"no corpus at '{corpus}' (configure with -DRUVO_CORPUS_DIR=DIR): skipped")
        return 77
    allowed = check.allowlist(header)
    files = sorted(os.path.join(d, f) for d, _, fs in os.walk(corpus) for f in fs
                   if f.endswith((".md", ".markdown")) and f != "all.md")
    failed = 0
    with concurrent.futures.ProcessPoolExecutor(os.cpu_count() or 2) as pool:
        for path, problems in pool.map(scan, [cli] * len(files), [allowed] * len(files), files,
                                       chunksize=8):
            if problems:
                failed += 1
                print(f"{path}:")
                for p in problems[:10]:
                    print(f"  {p}")
    counts = [0, 0, 0]
    for start in range(0, len(files), 500):
        run = subprocess.run([tally, *files[start:start + 500]], capture_output=True, text=True,
                             check=True)
        fields = run.stdout.splitlines()[-1].split()
        for i in range(3):
            counts[i] += int(fields[2 + 2 * i])
    print(f"raw HTML markup: {counts[0]} passed, {counts[1]} escaped, {counts[2]} dropped")
    print(f"{len(files) - failed} files passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
