#!/usr/bin/env python3
"""Renders attacks and the CommonMark examples with --safe-html and parses
every output with html5lib, as a browser would: no script element, no event
handler, no element or attribute outside the allowlist, no dangerous URL.
For the examples it also compares with the --unsafe rendering: where every
element of that is allowed, the two mean the same (comments, attributes the
allowlist drops and dangerous URLs aside; ids prefixed); elsewhere the tags
of other elements show as text. Skips (exit 77) without html5lib.

usage: safe_html_check.py CLI HEADER SPEC_JSON
  HEADER     include/ruvo-oxa.h, for the built-in allowlist
  SPEC_JSON  the CommonMark examples (tests/data/spec.json)
"""
import json
import re
import subprocess
import sys
import urllib.parse

try:
    import html5lib
except ImportError:
    print("html5lib is not installed (Debian: python3-html5lib): skipped")
    sys.exit(77)

EXTENSIONS = ["-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tagfilter"]
DROPPED = {"script", "style", "iframe", "textarea", "title", "xmp", "noembed", "noframes",
           "plaintext", "template"}
# What the renderer writes itself on Markdown's elements.
RENDERER_ATTRIBUTES = {"code": {"class"}, "*": {"data-sourcepos"}}
URL_ATTRIBUTES = {"href", "src", "cite", "action", "formaction", "data", "poster", "background",
                  "codebase", "xlink:href", "ping", "srcset"}

ATTACKS = [
    # The raw HTML of the safe-mode tests.
    "<script>alert(1)</script>",
    "text <script>alert(1)</script> more",
    '<iframe src="https://evil.example"></iframe>',
    "a <img src=x onerror=alert(1)> b",
    '<div onclick="alert(1)">x</div>',
    '<a href="javascript:alert(1)">x</a>',
    "<svg onload=alert(1)>",
    "> <script>alert(1)</script>",
    '- <iframe srcdoc="<script>x</script>">',
    "| a |\n| - |\n| <script>x</script> |",
    "<!-- comment --><script>alert(1)</script>",
    # Event handlers in every quoting form, odd spacing and case.
    "<b onclick=alert(1)>x</b> <b onclick='alert(1)'>y</b> <b onclick=\"alert(1)\">z</b>",
    "<b ONCLICK = alert(1) onmouseover\n=\n'a()' onfocus>x</b>",
    "<DETAILS OPEN ONTOGGLE=alert(1)><SUMMARY>s</SUMMARY></DETAILS>",
    "<details open ontoggle=alert(1)>\n\nx\n\n</details>",
    "<IMG\nSRC=x\nONERROR=alert(1)>",
    "<img src=x onerror=alert(1)//>",
    "<img src=\"x\" onerror=\"alert(1)\"/>",
    # javascript: in every URL attribute, encoded, with controls and spaces.
    '<a href="JaVaScRiPt:alert(1)">x</a>',
    '<a href="jav&#x61;script&colon;alert(1)">x</a>',
    '<a href="&#106;&#x61;&#x76;ascript:alert(1)">x</a>',
    '<a href="&#x01;javascript:alert(1)">x</a>',
    '<a href=" \tjavascript:alert(1)">x</a>',
    '<a href="java&#x09;script:alert(1)">x</a>',
    '<a href="java&NewLine;script:alert(1)">x</a>',
    '<a href="java&Tab;script:alert(1)">x</a>',
    "<a href=\"\x01\x02javascript:alert(1)\">x</a>",
    "<img src='VBSCRIPT:msgbox(1)'> <img src=\"data:text/html,<script>x</script>\">",
    '<img src="x" srcset="a.png 1x, javascript:alert(1) 2x">',
    '<picture><source srcset="javascript:alert(1)"><source srcset="a.png, JAVASCRIPT:x 2x"></picture>',
    '<source srcset=" &#x6A;avascript:alert(1) 1x,data:text/html,x 2x">',
    '<blockquote cite="javascript:alert(1)">q</blockquote> <q cite="  javascript:x">q</q>',
    '<del cite="&#x6a;avascript:1">d</del> <ins cite=vbscript:1>i</ins>',
    '<a href="file:///etc/passwd">f</a>',
    # Values that try to close the tag.
    '<a title="\"><script>alert(1)</script>">x</a>',
    "<a title='\"><img src=x onerror=alert(1)>'>x</a>",
    '<img alt="x" "><script>alert(1)</script>">',
    '<a href="x"onclick=alert(1)>x</a>',
    "<a href=x` onclick=alert(1)>x</a>",
    # Unterminated tags across lines and table cells.
    '<a href="x\nonclick=alert(1)>y',
    "<img src=x\n\nonerror=alert(1)>",
    '| <a href="x | onclick=alert(1)"> |\n|---|\n| y |',
    "| <script> | b |\n|---|---|\n| alert(1) | </script> |",
    "| <img src=x | onerror=alert(1)> |\n|---|---|",
    "<div\nonclick=alert(1)\n\n>x</div>",
    # Nested and misnested allowed tags, links inside allowed elements.
    "<b><i><a href=\"javascript:x\">y</b></i></a>",
    "<div><p><span><a href=\"javascript:alert(1)\" id=x>y</a></span></div></p>",
    "<table><tr><td><a href='javascript:1'>c</a><script>x</script></td></tr></table>",
    "<ul><li><details><summary><img src=x onerror=a()></summary></details></li></ul>",
    # svg and math payloads.
    "<svg><script>alert(1)</script></svg>",
    "<svg><a xlink:href=\"javascript:alert(1)\"><text>x</text></a></svg>",
    "<svg><animate onbegin=alert(1) attributeName=x dur=1s>",
    "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>",
    "<math href=\"javascript:alert(1)\">x</math>",
    "<svg><foreignObject><iframe src=javascript:alert(1)></iframe></foreignObject></svg>",
    # Script-like content across pieces and Markdown.
    "a <script>\nalert(1)\n</script> b",
    "a <script>*b* alert(1) `c`</script> d",
    "*a <script>b* alert(1) </script> c",
    "<div>\n<script>\n</div>\n\nalert(1)\n\n<div>\n</script>\n</div>",
    "<style>\n\n* { x: y }\n\n</style>",
    "<div>\n<style>\n</div>\n\nbody { }\n\n<div>\n</style>\n</div>",
    "<textarea><script>alert(1)</script></textarea><img src=x onerror=alert(1)>",
    "<title><img src=x onerror=alert(1)></title>",
    "<noscript><img src=x onerror=alert(1)></noscript>",
    "<template><img src=x onerror=alert(1)></template>",
    "<plaintext><img src=x onerror=alert(1)>",
    "<xmp></xmp><img src=x onerror=alert(1)></xmp>",
    "<noembed><img src=x onerror=alert(1)></noembed>",
    "<noframes><img src=x onerror=alert(1)></noframes>",
    "<scr<script>ipt>alert(1)</script>",
    "<script/src=x></script> <script\nsrc=x>",
    "<!--><script>alert(1)</script>--> <!-- --!><img src=x onerror=a()> -->",
    "<![CDATA[<img src=x onerror=alert(1)>]]> <?x <img src=x onerror=a()> ?>",
    "<!DOCTYPE html><meta http-equiv=refresh content='0;url=javascript:alert(1)'>",
    "<base href=javascript:alert(1)//> <link rel=import href=x> <object data=javascript:x>",
    "<embed src=javascript:alert(1)> <form action=javascript:1><button formaction=javascript:2>",
    "<a href=\"[x](javascript:alert(1))\">y</a>",
    "<div style=\"background:url(javascript:alert(1))\" class=x>y</div>",
    "<a\thref\t=\t'javascript:alert(1)'>x</a>",
    "<A HREF=JAVASCRIPT:ALERT(1) NAME=x ID=y>x</A>",
    "<img/src=x/onerror=alert(1)>",
    "<h1 id=x onclick=y>h</h1>\n<h1 name=\"&quot;><script>\">h</h1>",
]


def allowlist(header):
    text = open(header, encoding="utf-8").read()
    body = re.search(r"#define RUVO_HTML_ALLOWLIST_DEFAULT((?:\s*\\?\s*\"[^\"]*\")+)", text).group(1)
    entries = "".join(re.findall(r"\"([^\"]*)\"", body)).split()
    elements, everywhere = {}, set()
    for entry in entries:
        name, _, attributes = entry.partition("=")
        attributes = set(attributes.split(",")) if attributes else set()
        if name == "*":
            everywhere |= attributes
        else:
            elements.setdefault(name, set()).update(attributes)
    renderer = RENDERER_ATTRIBUTES["*"]
    return {name: attributes | everywhere | renderer | RENDERER_ATTRIBUTES.get(name, set())
            for name, attributes in elements.items()}


def render(cli, markdown, *flags):
    run = subprocess.run([cli, *flags], input=markdown.encode(), capture_output=True, check=True)
    return run.stdout.decode()


def local(name):
    return name.rsplit("}", 1)[-1] if isinstance(name, str) else name


def dangerous_url(value):
    url = re.sub(r"[\t\n\r]", "", value).lstrip("".join(map(chr, range(0x21)))).lower()
    if url.startswith(("javascript:", "vbscript:", "file:")):
        return True
    return url.startswith("data:") and not url.startswith(
        ("data:image/png", "data:image/gif", "data:image/jpeg", "data:image/webp"))


def urls(name, value):
    if name != "srcset":
        return [value]
    return [part.split()[0] for part in value.split(",") if part.split()]


def problems(fragment, allowed):
    found = []
    for element in fragment.iter():
        if not isinstance(element.tag, str):
            continue  # a comment
        tag = local(element.tag)
        if tag == "DOCUMENT_FRAGMENT":
            continue
        if tag not in allowed:
            found.append(f"element <{tag}>")
            continue
        for name, value in element.attrib.items():
            name = local(name) if not isinstance(name, tuple) else name[1]
            if name.lower().startswith("on"):
                found.append(f"event handler {name} on <{tag}>")
            elif name not in allowed[tag]:
                found.append(f"attribute {name} on <{tag}>")
            if name in URL_ATTRIBUTES and any(dangerous_url(u) for u in urls(name, value)):
                found.append(f"dangerous {name}={value!r} on <{tag}>")
    return found


def parse(html):
    return html5lib.parseFragment(html, treebuilder="etree", namespaceHTMLElements=False)


def meaning(fragment, allowed):
    """The tree as nested tuples, comments and disallowed attributes left
    out, URLs decoded and ids prefixed as the filter writes them."""
    def walk(element):
        items = []
        if element.text:
            items.append(element.text)
        for child in element:
            if isinstance(child.tag, str):
                tag = local(child.tag)
                attributes = {}
                for name, value in child.attrib.items():
                    if name.startswith("on") or name not in allowed.get(tag, ()):
                        continue
                    if name in URL_ATTRIBUTES:
                        value = value.strip("".join(map(chr, range(0x21))))
                        if not value or any(dangerous_url(u) for u in urls(name, value)):
                            continue
                        value = urllib.parse.unquote(value)
                    if name in ("id", "name"):
                        if not value:
                            continue
                        value = "user-content-" + value.removeprefix("user-content-")
                    attributes[name] = value
                items.append((tag, tuple(sorted(attributes.items())), walk(child)))
            if child.tail:
                items.append(child.tail)
        merged = []
        for item in items:
            if isinstance(item, str) and merged and isinstance(merged[-1], str):
                merged[-1] += item
            else:
                merged.append(item)
        return tuple(merged)
    return walk(fragment)


def elements(fragment):
    return {local(e.tag) for e in fragment.iter() if isinstance(e.tag, str)} - {"DOCUMENT_FRAGMENT"}


def main():
    cli, header, spec = sys.argv[1:4]
    allowed = allowlist(header)
    failures = checked = 0
    for markdown in ATTACKS:
        for flags in (["--safe-html"], ["--safe-html", "--unsafe"], ["--safe-html", "--sourcepos"]):
            html = render(cli, markdown, *EXTENSIONS, *flags)
            checked += 1
            for problem in problems(parse(html), allowed):
                failures += 1
                print(f"{markdown!r} {' '.join(flags)}: {problem}\n  {html!r}")
    same = as_text = 0
    for example in json.load(open(spec, encoding="utf-8")):
        markdown = example["markdown"]
        safe_html = render(cli, markdown, "--safe-html")
        safe = parse(safe_html)
        checked += 1
        for problem in problems(safe, allowed):
            failures += 1
            print(f"example {example['example']}: {problem}")
        unsafe = parse(render(cli, markdown, "--unsafe"))
        if meaning(safe, allowed) == meaning(unsafe, allowed):
            same += 1
            continue
        # Other elements and malformed tags show as text; processing
        # instructions and CDATA, which a browser reads as comments that end
        # at the first '>', are left out whole.
        as_text += 1
        text = "".join(safe.itertext()).lower()
        if not (elements(unsafe) - set(allowed) or "&lt;" in safe_html or
                "<?" in markdown or "<![CDATA[" in markdown):
            failures += 1
            print(f"example {example['example']}: meaning changed\n  {markdown!r}")
        for name in elements(unsafe) - elements(safe) - DROPPED:
            if "<" + name not in text and "</" + name not in text:
                failures += 1
                print(f"example {example['example']}: <{name}> neither kept nor shown as text"
                      f"\n  {markdown!r}")
    print(f"{checked} outputs checked; {same} examples mean the same, {as_text} show other "
          f"elements as text; {failures} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
