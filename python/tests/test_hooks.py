"""Python callables as render hooks: url, attributes and highlight."""

from concurrent.futures import ThreadPoolExecutor

import pytest

import ruvo_oxa

DOC = ("# Head\n\n[rel](/a \"T\") [abs](https://x.org/b) ![img](/i.png)\n\n"
       "```py\nx < 1\n```\n\n```\nplain\n```\n\n| h |\n|---|\n| c |\n")


def absolute(url):
    return url if "://" in url else "https://site.example" + url


def element_classes(element, node):
    return [("class", f"{element}-{node.type}")]


@pytest.mark.parametrize("keywords, expected", [
    ({"url": absolute},
     ['<a href="https://site.example/a" title="T">rel</a>', '<a href="https://x.org/b">abs</a>',
      '<img src="https://site.example/i.png" alt="img" />']),
    ({"url": lambda u: None if u.startswith("/i") else u},
     ['<a href="/a" title="T">', '<img src="" alt="img" />']),
    # A replacement that is dangerous is emptied in safe mode.
    ({"url": lambda u: "javascript:alert(1)"}, ['<a href="" title="T">rel</a>']),
    ({"url": lambda u: "javascript:x", "unsafe": True}, ['<a href="javascript:x" title="T">']),
    ({"attributes": lambda e, n: {"rel": "nofollow"} if e == "a" else None},
     ['<a href="/a" title="T" rel="nofollow">rel</a>', "<h1>Head</h1>", '<img src="/i.png" alt="img" />']),
    ({"attributes": element_classes, "extensions": ["table"]},
     ['<h1 class="h1-heading">', '<pre class="pre-code_block"><code class="language-py">',
      '<th class="th-table_cell">h</th>', '<td class="td-table_cell">c</td>',
      '<img src="/i.png" alt="img" class="img-image" />']),
    # Values are escaped; the element's own attributes stay the renderer's.
    ({"attributes": lambda e, n: [("data-x", '"><script>')] if e == "a" else ()},
     ['<a href="/a" title="T" data-x="&quot;&gt;&lt;script&gt;">']),
    ({"heading_ids": "u-", "attributes": lambda e, n: {"data-level": str(n.level)} if n.level else {}},
     ['<h1 id="u-head" data-level="1">Head</h1>']),
    ({"highlight": lambda info, code: f"<b>{info}:{code}</b>" if info == "py" else None},
     ['<pre><code class="language-py"><b>py:x < 1\n</b></code></pre>', "<pre><code>plain\n</code></pre>"]),
])
def test_hooks_change_the_html(keywords, expected):
    html = ruvo_oxa.markdown(DOC, **keywords)
    for piece in expected:
        assert piece in html
    assert ruvo_oxa.parse(DOC, extensions=keywords.pop("extensions", ())).render(**keywords) == html


def test_dangerous_urls_never_reach_the_url_hook_in_safe_mode():
    seen = []
    ruvo_oxa.markdown("[a](javascript:x) [b](/ok)", url=lambda u: seen.append(u) or u)
    assert seen == ["/ok"]


def test_hooks_act_on_html_only():
    calls = []
    hooks = {"url": lambda u: calls.append(u), "highlight": lambda i, c: calls.append(c),
             "attributes": lambda e, n: calls.append(e)}
    assert ruvo_oxa.markdown(DOC, format="commonmark", **hooks) == ruvo_oxa.markdown(DOC, format="commonmark")
    assert calls == []


class Boom(Exception):
    pass


def boom(*args):
    raise Boom(args[0])


@pytest.mark.parametrize("keywords, error, message", [
    ({"url": boom}, Boom, "/a"),
    ({"attributes": boom}, Boom, "h1"),
    ({"highlight": boom}, Boom, "py"),
    ({"url": lambda u: 3}, TypeError, "url must return str or None, not int"),
    ({"highlight": lambda i, c: b"x"}, TypeError, "highlight must return str or None, not bytes"),
    ({"attributes": lambda e, n: "rel"}, TypeError, "attributes must return a dict"),
    ({"attributes": lambda e, n: [("a", "b", "c")]}, TypeError, "(name, value) pairs"),
    ({"attributes": lambda e, n: {"rel": 1}}, TypeError, "an attribute value must return str"),
    ({"attributes": lambda e, n: {"href": "/x"} if e == "a" else None}, ValueError,
     "the attribute 'href' cannot be added to <a>"),
    ({"attributes": lambda e, n: {"onclick": "x()"}}, ValueError, "'onclick' cannot be added"),
    ({"attributes": lambda e, n: {"bad name": "x"}}, ValueError, "'bad name' cannot be added"),
    ({"attributes": lambda e, n: {"a": "\0"}}, ValueError, "must not contain NUL"),
])
def test_errors_in_callables_are_raised_from_the_call(keywords, error, message):
    for call in (lambda: ruvo_oxa.markdown(DOC, **keywords),
                 lambda: ruvo_oxa.parse(DOC).render(**keywords)):
        with pytest.raises(error) as caught:
            call()
        assert message in str(caught.value)


def test_the_first_error_ends_the_calls():
    calls = []

    def once(url):
        calls.append(url)
        raise Boom(url)

    with pytest.raises(Boom):
        ruvo_oxa.markdown("[a](/1) [b](/2) [c](/3)", url=once)
    assert calls == ["/1"]


def test_callables_read_the_tree_but_cannot_change_it():
    doc = ruvo_oxa.parse("[a](/x)\n\n[b](/y)")

    def read(element, node):
        # Reads, a walk and even a render of the same document go on.
        texts = [n.literal for entering, n in node.walk() if n.type == "text"]
        return {"data-text": texts[0], "data-len": str(len(doc.render()))}

    assert doc.render(attributes=read) == ('<p><a href="/x" data-text="a" data-len="52">a</a></p>\n'
                                           '<p><a href="/y" data-text="b" data-len="52">b</a></p>\n')

    def change(element, node):
        node.url = "/z"

    with pytest.raises(ValueError, match="cannot be changed while it is rendered"):
        doc.render(attributes=change)
    assert doc.render() == '<p><a href="/x">a</a></p>\n<p><a href="/y">b</a></p>\n'


def test_nodes_kept_from_a_hook_stay_usable():
    kept = []
    ruvo_oxa.markdown("[a](/x)", attributes=lambda e, n: kept.append(n))
    assert kept[0].url == "/x" and kept[0].document.render() == '<p><a href="/x">a</a></p>\n'


def test_hooks_in_threads():
    texts = [f"[l{i}](/p/{i})\n\n```c\n{i}\n```\n" for i in range(300)]
    hooks = {"url": absolute, "highlight": lambda info, code: f"<i>{code}</i>",
             "attributes": lambda e, n: {"data-t": e}}
    expected = [ruvo_oxa.markdown(t, **hooks) for t in texts]
    with ThreadPoolExecutor(8) as pool:
        assert list(pool.map(lambda t: ruvo_oxa.markdown(t, **hooks), texts)) == expected
