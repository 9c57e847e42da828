"""The folder-rendering examples write what ruvo_oxa.extended gives, one HTML
file per input, with threads and on a two-worker local Dask cluster."""

import os
import subprocess
import sys

import pytest

import ruvo_oxa

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python")
FILES = {
    "a.md": b"# A\n\n| x | y |\n|---|---|\n| ~~1~~ | www.example.com |\n",
    "b.markdown": b"*b* <script>x</script>\n",
    "not-utf8.md": b"caf\xe9\n",
    "skipped.txt": b"not Markdown\n",
    **{f"deep/er/{i}.md": f"- item {i}\n- [link](/{i})\n".encode() for i in range(10)},
}


@pytest.fixture
def folder(tmp_path):
    for name, data in FILES.items():
        path = tmp_path / "in" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return tmp_path


def rendered(target):
    out = {}
    for root, _, names in os.walk(target):
        for name in names:
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as f:
                out[os.path.relpath(path, target)] = f.read()
    return out


def expected():
    return {os.path.splitext(name)[0] + ".html": ruvo_oxa.extended(data)
            for name, data in FILES.items() if not name.endswith(".txt")}


def run_example(script, *args):
    subprocess.run([sys.executable, os.path.join(EXAMPLES, script), *map(str, args)],
                   check=True, capture_output=True, timeout=120)


def test_threads_example(folder):
    run_example("render_threads.py", folder / "in", folder / "out", "--threads", 4)
    assert rendered(folder / "out") == expected()


def test_dask_example_on_two_local_workers(folder):
    pytest.importorskip("dask.distributed")
    run_example("render_dask.py", folder / "in", folder / "out", "--workers", 2, "--batch", 3)
    assert rendered(folder / "out") == expected()
