"""The document tree: attributes, walks, edits and who keeps what alive."""

import gc

import pytest

import ruvo_oxa

SAMPLE = """\
# Title *em*

3. one
4. two

- [x](/u "t") `c`

```py
code
```

| a | :b: | c: |
|---|:---:|---:|
| ~~d~~ | e | f |
"""


def events(node):
    return [(entering, n.type) for entering, n in node.walk()]


def test_attributes_by_node_type():
    doc = ruvo_oxa.parse(SAMPLE, extensions=["table", "strikethrough"])
    heading, ordered, bullet, code, table = doc.children
    assert (doc.type, doc.parent, doc.start, doc.end) == ("document", None, (1, 1), (14, 17))
    assert (heading.type, heading.level, heading.start, heading.end) == ("heading", 1, (1, 1), (1, 12))
    assert [c.type for c in heading.children] == ["text", "emph"]
    assert heading.first_child.literal == "Title " and heading.last_child.first_child.literal == "em"
    assert (ordered.list_type, ordered.list_start, ordered.list_delim, ordered.list_tight) == \
        ("ordered", 3, "period", True)
    assert (bullet.list_type, bullet.list_delim) == ("bullet", None)
    link = bullet.first_child.first_child.first_child
    assert (link.type, link.url, link.title, link.next.next.literal) == ("link", "/u", "t", "c")
    assert (code.type, code.info, code.literal) == ("code_block", "py", "code\n")
    assert (table.type, table.table_columns, table.table_alignments) == \
        ("table", 3, (None, "center", "right"))
    assert [r.type for r in table.children] == ["table_header", "table_row"]
    cell = table.last_child.first_child
    assert (cell.type, cell.first_child.type, cell.first_child.first_child.literal) == \
        ("table_cell", "strikethrough", "d")
    # Attributes of other types are None.
    assert (heading.url, heading.literal, heading.info, heading.list_type, heading.table_columns,
            link.level, link.list_start, link.list_tight, link.table_alignments) == (None,) * 9


def test_navigation_and_equality():
    doc = ruvo_oxa.parse("a\n\nb\n\nc")
    a, b, c = doc.children
    assert a.next == b and b.previous == a and c.next is None and a.previous is None
    assert b.parent == doc and doc.first_child == a and doc.last_child == c
    assert isinstance(b.parent, ruvo_oxa.Document) and b.document == doc
    assert len({a, b, c, doc.first_child}) == 3 and a != b and a != "a"
    assert repr(b) == "<ruvo_oxa.Node paragraph 3:1-3:1>"


def test_walk_enters_every_node_and_leaves_containers():
    doc = ruvo_oxa.parse("> *a*\n\n---")
    assert events(doc) == [
        (True, "document"), (True, "block_quote"), (True, "paragraph"), (True, "emph"),
        (True, "text"), (False, "emph"), (False, "paragraph"), (False, "block_quote"),
        (True, "thematic_break"), (False, "document")]
    assert events(doc.first_child.first_child) == [(True, "paragraph"), (True, "emph"), (True, "text"),
                                                   (False, "emph"), (False, "paragraph")]


def test_walk_of_deep_nesting_needs_no_recursion():
    depth = 50000
    doc = ruvo_oxa.parse(">" * depth + " x")
    assert sum(1 for entering, _ in doc.walk() if entering) == depth + 3


def test_walk_ends_after_a_node_taken_out_of_the_tree():
    doc = ruvo_oxa.parse("a\n\nb\n\nc")
    seen = []
    for entering, node in doc.walk():
        if entering:
            seen.append(node.type)
        if node.type == "paragraph" and entering:
            node.unlink()
    # The walk goes on through the node's own subtree only.
    assert seen == ["document", "paragraph", "text"]


def test_edits_show_in_the_render():
    doc = ruvo_oxa.parse("[x](/old)\n\n# h\n\ntext *em*\n\n```\ncode\n```")
    para, heading, text_para, code = doc.children
    link = para.first_child
    link.url = "/new"
    link.title = "T"
    link.first_child.literal = "y"
    code.literal = "other\n"
    heading.insert_before(text_para)
    doc.append_child(heading)
    para.last_child.insert_after(text_para.last_child)  # the emph moves into the link's paragraph
    assert doc.render() == ('<p><a href="/new" title="T">y</a><em>em</em></p>\n<p>text </p>\n'
                            "<pre><code>other\n</code></pre>\n<h1>h</h1>\n")
    assert doc.render(format="commonmark") == \
        '[y](/new "T")*em*\n\ntext&#32;\n\n```\nother\n```\n\n# h\n'


def test_new_nodes_join_the_tree():
    doc = ruvo_oxa.parse("a")
    para = doc.new_node("paragraph")
    text = doc.new_node("text")
    text.literal = "new"
    para.append_child(text)
    doc.prepend_child(para)
    lost = doc.new_node("emph")  # never inserted: the document frees it
    lost.append_child(doc.new_node("text"))
    assert doc.render() == "<p>new</p>\n<p>a</p>\n"
    with pytest.raises(ValueError, match="cannot make a node of type 'table'; valid: block_quote, list"):
        doc.new_node("table")


def test_unlinked_nodes_stay_usable_after_further_edits():
    doc = ruvo_oxa.parse("- a *b*\n- c\n\nd")
    items = doc.first_child.children
    emph = items[0].first_child.last_child
    items[0].unlink()
    items[1].unlink()
    doc.first_child.unlink()  # the list, now empty
    del items
    gc.collect()
    assert (emph.type, emph.first_child.literal, emph.parent.parent.type) == ("emph", "b", "item")
    doc.last_child.append_child(emph)
    assert doc.render() == "<p>d<em>b</em></p>\n"


@pytest.mark.parametrize("edit, message", [
    (lambda doc, other: doc.last_child.append_child(doc.first_child),
     "a paragraph node cannot hold a block_quote node"),
    (lambda doc, other: doc.first_child.first_child.append_child(doc.first_child),
     "a node cannot be moved inside itself"),
    (lambda doc, other: doc.first_child.append_child(doc), "the document node cannot be moved"),
    (lambda doc, other: doc.last_child.insert_after(doc.last_child), "beside or into itself"),
    (lambda doc, other: doc.unlink(), "the document node cannot be unlinked"),
    (lambda doc, other: doc.insert_after(doc.first_child), "has no parent"),
    (lambda doc, other: doc.append_child(other.first_child), "belongs to another document"),
    (lambda doc, other: setattr(doc.first_child, "url", "/x"), "a block_quote node has no url"),
    (lambda doc, other: setattr(doc.first_child, "literal", "x"), "a block_quote node has no literal"),
    (lambda doc, other: setattr(doc.last_child.first_child, "literal", "a\0b"), "NUL"),
])
def test_refused_edits_change_nothing(edit, message):
    doc = ruvo_oxa.parse("> > q\n\np")
    before = doc.render(format="xml")
    with pytest.raises(ValueError, match=message):
        edit(doc, ruvo_oxa.parse("other"))
    assert doc.render(format="xml") == before


def test_wrong_argument_types():
    doc = ruvo_oxa.parse("a")
    with pytest.raises(TypeError):
        doc.append_child("a")
    with pytest.raises(TypeError, match="literal must be str, not bytes"):
        doc.first_child.first_child.literal = b"x"
    with pytest.raises(TypeError, match="unsafe must be bool"):
        doc.render(unsafe="yes")


def test_a_node_keeps_its_document_alive():
    node = ruvo_oxa.parse("x *deep*").first_child.last_child
    walk = ruvo_oxa.parse("y").walk()
    gc.collect()
    assert node.first_child.literal == "deep"
    assert node.document.render() == "<p>x <em>deep</em></p>\n"
    assert [n.type for _, n in walk] == ["document", "paragraph", "text", "paragraph", "document"]


def test_render_uses_parse_options_unless_given():
    doc = ruvo_oxa.parse("a\nb <i>", hardbreaks=True, unsafe=True)
    assert doc.render() == "<p>a<br />\nb <i></p>\n"
    assert doc.render(hardbreaks=False, unsafe=False) == "<p>a\nb <!-- raw HTML omitted --></p>\n"
    assert doc.render(sourcepos=True) == '<p data-sourcepos="1:1-2:5">a<br />\nb <i></p>\n'
    assert ruvo_oxa.parse("<script>", extensions=["tagfilter"]).render(unsafe=True) == "&lt;script>\n"
    ids = ruvo_oxa.parse("# A", heading_ids="x-")
    assert ids.render() == '<h1 id="x-a">A</h1>\n'
    assert ids.render(heading_ids=True) == '<h1 id="a">A</h1>\n'
    assert ids.render(heading_ids=False) == "<h1>A</h1>\n"
