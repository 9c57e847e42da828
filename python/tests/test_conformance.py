"""The module's output equals the command line's, on the CommonMark examples
and on the inputs of the extension tests, in every format."""

import json
import os
from concurrent.futures import ThreadPoolExecutor

import ruvo_oxa
from extension_inputs import INPUTS

COMMONMARK_EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "spec.json")
EXTENSION_FLAGS = [flag for name in ruvo_oxa.EXTENSIONS for flag in ("-e", name)]


def mismatches(cli, cases):
    """Cases (text, keywords, cli flags) whose outputs differ."""
    def differs(case):
        text, keywords, flags = case
        return ruvo_oxa.markdown(text, **keywords) != cli(text, *flags)

    with ThreadPoolExecutor(8) as pool:
        return [case for case, bad in zip(cases, pool.map(differs, cases)) if bad]


def test_commonmark_examples_as_html(cli):
    with open(COMMONMARK_EXAMPLES, encoding="utf-8") as f:
        examples = json.load(f)
    assert len(examples) == 652
    cases = [(ex["markdown"], {}, ()) for ex in examples]
    cases += [(ex["markdown"], {"unsafe": True}, ("--unsafe",)) for ex in examples]
    assert mismatches(cli, cases) == []
    # Raw HTML passed through, they render as the examples say.
    assert [ex["example"] for ex in examples
            if ruvo_oxa.markdown(ex["markdown"], unsafe=True) != ex["html"]] == []


def test_extension_inputs_in_every_format(cli):
    cases = []
    for text in INPUTS:
        for fmt in ruvo_oxa.FORMATS:
            cases.append((text, {"extensions": ruvo_oxa.EXTENSIONS, "format": fmt},
                          (*EXTENSION_FLAGS, "-t", fmt)))
        cases.append((text, {"extensions": ruvo_oxa.EXTENSIONS, "unsafe": True},
                      (*EXTENSION_FLAGS, "--unsafe")))
    assert mismatches(cli, cases) == []
    assert all(ruvo_oxa.extended(text) == ruvo_oxa.markdown(text, extensions=ruvo_oxa.EXTENSIONS)
               for text in INPUTS)


def test_options_as_the_command_line_takes_them(cli):
    text = ("# Title\n\nline one\nline two <b>raw</b> [x](javascript:y)\n\n"
            "- a\n- b\n\n" + "long words " * 12 + "\n\n\xff\n\n"
            "## Title\n\n<div>\nblock\n</div>\n\n## \xc9t\xe9 &amp; *more*\n")
    rows = [
        ({"sourcepos": True}, ("--sourcepos",)),
        ({"unsafe": True}, ("--unsafe",)),
        ({"hardbreaks": True}, ("--hardbreaks",)),
        ({"nobreaks": True}, ("--nobreaks",)),
        ({"validate_utf8": True}, ("--validate-utf8",)),
        ({"format": "xml", "sourcepos": True}, ("-t", "xml", "--sourcepos")),
        ({"format": "commonmark", "width": 20}, ("-t", "commonmark", "--width", "20")),
        ({"format": "plaintext", "width": 30}, ("-t", "plaintext", "--width", "30")),
        ({"format": "latex", "width": 25}, ("-t", "latex", "--width", "25")),
        ({"format": "man", "width": 40, "hardbreaks": True}, ("-t", "man", "--width", "40", "--hardbreaks")),
        ({"heading_ids": True}, ("--heading-ids",)),
        ({"heading_ids": "user-content-"}, ("--heading-ids=user-content-",)),
        ({"heading_ids": True, "format": "xml"}, ("--heading-ids", "-t", "xml")),
        ({"escape_html": True}, ("--escape-html",)),
        ({"escape_html": True, "unsafe": True}, ("--escape-html", "--unsafe")),
        ({"safe_html": True}, ("--safe-html",)),
        ({"safe_html": True, "unsafe": True}, ("--safe-html", "--unsafe")),
        ({"standalone": True}, ("--standalone",)),
        ({"standalone": True, "title": "A <b> & c"}, ("--standalone", "--title", "A <b> & c")),
        ({"standalone": True, "format": "latex"}, ("--standalone", "-t", "latex")),
        ({"standalone": True, "format": "man", "title": "page"}, ("--standalone", "-t", "man", "--title", "page")),
    ]
    cases = [(text.encode("latin-1"), keywords, flags) for keywords, flags in rows]
    # With the extensions too, and through a parsed document.
    cases += [(text.encode("latin-1"), {**keywords, "extensions": ruvo_oxa.EXTENSIONS},
               (*EXTENSION_FLAGS, *flags)) for keywords, flags in rows]
    assert mismatches(cli, cases) == []
    doc = ruvo_oxa.parse(text)
    render_rows = [keywords for keywords, _ in rows if "validate_utf8" not in keywords]
    assert [doc.render(**keywords) for keywords in render_rows] == \
        [ruvo_oxa.markdown(text, **keywords) for keywords in render_rows]
