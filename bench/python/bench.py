"""Times ruvo_oxa.extended on Markdown files against the C library, the pure
Python libraries, and itself in threads, and checks that memory stays flat.

    python3 bench/python/bench.py PATH... [--rounds N] [--peer-mb MB]
        [--threads N] [--memory-docs N] [--c-bench PROGRAM]

PATH is a Markdown file or a folder searched for .md and .markdown files
(e.g. a corpus). ruvo_oxa must be importable (PYTHONPATH=build/release/python
after a release build, or installed); PROGRAM is ruvo-bench-files of a release
build (default build/release/bench/ruvo-bench-files).

1. ruvo_oxa.extended against the C library doing the same (a parser with
   every extension, parse, HTML, free) on every file, median of N rounds
   after a warm-up, by wall clock and by the CPU time of the timing thread.
2. Against Python-Markdown (tables), mistune (table, strikethrough) and
   markdown-it-py (table, strikethrough), on a sample of the files of about
   MB megabytes, one round each (they are slow), against ruvo_oxa on the
   same sample.
3. N threads against one, each thread converting its share of every file
   (largest files first, to the thread with the fewest bytes), and what the
   C library gets from N threads in the same way.
4. The resident memory while converting N documents one after another, with
   extended() and with parse() and Document.render().
Each str is made afresh for every round, as a caller's would be.
"""

import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

import ruvo_oxa

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def markdown_files(paths):
    found = []
    for path in paths:
        if os.path.isdir(path):
            for folder, _, names in os.walk(path):
                found += [os.path.join(folder, n) for n in names
                          if n.lower().endswith((".md", ".markdown"))]
        else:
            found.append(path)
    return sorted(found)


def strs(raw):
    return [b.decode("utf-8", "replace") for b in raw]


def timed(convert, raw, rounds):
    """Median (wall, cpu) seconds of converting every text, after a warm-up."""
    wall, cpu = [], []
    for r in range(rounds + 1):
        texts = strs(raw)
        w, c = time.perf_counter(), time.thread_time()
        for t in texts:
            convert(t)
        if r:
            wall.append(time.perf_counter() - w)
            cpu.append(time.thread_time() - c)
    return statistics.median(wall), statistics.median(cpu)


def mbps(size, seconds):
    return size / seconds / 1e6


def c_library(paths, rounds, threads, program):
    """(wall, cpu) of one thread and wall of `threads` threads for the C
    library, or None without its program."""
    if not os.access(program, os.X_OK):
        print(f"   C library: skipped, no program {program}")
        return None
    done = subprocess.run([program, str(rounds), str(threads)], input="\n".join(paths) + "\n",
                          capture_output=True, text=True, check=True)
    one_wall, one_cpu, many_wall = map(float, done.stdout.split())
    return one_wall, one_cpu, many_wall


def against_c(raw, rounds, c):
    size = sum(map(len, raw))
    print(f"1. {len(raw)} files, {size / 1e6:.1f} MB, median of {rounds} rounds")
    if c:
        print(f"   C library          {mbps(size, c[0]):8.1f} MB/s wall {mbps(size, c[1]):8.1f} MB/s CPU")
    py = timed(ruvo_oxa.extended, raw, rounds)
    print(f"   ruvo_oxa.extended  {mbps(size, py[0]):8.1f} MB/s wall {mbps(size, py[1]):8.1f} MB/s CPU")
    if c:
        print(f"   ruvo_oxa / C library: {c[0] / py[0]:.2f} (wall), {c[1] / py[1]:.2f} (CPU)")


def peers():
    found = {}
    try:
        import markdown

        md = markdown.Markdown(extensions=["tables"])
        found["Python-Markdown (tables)"] = lambda t: md.reset().convert(t)
    except ImportError:
        pass
    try:
        import mistune

        found["mistune (table, strikethrough)"] = mistune.create_markdown(
            plugins=["table", "strikethrough"])
    except ImportError:
        pass
    try:
        from markdown_it import MarkdownIt

        found["markdown-it-py (table, strikethrough)"] = \
            MarkdownIt("commonmark").enable(["table", "strikethrough"]).render
    except ImportError:
        pass
    return found


def against_peers(raw, peer_mb):
    # Every k-th file, so that the sample spreads over the whole set.
    total = sum(map(len, raw))
    step = max(1, int(total / (peer_mb * 1e6)))
    sample = raw[::step]
    size = sum(map(len, sample))
    print(f"2. sample of {len(sample)} files, {size / 1e6:.1f} MB")
    ours = timed(ruvo_oxa.extended, sample, 5)[1]
    print(f"   ruvo_oxa.extended  {mbps(size, ours):8.1f} MB/s CPU")
    fastest = None
    for name, convert in peers().items():
        failed = 0

        def guarded(t):
            nonlocal failed
            try:
                convert(t)
            except Exception:  # a peer's own fault on some input; counted
                failed += 1

        cpu = timed(guarded, sample, 1)[1]
        note = f" ({failed} files raised)" if failed else ""
        print(f"   {name:38} {mbps(size, cpu):8.2f} MB/s CPU, ruvo_oxa {cpu / ours:6.1f}x faster{note}")
        fastest = cpu if fastest is None else min(fastest, cpu)
    if fastest is not None:
        print(f"   ruvo_oxa / fastest pure-Python library: {fastest / ours:.1f}")


def convert_all(texts):
    for t in texts:
        ruvo_oxa.extended(t)


def in_threads(raw, count, rounds):
    """Median wall seconds of converting every text with `count` threads."""
    shares = [[] for _ in range(count)]
    sizes = [0] * count
    for b in sorted(raw, key=len, reverse=True):
        i = sizes.index(min(sizes))
        shares[i].append(b)
        sizes[i] += len(b)
    times = []
    for r in range(rounds + 1):
        texts = [strs(share) for share in shares]
        threads = [threading.Thread(target=convert_all, args=(ts,)) for ts in texts]
        start = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        if r:
            times.append(time.perf_counter() - start)
    return statistics.median(times)


def threads_against_one(raw, count, rounds, c):
    size = sum(map(len, raw))
    one = in_threads(raw, 1, rounds)
    many = in_threads(raw, count, rounds)
    print(f"3. {len(raw)} files, wall clock, median of {rounds} rounds")
    print(f"   ruvo_oxa.extended, 1 thread   {mbps(size, one):8.1f} MB/s")
    print(f"   ruvo_oxa.extended, {count} threads  {mbps(size, many):8.1f} MB/s, {one / many:.2f}x one thread")
    if c:
        # What the library itself gets from the threads on this machine now.
        print(f"   C library, {count} threads         {mbps(size, c[2]):8.1f} MB/s, "
              f"{c[0] / c[2]:.2f}x one thread")


def resident_mb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def memory(raw, docs):
    texts = strs(raw)
    print(f"4. resident memory over {docs} documents (MB at 10%, 50%, 100%)")

    def through_tree(t):
        doc = ruvo_oxa.parse(t, extensions=ruvo_oxa.EXTENSIONS)
        doc.render()
        return doc.children

    for name, convert in (("extended()", ruvo_oxa.extended), ("parse() + render()", through_tree)):
        marks = []
        for i in range(docs):
            convert(texts[i % len(texts)])
            if i + 1 in (docs // 10, docs // 2, docs):
                marks.append(resident_mb())
        print(f"   {name:20} " + " ".join(f"{m:7.1f}" for m in marks) +
              f"   growth after 10%: {marks[-1] - marks[0]:+.1f} MB")


def main():
    args = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    args.add_argument("paths", nargs="+", help="Markdown files or folders")
    args.add_argument("--rounds", type=int, default=5)
    args.add_argument("--peer-mb", type=float, default=2.0)
    args.add_argument("--threads", type=int, default=8)
    args.add_argument("--memory-docs", type=int, default=100000)
    args.add_argument("--c-bench", default=os.path.join(ROOT, "build", "release", "bench", "ruvo-bench-files"))
    opts = args.parse_args()

    paths = markdown_files(opts.paths)
    if not paths:
        sys.exit("no Markdown files in " + " ".join(opts.paths))
    raw = []
    for p in paths:
        with open(p, "rb") as f:
            raw.append(f.read())
    print(f"ruvo_oxa {ruvo_oxa.__version__}, Python {sys.version.split()[0]}, {os.cpu_count()} cores")
    c = c_library(paths, opts.rounds, opts.threads, opts.c_bench)
    against_c(raw, opts.rounds, c)
    against_peers(raw, opts.peer_mb)
    threads_against_one(raw, opts.threads, opts.rounds, c)
    memory(raw, opts.memory_docs)


if __name__ == "__main__":
    main()
