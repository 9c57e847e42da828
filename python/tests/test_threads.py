"""Many threads at once: distinct documents, and one document shared."""

import gc
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest

import ruvo_oxa


def document(i):
    return (f"# Doc {i}\n\n| n | sq |\n|---|---:|\n| {i} | {i * i} |\n\n"
            f"- item ~~{i}~~ see www.example.com/{i}\n- *é* [link](/p/{i})\n\n"
            + "text line\n" * (i % 50))


def test_distinct_documents_in_threads_match_one_thread():
    texts = [document(i) for i in range(600)]
    expected = [ruvo_oxa.extended(t) for t in texts]

    def through_tree(t):
        return ruvo_oxa.parse(t, extensions=ruvo_oxa.EXTENSIONS).render()

    with ThreadPoolExecutor(8) as pool:
        assert list(pool.map(ruvo_oxa.extended, texts)) == expected
        assert list(pool.map(through_tree, texts)) == expected


def test_threads_that_stop_converting_or_convert_inside_callables_hold_up_no_other():
    # Each thread that takes the lock back after a conversion holds it up for
    # the others until its next conversion: here one thread stops converting
    # while it is the last to have taken it, and conversions run nested in
    # the callables of others.
    def highlight(info, code):
        return ruvo_oxa.extended(code)

    texts = [f"```\n| {i} |\n|---|\n```\n\n" + document(i) for i in range(300)]
    expected = [ruvo_oxa.markdown(t, highlight=highlight) for t in texts]
    assert "<table>" in expected[0]
    parked, release = threading.Event(), threading.Event()

    def convert_then_wait():
        ruvo_oxa.extended("a")
        parked.set()
        release.wait()

    stopped = threading.Thread(target=convert_then_wait)
    stopped.start()
    try:
        parked.wait()
        with ThreadPoolExecutor(8) as pool:
            assert list(pool.map(lambda t: ruvo_oxa.markdown(t, highlight=highlight), texts)) == expected
            assert list(pool.map(ruvo_oxa.extended, texts)) == [ruvo_oxa.extended(t) for t in texts]
    finally:
        release.set()
        stopped.join()


def link_url(element, node):
    return {"data-url": node.url} if element == "a" else None


# Renders share the document, also while their callables read it; an edit
# waits for them.
@pytest.mark.parametrize("keywords", [{}, {"attributes": link_url}])
def test_one_document_rendered_and_edited_from_many_threads(keywords):
    doc = ruvo_oxa.parse("[x](/a)\n\n" + "para *em*\n\n" * 2000)
    link = doc.first_child.first_child
    outputs = {ruvo_oxa.markdown("[x](/" + u + ")\n\n" + "para *em*\n\n" * 2000, **keywords)
               for u in "ab"}
    stop = threading.Event()

    def edit():
        while not stop.is_set():
            link.url = "/b" if link.url == "/a" else "/a"

    def render(_):
        return [doc.render(**keywords) for _ in range(10)]

    editor = threading.Thread(target=edit)
    editor.start()
    try:
        with ThreadPoolExecutor(6) as pool:
            rendered = [html for batch in pool.map(render, range(12)) for html in batch]
    finally:
        stop.set()
        editor.join()
    assert set(rendered) <= outputs


def test_finalizers_may_use_the_document_inside_its_calls():
    # With the collector run at every allocation, finalizers that use the
    # document run while its getters make their results.
    doc = ruvo_oxa.parse("[a](/u)\n\n- x")
    link = doc.first_child.first_child
    seen = []

    class Cycle:
        def __init__(self):
            self.me = self

        def __del__(self):
            seen.append(link.url)
            link.url = "/v"

    def run():
        old = gc.get_threshold()
        gc.set_threshold(1)
        try:
            for _ in range(200):
                Cycle()
                doc.children, doc.first_child.start, link.table_alignments, link.url
        finally:
            gc.set_threshold(*old)

    worker = threading.Thread(target=run, daemon=True)
    worker.start()
    worker.join(30)
    assert not worker.is_alive() and seen
