"""Renders every Markdown file of a folder to HTML on a Dask cluster.

    python3 render_dask.py SOURCE TARGET [--scheduler ADDRESS] [--workers N]

Without --scheduler it starts a LocalCluster on this machine; with one, it
uses that cluster, whose workers need ruvo_oxa installed. The files are read
and written here and travel to the workers in batches, so the workers need no
access to the folders.
"""

import argparse

from dask.distributed import Client, LocalCluster, as_completed

from folder import markdown_files, read, write_html


def render_batch(texts):
    import ruvo_oxa

    return [ruvo_oxa.extended(text) for text in texts]


def render_folder(client, source, target, batch_size):
    """Renders the folder on the client's cluster; returns the number of files."""
    paths = markdown_files(source)
    batches = iter([paths[i:i + batch_size] for i in range(0, len(paths), batch_size)])
    # A few batches per worker thread in flight: enough to keep them busy,
    # few enough that a large folder is never held in memory whole.
    in_flight = 4 * max(1, sum(client.nthreads().values()))
    done = as_completed()
    paths_of = {}

    def submit():
        batch = next(batches, None)
        if batch is not None:
            # Scattered, the texts go to a worker directly, not through the scheduler.
            [texts] = client.scatter([[read(source, p) for p in batch]], hash=False)
            future = client.submit(render_batch, texts, pure=False)
            paths_of[future.key] = batch
            done.add(future)

    for _ in range(in_flight):
        submit()
    for future in done:
        for path, html in zip(paths_of.pop(future.key), future.result()):
            write_html(target, path, html)
        submit()
    return len(paths)


def main():
    args = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    args.add_argument("source", help="folder of Markdown files (.md, .markdown)")
    args.add_argument("target", help="folder for the HTML files, one per input")
    args.add_argument("--scheduler", help="address of a running scheduler, e.g. tcp://10.0.0.5:8786")
    args.add_argument("--workers", type=int, default=2, help="workers of the local cluster (default 2)")
    args.add_argument("--batch", type=int, default=64, help="files per task (default 64)")
    opts = args.parse_args()

    if opts.scheduler:
        with Client(opts.scheduler) as client:
            count = render_folder(client, opts.source, opts.target, opts.batch)
    else:
        with LocalCluster(n_workers=opts.workers, host="127.0.0.1", dashboard_address=None) as cluster, \
                Client(cluster) as client:
            count = render_folder(client, opts.source, opts.target, opts.batch)
    print(f"rendered {count} files into {opts.target}")


if __name__ == "__main__":
    main()
