#!/usr/bin/env python3
"""Edits Rust sources the way scripts/real_world.sh needs, with a small
tokenizer (strings, raw strings, chars vs lifetimes, nested comments) and
an item scanner that follows brace depth.

  annotate.py annotate ATTR FILE...      puts ATTR on its own line before every
                                         module-level `fn` and `impl` (and those of
                                         inline `mod x { }`), before their outer
                                         attributes; prints the count
  annotate.py unannotate ATTR FILE:LINE:COL...
                                         blanks, for each position, the nearest ATTR
                                         at or before it; prints the count
  annotate.py strip-tests CRATES FILE... removes the `#[test]` functions, and the items of
                                         `#[cfg(test)]` modules, that name one of CRATES
                                         (comma separated)
  annotate.py mentions CRATES FILE...    prints the files whose tokens name one of CRATES,
                                         each with the names, tab-separated

Nothing inside fn bodies, impl or trait blocks, extern blocks, macro_rules!
or other macro invocations is touched.
"""
import sys

OPEN = {"(": ")", "[": "]", "{": "}"}
CLOSE = {")", "]", "}"}
PUNCT3 = {"...", "..=", "<<=", ">>="}
# `<` and `>` stay single so that `Vec<Vec<u8>>` counts as it nests.
PUNCT2 = {"->", "=>", "::", "..", "==", "!=", "<=", ">=", "&&", "||",
          "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|="}


class Tok:
    __slots__ = ("kind", "text", "start", "end")

    def __init__(self, kind, text, start, end):
        self.kind, self.text, self.start, self.end = kind, text, start, end

    def __repr__(self):
        return f"{self.kind}:{self.text!r}@{self.start}"


def is_ident_start(c):
    return c == "_" or c.isalpha()


def is_ident_char(c):
    return c == "_" or c.isalnum()


def lex(src):
    """Tokens of src; kinds: ident, lifetime, lit, punct, open, close,
    outer_doc, inner_doc. Plain comments are dropped."""
    toks, i, n = [], 0, len(src)
    if src.startswith("#!") and not src.startswith("#!["):
        i = src.find("\n")
        i = n if i < 0 else i

    def string_end(j):  # j just past the opening quote
        while j < n:
            c = src[j]
            if c == "\\":
                j += 2
            elif c == '"':
                return j + 1
            else:
                j += 1
        raise SyntaxError("unterminated string")

    def raw_string_end(j):  # j at the first '#' or '"' after r
        hashes = 0
        while src[j] == "#":
            hashes += 1
            j += 1
        if src[j] != '"':
            return None
        close = '"' + "#" * hashes
        k = src.find(close, j + 1)
        if k < 0:
            raise SyntaxError("unterminated raw string")
        return k + len(close)

    def char_end(j):  # j at the opening quote; None if it is a lifetime
        if j + 1 < n and src[j + 1] == "\\":
            k = j + 3  # past the backslash and the escaped character
            while k < n and src[k] != "'":
                k += 1
            return k + 1
        if j + 2 < n and src[j + 2] == "'" and src[j + 1] != "'":
            return j + 3
        return None

    while i < n:
        c = src[i]
        if c.isspace():
            i += 1
        elif src.startswith("//", i):
            j = src.find("\n", i)
            j = n if j < 0 else j
            body = src[i:j]
            if body.startswith("///") and not body.startswith("////"):
                toks.append(Tok("outer_doc", body, i, j))
            elif body.startswith("//!"):
                toks.append(Tok("inner_doc", body, i, j))
            i = j
        elif src.startswith("/*", i):
            depth, j = 1, i + 2
            while depth:
                if j >= n:
                    raise SyntaxError("unterminated block comment")
                if src.startswith("/*", j):
                    depth, j = depth + 1, j + 2
                elif src.startswith("*/", j):
                    depth, j = depth - 1, j + 2
                else:
                    j += 1
            body = src[i:j]
            if body.startswith("/**") and not body.startswith("/***") and body != "/**/":
                toks.append(Tok("outer_doc", body, i, j))
            elif body.startswith("/*!"):
                toks.append(Tok("inner_doc", body, i, j))
            i = j
        elif is_ident_start(c):
            j = i
            while j < n and is_ident_char(src[j]):
                j += 1
            word = src[i:j]
            if j < n and word in ("r", "br", "cr") and src[j] in '#"':
                k = raw_string_end(j)
                if k is not None:
                    toks.append(Tok("lit", src[i:k], i, k))
                    i = k
                    continue
                if word == "r" and src[j] == "#" and j + 1 < n and is_ident_start(src[j + 1]):
                    k = j + 1
                    while k < n and is_ident_char(src[k]):
                        k += 1
                    toks.append(Tok("ident", src[i:k], i, k))
                    i = k
                    continue
            if j < n and word in ("b", "c") and src[j] == '"':
                k = string_end(j + 1)
                toks.append(Tok("lit", src[i:k], i, k))
                i = k
                continue
            if j < n and word == "b" and src[j] == "'":
                k = char_end(j)
                if k is not None:
                    toks.append(Tok("lit", src[i:k], i, k))
                    i = k
                    continue
            toks.append(Tok("ident", word, i, j))
            i = j
        elif c == '"':
            k = string_end(i + 1)
            toks.append(Tok("lit", src[i:k], i, k))
            i = k
        elif c == "'":
            k = char_end(i)
            if k is None:  # a lifetime or a label
                k = i + 1
                if src.startswith("r#", k):
                    k += 2
                while k < n and is_ident_char(src[k]):
                    k += 1
                toks.append(Tok("lifetime", src[i:k], i, k))
            else:
                toks.append(Tok("lit", src[i:k], i, k))
            i = k
        elif c.isdigit():
            j = i + 1
            while j < n and (is_ident_char(src[j]) or
                             (src[j] == "." and j + 1 < n and src[j + 1].isdigit())):
                j += 1
            toks.append(Tok("lit", src[i:j], i, j))
            i = j
        elif c in OPEN:
            toks.append(Tok("open", c, i, i + 1))
            i += 1
        elif c in CLOSE:
            toks.append(Tok("close", c, i, i + 1))
            i += 1
        else:
            for width, table in ((3, PUNCT3), (2, PUNCT2)):
                if src[i:i + width] in table:
                    toks.append(Tok("punct", src[i:i + width], i, i + width))
                    i += width
                    break
            else:
                toks.append(Tok("punct", c, i, i + 1))
                i += 1
    return toks


def match_groups(toks):
    """match[i] is the index of the bracket closing the one opened at i."""
    match, stack = {}, []
    for i, t in enumerate(toks):
        if t.kind == "open":
            stack.append(i)
        elif t.kind == "close":
            if not stack or OPEN[toks[stack[-1]].text] != t.text:
                raise SyntaxError(f"unbalanced {t.text!r} at offset {t.start}")
            match[stack.pop()] = i
    if stack:
        raise SyntaxError(f"unclosed {toks[stack[-1]].text!r} at offset {toks[stack[-1]].start}")
    return match


class Item:
    __slots__ = ("kind", "start", "body", "end", "attrs")

    def __init__(self, kind, start, body, end, attrs):
        # start: first token (outer attributes included); end: one past the
        # last; body: the index of a module's `{`, else None; attrs: the
        # outer attributes' (start, end) token ranges.
        self.kind, self.start, self.body, self.end, self.attrs = kind, start, body, end, attrs


FN_QUALIFIERS = {"const", "async", "unsafe", "default", "safe", "extern"}
SEMI_ITEMS = {"use", "static", "type", "let"}


def scan_items(toks, match, lo, hi):
    """The items between token indices lo and hi (a module's contents)."""
    items, i = [], lo

    def is_ident(k, *words):
        return k < hi and toks[k].kind == "ident" and (not words or toks[k].text in words)

    def punct(k, text):
        return k < hi and toks[k].kind == "punct" and toks[k].text == text

    def skip_to_semi(k):
        while k < hi and not punct(k, ";"):
            k = match[k] + 1 if toks[k].kind == "open" else k + 1
        return min(k + 1, hi)

    def skip_to_body_or_semi(k):
        # The first `{ }` outside angle brackets ends the item, as does a `;`.
        angle = 0
        while k < hi:
            t = toks[k]
            if t.kind == "open":
                if t.text == "{" and angle == 0:
                    return k, match[k] + 1
                k = match[k] + 1
                continue
            if t.kind == "punct":
                if t.text == "<":
                    angle += 1
                elif t.text == ">" and angle > 0:
                    angle -= 1
                elif t.text == ";" and angle == 0:
                    return None, k + 1
            k += 1
        return None, hi

    while i < hi:
        start, attrs = i, []
        while True:
            if toks[i].kind == "outer_doc":
                attrs.append((i, i + 1))
                i += 1
            elif punct(i, "#") and i + 1 < hi and toks[i + 1].text == "[":
                attrs.append((i, match[i + 1] + 1))
                i = match[i + 1] + 1
            elif toks[i].kind == "inner_doc":
                i += 1
                start = i
            elif punct(i, "#") and punct(i + 1, "!") and i + 2 < hi and toks[i + 2].text == "[":
                i = match[i + 2] + 1
                start = i
            else:
                break
            if i >= hi:
                return items
        if start == i and punct(i, ";"):
            i += 1
            continue
        k = i
        if is_ident(k, "pub"):
            k += 1
            if k < hi and toks[k].text == "(":
                k = match[k] + 1
        # Qualifiers that may stand before `fn` or `impl`.
        q = k
        while True:
            if is_ident(q, "extern") and q + 1 < hi and toks[q + 1].kind == "lit":
                q += 2
            elif is_ident(q, *FN_QUALIFIERS) and not is_ident(q, "extern") and \
                    is_ident(q + 1, "fn", "impl", "unsafe", "async", "extern", "const", "trait", "mod"):
                q += 1
            elif is_ident(q, "extern") and is_ident(q + 1, "fn", "unsafe"):
                q += 1
            else:
                break
        if is_ident(q, "fn") or is_ident(q, "impl"):
            kind = toks[q].text
            _, end = skip_to_body_or_semi(q + 1)
            items.append(Item(kind, start, None, end, attrs))
        elif is_ident(q, "mod"):
            body, end = skip_to_body_or_semi(q + 1)
            items.append(Item("mod", start, body, end, attrs))
        elif is_ident(k, "extern") and is_ident(k + 1, "crate"):
            items.append(Item("other", start, None, skip_to_semi(k), attrs))
        elif is_ident(k, *SEMI_ITEMS) or (is_ident(k, "const") and not is_ident(k + 1, "fn")):
            items.append(Item("other", start, None, skip_to_semi(k), attrs))
        else:
            # struct, enum, union, trait, extern blocks, macro_rules! and other
            # macro invocations: a brace group or a `;` ends them.
            m = k
            while is_ident(m) or punct(m, "::"):
                m += 1
            if m > k and punct(m, "!"):
                m += 1
                if is_ident(m):  # macro_rules! name
                    m += 1
                if m < hi and toks[m].kind == "open":
                    end = match[m] + 1
                    if toks[m].text != "{":
                        end = skip_to_semi(end)
                    items.append(Item("macro", start, None, end, attrs))
                    i = end
                    continue
            _, end = skip_to_body_or_semi(k)
            items.append(Item("other", start, None, end, attrs))
        i = max(items[-1].end, i + 1)
    return items


def walk(toks, match, lo, hi, visit, in_test=False):
    """Calls visit(item, in_test) for every item of the module, and of its
    inline modules in turn; in_test says whether a `#[cfg(test)]` module
    holds the item."""
    for item in scan_items(toks, match, lo, hi):
        visit(item, in_test)
        if item.kind == "mod" and item.body is not None:
            test = in_test or any(is_cfg_test(toks, a, b) for a, b in item.attrs)
            walk(toks, match, item.body + 1, match[item.body], visit, test)


def is_cfg_test(toks, a, b):
    return [t.text for t in toks[a:b]] == ["#", "[", "cfg", "(", "test", ")", "]"]


def file_is_test(toks):
    """Whether the file opens with `#![cfg(test)]`."""
    return any(t.text == "#" and [x.text for x in toks[i + 1:i + 7]] == ["!", "[", "cfg", "(", "test", ")"]
               for i, t in enumerate(toks))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def parse(path):
    src = read(path)
    try:
        toks = lex(src)
        match = match_groups(toks)
    except (SyntaxError, IndexError) as e:
        raise SystemExit(f"annotate.py: {path}: cannot tokenize: {e}")
    return src, toks, match


def annotate(attr, paths):
    total = 0
    for path in paths:
        src, toks, match = parse(path)
        offsets = []
        walk(toks, match, 0, len(toks),
             lambda item, _: offsets.append(toks[item.start].start)
             if item.kind in ("fn", "impl") else None)
        for off in sorted(offsets, reverse=True):
            line_start = src.rfind("\n", 0, off) + 1
            indent = src[line_start:off]
            if indent.strip() == "":
                src = src[:line_start] + indent + attr + "\n" + src[line_start:]
            else:
                src = src[:off] + attr + " " + src[off:]
        if offsets:
            write(path, src)
        total += len(offsets)
    print(total)


def blank_attrs(src, attr, points):
    """`src` with, per (line, col) point (1-based), the nearest `attr` at or
    before it blanked out (so that lines keep their numbers), and how many."""
    found, at = [], src.find(attr)
    while at >= 0:
        line = src.count("\n", 0, at) + 1
        col = at - (src.rfind("\n", 0, at) + 1) + 1
        found.append(((line, col), at))
        at = src.find(attr, at + 1)
    chosen = set()
    for point in points:
        before = [f for f in found if f[0] <= point]
        if before:
            chosen.add(max(before)[1])
    for at in chosen:
        src = src[:at] + " " * len(attr) + src[at + len(attr):]
    return src, len(chosen)


def unannotate(attr, positions):
    """Blanks, per FILE:LINE:COL (1-based), the nearest attr at or before it,
    so that the other lines keep their numbers for the next round."""
    by_file = {}
    for p in positions:
        path, line, col = p.rsplit(":", 2)
        by_file.setdefault(path, []).append((int(line), int(col)))
    removed = 0
    for path, points in by_file.items():
        src, n = blank_attrs(read(path), attr, points)
        write(path, src)
        removed += n
    print(removed)


def names_any(toks, lo, hi, crates):
    return any(t.kind == "ident" and t.text in crates for t in toks[lo:hi])


def strip_tests(crates, paths):
    removed = 0
    for path in paths:
        src, toks, match = parse(path)
        cuts, named = [], set()

        def visit(item, in_test):
            test = in_test or any(is_cfg_test(toks, a, b) or
                                  [t.text for t in toks[a:b]] == ["#", "[", "test", "]"]
                                  for a, b in item.attrs)
            if test and item.kind != "mod" and names_any(toks, item.start, item.end, crates):
                cuts.append((toks[item.start].start, toks[item.end - 1].end))
                named.update(t.text for t in toks[item.start:item.end]
                             if t.kind == "ident" and t.text in crates)
        walk(toks, match, 0, len(toks), visit, file_is_test(toks))
        for a, b in sorted(cuts, reverse=True):
            src = src[:a] + src[b:]
        if cuts:
            write(path, src)
            print(f"{path}: removed {len(cuts)} test item(s) that use {', '.join(sorted(named))}",
                  file=sys.stderr)
        removed += len(cuts)
    print(removed)


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    cmd = argv[1]
    if cmd == "annotate":
        annotate(argv[2], argv[3:])
    elif cmd == "unannotate":
        unannotate(argv[2], argv[3:])
    elif cmd in ("strip-tests", "mentions"):
        crates = {c.replace("-", "_") for c in argv[2].split(",") if c}
        if cmd == "strip-tests":
            strip_tests(crates, argv[3:])
        else:
            for path in argv[3:]:
                _, toks, _ = parse(path)
                named = sorted({t.text for t in toks if t.kind == "ident" and t.text in crates})
                if named:
                    print(path + "\t" + ",".join(named))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
