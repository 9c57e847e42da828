"""Arguments of markdown, extended and parse: types, choices and text."""

import pytest

import ruvo_oxa


def test_extended_attaches_every_extension():
    html = ruvo_oxa.extended("| a |\n|---|\n| ~~b~~ www.x.org |\n\n<script>")
    assert "<td><del>b</del> <a href=\"http://www.x.org\">www.x.org</a></td>" in html
    assert {"table", "strikethrough", "autolink", "tagfilter"} <= set(ruvo_oxa.EXTENSIONS)
    assert ruvo_oxa.extended("<script>", unsafe=True) == "&lt;script>\n"


@pytest.mark.parametrize("word", ["ascii", "é", "ü€", "😀", "aé€😀"])
@pytest.mark.parametrize("repeat", [1, 100000])  # small and large output
def test_str_and_bytes_of_every_width_give_the_same_output(word, repeat):
    # Equal strs also agree in their width, which comparisons rely on.
    body = (word + " ") * repeat
    expected = f"<h1>{word}</h1>\n<p>{body.rstrip()}</p>\n"
    text = f"# {word}\n\n{body}"
    assert ruvo_oxa.markdown(text) == expected
    assert ruvo_oxa.markdown(text.encode()) == expected


@pytest.mark.parametrize("text, keywords, expected", [
    # Bytes that are not UTF-8 pass through the library and become U+FFFD.
    (b"a\xffb", {}, "<p>a\ufffdb</p>\n"),
    (b"a\xffb", {"validate_utf8": True}, "<p>a\ufffdb</p>\n"),
    (b"a\0b", {}, "<p>a\ufffdb</p>\n"),
    ("", {}, ""),
    ("a\nb", {"hardbreaks": True}, "<p>a<br />\nb</p>\n"),
    ("a\nb", {"nobreaks": True}, "<p>a b</p>\n"),
    ("a\nb", {"hardbreaks": False}, "<p>a\nb</p>\n"),
    ("<i>x</i>", {}, "<p><!-- raw HTML omitted -->x<!-- raw HTML omitted --></p>\n"),
    ("<i>x</i>", {"unsafe": True}, "<p><i>x</i></p>\n"),
    ("a", {"sourcepos": True}, '<p data-sourcepos="1:1-1:1">a</p>\n'),
    ("*a*", {"format": "commonmark"}, "*a*\n"),
    ("aaa bbb ccc", {"format": "plaintext", "width": 4}, "aaa\nbbb\nccc\n"),
    ("~~a~~", {"extensions": ["strikethrough"]}, "<p><del>a</del></p>\n"),
    ("~~a~~", {"extensions": iter(["strikethrough", "strikethrough"])}, "<p><del>a</del></p>\n"),
    ("# A b\n# A b", {"heading_ids": True}, '<h1 id="a-b">A b</h1>\n<h1 id="a-b-1">A b</h1>\n'),
    ("# A", {"heading_ids": "pre-"}, '<h1 id="pre-a">A</h1>\n'),
    ("# A", {"heading_ids": ""}, '<h1 id="a">A</h1>\n'),
    ("# A", {"heading_ids": False}, "<h1>A</h1>\n"),
    ("<i>x</i>", {"escape_html": True}, "<p>&lt;i&gt;x&lt;/i&gt;</p>\n"),
    ('<kbd onclick="x">k</kbd><script>y</script>', {"safe_html": True}, "<p><kbd>k</kbd></p>\n"),
    ("# T", {"standalone": True, "title": "a&b"}, "<title>a&amp;b</title>"),
    ("# T", {"standalone": True, "title": None}, "<title>T</title>"),
    ("# T", {"standalone": True, "format": "man", "title": "x"}, '.TH "x"'),
])
def test_text_and_options(text, keywords, expected):
    out = ruvo_oxa.markdown(text, **keywords)
    assert expected in out if keywords.get("standalone") else out == expected


@pytest.mark.parametrize("call, error, message", [
    (lambda: ruvo_oxa.markdown(None), TypeError, "text must be str or bytes, not NoneType"),
    (lambda: ruvo_oxa.markdown(bytearray(b"x")), TypeError, "not bytearray"),
    (lambda: ruvo_oxa.markdown("x", "html"), TypeError, ""),
    (lambda: ruvo_oxa.extended("x", "html"), TypeError,
     "extended() takes 1 positional argument but 2 were given"),
    (lambda: ruvo_oxa.extended(), TypeError, "extended() missing required argument 'text'"),
    (lambda: ruvo_oxa.extended(unsafe=True), TypeError, "missing required argument 'text'"),
    (lambda: ruvo_oxa.markdown("x", text="y"), TypeError,
     "markdown() got multiple values for argument 'text'"),
    (lambda: ruvo_oxa.extended(text=b"x", unsafe=None), TypeError, "unsafe must be bool"),
    (lambda: ruvo_oxa.markdown("x", unsafe=1), TypeError, "unsafe must be bool, not int"),
    (lambda: ruvo_oxa.markdown("x", width="3"), TypeError, "width must be int, not str"),
    (lambda: ruvo_oxa.markdown("x", width=True), TypeError, "width must be int, not bool"),
    (lambda: ruvo_oxa.markdown("x", format=None), TypeError, "format must be str"),
    (lambda: ruvo_oxa.markdown("x", extensions="table"), TypeError, "iterable of extension names"),
    (lambda: ruvo_oxa.markdown("x", extensions=[1]), TypeError, "extension names must be str"),
    (lambda: ruvo_oxa.markdown("x", width=-1), ValueError, "width must be between 0 and"),
    (lambda: ruvo_oxa.markdown("x", width=2**40), ValueError, "width must be between 0 and"),
    (lambda: ruvo_oxa.markdown("x", format="pdf"), ValueError,
     "unknown format 'pdf'; valid: html, xml, commonmark, plaintext, latex, man"),
    (lambda: ruvo_oxa.markdown("x", extensions=["tables"]), ValueError,
     "unknown extension 'tables'; valid: " + ", ".join(ruvo_oxa.EXTENSIONS)),
    (lambda: ruvo_oxa.markdown("x", heading_ids=1), TypeError,
     "heading_ids must be bool or str, not int"),
    (lambda: ruvo_oxa.markdown("x", heading_ids="a\0"), ValueError, "must not contain NUL"),
    (lambda: ruvo_oxa.markdown("x", title=b"t"), TypeError, "title must be str, not bytes"),
    (lambda: ruvo_oxa.markdown("x", escape_html="yes"), TypeError, "escape_html must be bool"),
    (lambda: ruvo_oxa.markdown("x", url="https://"), TypeError,
     "url must be callable or None, not str"),
    (lambda: ruvo_oxa.markdown("x", smart=True), ValueError,
     "unknown option 'smart' for markdown(); valid: extensions, format, width, title, "
     "heading_ids, unsafe, sourcepos, hardbreaks, nobreaks, escape_html, safe_html, standalone, "
     "validate_utf8, url, attributes, highlight"),
    (lambda: ruvo_oxa.extended("x", extensions=["table"]), ValueError,
     "unknown option 'extensions' for extended(); valid: format, width"),
    (lambda: ruvo_oxa.parse("x", format="xml"), ValueError,
     "unknown option 'format' for parse(); valid: extensions, heading_ids, unsafe"),
    (lambda: ruvo_oxa.parse("x", url=None), ValueError, "unknown option 'url' for parse()"),
    (lambda: ruvo_oxa.parse("x").render(validate_utf8=True), ValueError,
     "unknown option 'validate_utf8' for render(); valid: format, width, title, heading_ids, "
     "unsafe, sourcepos, hardbreaks, nobreaks, escape_html, safe_html, standalone, url, attributes, "
     "highlight"),
    # A str that UTF-8 cannot hold.
    (lambda: ruvo_oxa.markdown("\ud800"), UnicodeEncodeError, "surrogates not allowed"),
])
def test_errors(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert message in str(caught.value)


def test_keywords_hold_for_their_call_only():
    # Calls with keywords and calls without start from the same defaults.
    text = "# A\n\n~~b~~ <i>"
    for _ in range(2):
        assert ruvo_oxa.markdown(text) == "<h1>A</h1>\n<p>~~b~~ <!-- raw HTML omitted --></p>\n"
        assert ruvo_oxa.extended(text) == "<h1>A</h1>\n<p><del>b</del> <!-- raw HTML omitted --></p>\n"
        ruvo_oxa.markdown(text, extensions=["strikethrough"], heading_ids=True, unsafe=True)
        ruvo_oxa.extended(text, heading_ids="p-", unsafe=True, sourcepos=True, width=3)


def test_keywords_only_after_text():
    assert ruvo_oxa.markdown(text="*a*") == "<p><em>a</em></p>\n"
    assert ruvo_oxa.FORMATS == ("html", "xml", "commonmark", "plaintext", "latex", "man")
    assert ruvo_oxa.__version__.count(".") == 2
