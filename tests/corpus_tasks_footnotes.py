#!/usr/bin/env python3
"""Checks the HTML of task items and footnotes in the corpus files that use
them: every checkbox opens its item (or the item's first paragraph) and is
followed by the item's text; every reference links to a note of the notes
section at the end, numbered in order of first reference, whose back links
reach every reference. Prints the counts. Skips (exit 77, with a message)
when the corpus is absent.

usage: corpus_tasks_footnotes.py CLI CORPUS_DIR
"""
import concurrent.futures
import os
import re
import subprocess
import sys

EXTENSIONS = ["-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tagfilter",
              "-e", "tasklist", "-e", "footnotes"]

TASK_SOURCE = re.compile(rb"^[ \t>]*(?:[-+*]|\d{1,9}[.)])[ \t]+\[[ xX]\][ \t]+\S", re.M)
NOTE_SOURCE = re.compile(rb"\[\^[^\]\s]+\]:")
CHECKBOX = re.compile(r'<input type="checkbox" disabled=""( checked="")? />')
REFERENCE = re.compile(
    r'<sup><a href="#user-content-fn-([^"]+)" id="user-content-fnref-\1(?:-(\d+))?" '
    r'data-footnote-ref="" aria-describedby="footnote-label">(\d+)</a></sup>')
IN_LINK = re.compile(r'<sup id="user-content-fnref-([^"]+?)(?:-(\d+))?">(\d+)</sup>')
SECTION_START = ('<section data-footnotes="" class="footnotes"><h2 id="footnote-label" '
                 'class="sr-only">Footnotes</h2>\n<ol>\n')
NOTE = re.compile(r'<li id="user-content-fn-([^"]+)">\n')
BACKREF = re.compile(
    r'<a href="#user-content-fnref-([^"]+?)(?:-(\d+))?" data-footnote-backref="" '
    r'aria-label="Back to reference (\d+)(?:-(\d+))?" class="data-footnote-backref">'
    r'\u21a9(?:<sup>(\d+)</sup>)?</a>')


def check_tasks(html):
    """Problems with the checkboxes of `html`, and their number."""
    problems = []
    found = list(CHECKBOX.finditer(html))
    for m in found:
        before = html[max(0, m.start() - 9):m.start()]
        if not (before.endswith("<li>") or before.endswith("<li>\n<p>")):
            problems.append(f"checkbox not at the start of its item: ...{before!r}")
        if html[m.end():m.end() + 1] not in (" ", "\t"):
            problems.append("checkbox without the blank after it")
    return problems, len(found)


def check_notes(html):
    """Problems with the footnotes of `html`, and the number of notes."""
    problems = []
    at = html.find(SECTION_START)
    body, notes = (html, "") if at < 0 else (html[:at], html[at:])
    if at < 0:
        if REFERENCE.search(body) or IN_LINK.search(body):
            problems.append("references without a notes section")
        return problems, 0
    if not html.endswith("</ol>\n</section>\n") or html.count(SECTION_START) != 1:
        return ["no single notes section at the end"], 0
    labels = [m.group(1) for m in NOTE.finditer(notes)]
    if len(set(labels)) != len(labels):
        problems.append("a note listed twice")
    numbers = {label: i + 1 for i, label in enumerate(labels)}
    # The notes are numbered by first reference: in the text, then in the
    # notes in their order.
    refs = []
    for part in (body, notes):
        found = list(REFERENCE.finditer(part)) + list(IN_LINK.finditer(part))
        refs += [(m.group(1), int(m.group(2) or 1), int(m.group(3)))
                 for m in sorted(found, key=lambda m: m.start())]
    seen, first = set(), []
    for label, index, number in refs:
        if numbers.get(label) != number:
            problems.append(f"reference to {label} numbered {number}, its note is "
                            f"{numbers.get(label)}")
        if label not in first:
            first.append(label)
        seen.add((label, index))
    if first != labels:
        problems.append("notes not in order of first reference")
    backs = {(m.group(1), int(m.group(2) or 1)) for m in BACKREF.finditer(notes)}
    if backs != seen:
        problems.append(f"back links {sorted(backs - seen)[:3]} without references, "
                        f"references {sorted(seen - backs)[:3]} without back links")
    return problems, len(labels)


def run(cli, path):
    with open(path, "rb") as f:
        source = f.read()
    tasks, notes = bool(TASK_SOURCE.search(source)), bool(NOTE_SOURCE.search(source))
    if not tasks and not notes:
        return path, tasks, notes, [], 0, 0
    html = subprocess.run([cli, *EXTENSIONS, path], capture_output=True, check=True).stdout
    html = html.decode("utf-8", "replace")
    task_problems, boxes = check_tasks(html)
    note_problems, listed = check_notes(html)
    return path, tasks, notes, task_problems + note_problems, boxes, listed


def main():
    cli, corpus = sys.argv[1], sys.argv[2]
    if not os.path.isdir(corpus):
        print(f"corpus {corpus} not found: skipped")
        return 77
    paths = sorted(os.path.join(d, f) for d, _, files in os.walk(corpus)
                   for f in files if f.endswith((".md", ".markdown")))
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        results = list(pool.map(lambda p: run(cli, p), paths))
    task_files = [r for r in results if r[1]]
    note_files = [r for r in results if r[2]]
    failed = [r for r in results if r[3]]
    for path, _, _, problems, _, _ in failed:
        for problem in problems[:5]:
            print(f"{path}: {problem}")
    print(f"{len(paths)} files; task items: {len(task_files)} files, "
          f"{sum(r[4] for r in task_files)} checkboxes, "
          f"{sum(1 for r in task_files if r[4] == 0)} with none rendered (markers in code, say); "
          f"footnotes: {len(note_files)} files, {sum(r[5] for r in note_files)} notes, "
          f"{sum(1 for r in note_files if r[5] == 0)} with none rendered; "
          f"{len(failed)} files off the layout")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
