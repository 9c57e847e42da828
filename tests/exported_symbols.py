#!/usr/bin/env python3
"""Checks that a shared library exports exactly the names its headers
declare with an export macro.

usage: exported_symbols.py LIBRARY HEADER...
"""
import re
import subprocess
import sys

DECL = re.compile(
    r"RUVO(?:_EXTENSIONS)?_EXPORT\s+(?:extern\s+)?[^;{]*?\b([A-Za-z_]\w*)\s*(?:\(|;|\[)",
    re.S)


def declared(headers):
    names = set()
    for path in headers:
        text = open(path, encoding="utf-8").read()
        text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
        text = re.sub(r"//[^\n]*", "", text)
        text = re.sub(r"#define[^\n]*", "", text)
        names.update(m.group(1) for m in DECL.finditer(text))
    return names


def exported(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    return {line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()}


def main():
    library, headers = sys.argv[1], sys.argv[2:]
    want, have = declared(headers), exported(library)
    missing, extra = sorted(want - have), sorted(have - want)
    for name in missing:
        print(f"declared but not exported: {name}")
    for name in extra:
        print(f"exported but not declared: {name}")
    print(f"{library}: {len(have & want)} symbols match")
    return 1 if missing or extra else 0


if __name__ == "__main__":
    sys.exit(main())
