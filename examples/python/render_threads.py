"""Renders every Markdown file of a folder to HTML with a pool of threads.

    python3 render_threads.py SOURCE TARGET [--threads N]

ruvo_oxa releases the Python lock while it parses and renders, so the
threads convert documents in parallel.
"""

import argparse
import os
from concurrent.futures import ThreadPoolExecutor

import ruvo_oxa

from folder import markdown_files, read, write_html


def main():
    args = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    args.add_argument("source", help="folder of Markdown files (.md, .markdown)")
    args.add_argument("target", help="folder for the HTML files, one per input")
    args.add_argument("--threads", type=int, default=os.cpu_count(), help="threads (default: one per core)")
    opts = args.parse_args()

    def render(path):
        write_html(opts.target, path, ruvo_oxa.extended(read(opts.source, path)))

    paths = markdown_files(opts.source)
    with ThreadPoolExecutor(opts.threads) as pool:
        for _ in pool.map(render, paths):
            pass
    print(f"rendered {len(paths)} files into {opts.target}")


if __name__ == "__main__":
    main()
