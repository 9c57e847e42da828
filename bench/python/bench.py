"""Times ruvo_oxa.extended on Markdown files against the C library, the pure
Python libraries, and itself in threads, and checks that memory stays flat.

    python3 bench/python/bench.py PATH... [--rounds N] [--peer-mb MB]
        [--threads N] [--memory-docs N] [--c-bench PROGRAM]

PATH is a Markdown file or a folder searched for .md and .markdown files
(e.g. a corpus). ruvo_oxa must be importable (PYTHONPATH=build/release/python
after a release build, or installed); PROGRAM is ruvo-bench-files of a release
build (default build/release/bench/ruvo-bench-files).

1. ruvo_oxa.extended against the C library doing the same (a parser with
   every extension, parse, HTML, free) on every file, by wall clock and by
   the CPU time of the timing thread: medians of N rounds, each side's after
   a warm-up, the sides alternating, so that a busy machine slows both alike.
2. In the same rounds, N threads against one, each thread taking the next
   file (largest first) when it is done with its last, as a thread pool
   does, and what the C library gets from N threads in the same way.
3. Against Python-Markdown (tables), mistune (table, strikethrough) and
   markdown-it-py (table, strikethrough), on a sample of the files of about
   MB megabytes, one round each (they are slow), against ruvo_oxa on the
   same sample.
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


def one_round(convert, raw):
    """(wall, cpu) seconds of converting every text once."""
    texts = strs(raw)
    w, c = time.perf_counter(), time.thread_time()
    for t in texts:
        convert(t)
    return time.perf_counter() - w, time.thread_time() - c


def timed(convert, raw, rounds):
    """Median (wall, cpu) seconds of converting every text, after a warm-up."""
    one_round(convert, raw)
    runs = [one_round(convert, raw) for _ in range(rounds)]
    return statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs)


def mbps(size, seconds):
    return size / seconds / 1e6


def c_round(paths, threads, program):
    """(wall, cpu) of one round in one thread and wall of one round in
    `threads` threads for the C library, each after a warm-up round."""
    done = subprocess.run([program, "1", str(threads)], input="\n".join(paths) + "\n",
                          capture_output=True, text=True, check=True)
    return tuple(map(float, done.stdout.split()))


def against_c_and_threads(paths, raw, rounds, threads, program):
    """Sections 1 and 2, their rounds alternating so that both sides see the
    same machine."""
    size = sum(map(len, raw))
    has_c = os.access(program, os.X_OK)
    c, py, py_one, py_many = [], [], [], []
    one_round(ruvo_oxa.extended, raw)
    for _ in range(rounds):
        if has_c:
            c.append(c_round(paths, threads, program))
        py.append(one_round(ruvo_oxa.extended, raw))
        py_one.append(in_threads(raw, 1))
        py_many.append(in_threads(raw, threads))
    median = lambda rows, i: statistics.median(row[i] for row in rows)

    print(f"1. {len(raw)} files, {size / 1e6:.1f} MB, medians of {rounds} rounds, "
          f"alternating with the C library")
    if has_c:
        print(f"   C library          {mbps(size, median(c, 0)):8.1f} MB/s wall "
              f"{mbps(size, median(c, 1)):8.1f} MB/s CPU")
    else:
        print(f"   C library: skipped, no program {program}")
    print(f"   ruvo_oxa.extended  {mbps(size, median(py, 0)):8.1f} MB/s wall "
          f"{mbps(size, median(py, 1)):8.1f} MB/s CPU")
    if has_c:
        print(f"   ruvo_oxa / C library: {median(c, 0) / median(py, 0):.2f} (wall), "
              f"{median(c, 1) / median(py, 1):.2f} (CPU)")
    one, many = statistics.median(py_one), statistics.median(py_many)
    print(f"2. {threads} threads against one, wall clock, the same rounds")
    print(f"   ruvo_oxa.extended, 1 thread   {mbps(size, one):8.1f} MB/s")
    print(f"   ruvo_oxa.extended, {threads} threads  {mbps(size, many):8.1f} MB/s, "
          f"{one / many:.2f}x one thread")
    if has_c:
        # What the library itself gets from the threads on this machine now.
        print(f"   C library, {threads} threads         {mbps(size, median(c, 2)):8.1f} MB/s, "
              f"{median(c, 0) / median(c, 2):.2f}x one thread")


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
    print(f"3. sample of {len(sample)} files, {size / 1e6:.1f} MB")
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

        cpu = one_round(guarded, sample)[1]
        note = f" ({failed} files raised)" if failed else ""
        print(f"   {name:38} {mbps(size, cpu):8.2f} MB/s CPU, ruvo_oxa {cpu / ours:6.1f}x faster{note}")
        fastest = cpu if fastest is None else min(fastest, cpu)
    if fastest is not None:
        print(f"   ruvo_oxa / fastest pure-Python library: {fastest / ours:.1f}")


def in_threads(raw, count):
    """Wall seconds of `count` threads converting the texts, each taking the
    next one, largest first, when it is done with its last."""
    # Smallest first, so that pop() takes the largest; pop() is atomic, so
    # the threads share no lock that would make them queue for each other.
    pending = strs(sorted(raw, key=len))

    def work():
        while True:
            try:
                text = pending.pop()
            except IndexError:
                return
            ruvo_oxa.extended(text)

    threads = [threading.Thread(target=work) for _ in range(count)]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - start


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
    against_c_and_threads(paths, raw, opts.rounds, opts.threads, opts.c_bench)
    against_peers(raw, opts.peer_mb)
    memory(raw, opts.memory_docs)


if __name__ == "__main__":
    main()
