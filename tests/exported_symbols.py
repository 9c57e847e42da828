#!/usr/bin/env python3
"""Checks that a shared library exports exactly the names its headers
declare with an export macro, and that its versioned symbol set is the one
committed in LIST, so that an accidental ABI change fails.

usage: exported_symbols.py [--update] LIBRARY LIST HEADER...
  --update  rewrite LIST from LIBRARY (after an intended change)
"""
import re
import subprocess
import sys

DECL = re.compile(
    r"RUVO(?:_EXTENSIONS)?_EXPORT\s+(?:extern\s+)?[^;{]*?\b([A-Za-z_]\w*)\s*(?:\(|;|\[)",
    re.S)
REGENERATE = "cmake --build --preset release --target update-exported-symbols"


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
    """The defined dynamic symbols as NAME@@VERSION (NAME when unversioned),
    without the version nodes' own entries."""
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    symbols = set()
    for line in out.splitlines():
        fields = line.split()
        if not fields:
            continue
        name = fields[-1]
        if fields[-2] == "A" and name.split("@")[0] == name.split("@")[-1]:
            continue
        symbols.add(name)
    return symbols


def main():
    args = sys.argv[1:]
    update = "--update" in args
    if update:
        args.remove("--update")
    library, listing, headers = args[0], args[1], args[2:]
    have = exported(library)
    if update:
        with open(listing, "w", encoding="utf-8") as f:
            f.write("".join(s + "\n" for s in sorted(have)))
        print(f"{listing}: {len(have)} symbols written")
        return 0

    names = {s.split("@")[0] for s in have}
    want = declared(headers)
    problems = [f"declared but not exported: {n}" for n in sorted(want - names)]
    problems += [f"exported but not declared: {n}" for n in sorted(names - want)]
    problems += [f"exported without a version: {s}" for s in sorted(have) if "@" not in s]
    committed = set(open(listing, encoding="utf-8").read().split())
    problems += [f"not in {listing}: {s}" for s in sorted(have - committed)]
    problems += [f"in {listing} but not exported: {s}" for s in sorted(committed - have)]
    for p in problems:
        print(p)
    if problems:
        print("If the change is intended, regenerate the committed lists with\n"
              f"  {REGENERATE}\nand say what changed in CHANGELOG.md (see docs/abi.md).")
        return 1
    print(f"{library}: {len(have)} symbols match the headers and {listing}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
