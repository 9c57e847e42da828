#!/usr/bin/env python3
"""Writes a C file with the three utf8proc calls the library makes,
utf8proc_category, utf8proc_decompose_char (case folding only) and
utf8proc_tolower, answered
from tables read off the host's libutf8proc. The WebAssembly build links it
instead of the library, so that its Unicode answers are exactly those of the
native build on the same machine.

usage: unicode_tables.py OUTPUT.c
"""
import ctypes
import ctypes.util
import sys

CASEFOLD = 1 << 10
MAX_FOLD = 3


def load():
    name = ctypes.util.find_library("utf8proc")
    if not name:
        sys.exit("unicode_tables.py: libutf8proc not found (Debian: libutf8proc-dev)")
    lib = ctypes.CDLL(name)
    lib.utf8proc_category.restype = ctypes.c_int
    lib.utf8proc_decompose_char.restype = ctypes.c_ssize_t
    lib.utf8proc_unicode_version.restype = ctypes.c_char_p
    lib.utf8proc_tolower.restype = ctypes.c_int32
    return lib


def main(output):
    lib = load()
    # Runs of equal category: (first code point << 5) | category.
    runs, previous = [], None
    for cp in range(0x110000):
        cat = lib.utf8proc_category(cp)
        if cat != previous:
            runs.append((cp << 5) | cat)
            previous = cat
    folds = []
    buf, bound = (ctypes.c_int32 * 8)(), ctypes.c_int(0)
    for cp in range(0x110000):
        n = lib.utf8proc_decompose_char(cp, buf, 8, CASEFOLD, ctypes.byref(bound))
        if n < 1:
            continue
        mapped = list(buf[:n])
        if mapped != [cp]:
            if n > MAX_FOLD:
                sys.exit(f"unicode_tables.py: U+{cp:04X} folds to {n} characters")
            folds.append((cp, mapped + [0] * (MAX_FOLD - n)))

    lowers = []
    for cp in range(0x110000):
        lower = lib.utf8proc_tolower(cp)
        if lower != cp:
            lowers.append((cp, lower))

    out = [f"/* Written by js/unicode_tables.py from libutf8proc (Unicode "
           f"{lib.utf8proc_unicode_version().decode()}). */",
           "#include <utf8proc.h>", "",
           f"static const utf8proc_int32_t runs[{len(runs)}] = {{"]
    out += ["  " + ", ".join(str(r) for r in runs[i:i + 12]) + "," for i in range(0, len(runs), 12)]
    out += ["};", "", f"static const utf8proc_int32_t fold_from[{len(folds)}] = {{"]
    out += ["  " + ", ".join(str(f[0]) for f in folds[i:i + 12]) + ","
            for i in range(0, len(folds), 12)]
    out += ["};", "", f"static const utf8proc_int32_t fold_to[{len(folds)}][{MAX_FOLD}] = {{"]
    out += ["  " + ", ".join("{" + ", ".join(map(str, f[1])) + "}" for f in folds[i:i + 6]) + ","
            for i in range(0, len(folds), 6)]
    out += ["};", "", f"static const utf8proc_int32_t lower_from[{len(lowers)}] = {{"]
    out += ["  " + ", ".join(str(x[0]) for x in lowers[i:i + 12]) + ","
            for i in range(0, len(lowers), 12)]
    out += ["};", "", f"static const utf8proc_int32_t lower_to[{len(lowers)}] = {{"]
    out += ["  " + ", ".join(str(x[1]) for x in lowers[i:i + 12]) + ","
            for i in range(0, len(lowers), 12)]
    out += ["};", "", r"""/* The last index in `table` whose value is at most `key` (table[0] <= key). */
static int last_at_most(const utf8proc_int32_t *table, int n, utf8proc_int32_t key) {
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (table[mid] <= key) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

utf8proc_category_t utf8proc_category(utf8proc_int32_t c) {
  if (c < 0 || c >= 0x110000) return UTF8PROC_CATEGORY_CN;
  int i = last_at_most(runs, (int)(sizeof runs / sizeof runs[0]), (c << 5) | 31);
  return (utf8proc_category_t)(runs[i] & 31);
}

utf8proc_int32_t utf8proc_tolower(utf8proc_int32_t c) {
  const int n = (int)(sizeof lower_from / sizeof lower_from[0]);
  if (c < lower_from[0]) return c;
  int i = last_at_most(lower_from, n, c);
  return lower_from[i] == c ? lower_to[i] : c;
}

/* Case folding is the one option the library asks for; others are refused. */
utf8proc_ssize_t utf8proc_decompose_char(utf8proc_int32_t c, utf8proc_int32_t *dst,
                                         utf8proc_ssize_t bufsize, utf8proc_option_t options,
                                         int *last_boundclass) {
  (void)last_boundclass;
  if (options != UTF8PROC_CASEFOLD) return UTF8PROC_ERROR_INVALIDOPTS;
  if (c < 0 || c >= 0x110000) return UTF8PROC_ERROR_NOTASSIGNED;
  const int n = (int)(sizeof fold_from / sizeof fold_from[0]);
  int i = last_at_most(fold_from, n, c);
  if (fold_from[i] != c) {
    if (bufsize >= 1) dst[0] = c;
    return 1;
  }
  utf8proc_ssize_t len = 0;
  while (len < """ + str(MAX_FOLD) + r""" && fold_to[i][len]) len++;
  for (utf8proc_ssize_t k = 0; k < len && k < bufsize; k++) dst[k] = fold_to[i][k];
  return len;
}
"""]
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
