#!/usr/bin/env python3
"""Checks that `ruvo-oxa --help` lists every option the man page documents.

usage: help_matches_man.py CLI MAN_PAGE
"""
import re
import subprocess
import sys

cli, page = sys.argv[1], sys.argv[2]
help_text = subprocess.run([cli, "--help"], check=True, capture_output=True, text=True).stdout
documented = set()
lines = open(page, encoding="utf-8").read().splitlines()
for prev, line in zip(lines, lines[1:]):
    if prev == ".TP" and line.startswith((".B", ".BI")):
        option = line.split()[1].strip('"').replace("\\-", "-")
        if option.startswith("-"):
            documented.add(option)
missing = sorted(o for o in documented if not re.search(r"(^|[\s,])" + re.escape(o) + r"\b", help_text, re.M))
for option in missing:
    print(f"documented in the man page but missing from --help: {option}")
print(f"{len(documented) - len(missing)} passed, {len(missing)} failed")
sys.exit(1 if missing or not documented else 0)
