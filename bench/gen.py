#!/usr/bin/env python3
"""Writes a benchmark user crate of N functions that use one of the macros.

  gen.py OUT_DIR --macro tfwrap|identity|cxx-floor|peer|expanded|plain --shape fns|mod|specialize --n N
         [--bodies short|long]

--shape fns   every function carries `#[<macro>::unsafe_target_feature("avx2")]`
--shape mod   one `pub mod m` carrying the attribute holds the N functions
--shape specialize  one `pub mod m` carrying `unsafe_target_feature_specialize("sse2", "avx2,fma")`
--macro cxx-floor is the identity macro with a build script compiling one C++ file.
--macro expanded writes, with no macro dependency, what tfwrap's expansion of
that crate is (the wrapper around a nested `#[target_feature]` inner function).
--macro plain writes the same functions with no attribute and no macro dependency.
--bodies short (the default, behind the figures measured so far) gives bodies of
17–34 tokens, 24.5 on average; long gives 48–53, 51 on average. Tokens are
counted as rustc's lexer gives them (`count_tokens`): each delimiter is one,
`+=` is one.

The crate has its own `[workspace]` so that it never joins an enclosing one.
"""
import argparse
import os

import re

SPEC_ARGS = ["sse2", "avx2,fma"]

# The four shapes' bodies, in order; long ones do the same kind of work in more steps.
BODIES = {
    "short": [
        "{ let mut s = 0.0f32; for (x, y) in a.iter().zip(b) { s += x * y; } s }",
        "{ for x in xs.iter_mut() { *x *= k; } }",
        "{ let mut m = T::default(); for &x in xs { if x > m { m = x; } } m }",
        "{ a ^= b.rotate_left(5); a.wrapping_mul(0x9e37_79b9) }",
    ],
    "long": [
        "{ let mut s = 0.0f32; let mut n = 0u32; for (x, y) in a.iter().zip(b) { s += x * y; n += 1; } "
        "if n == 0 { return 0.0; } s }",
        "{ let lo = -k; for x in xs.iter_mut() { let y = *x * k; *x = if y < lo { lo } else if y > k { k } else { y }; } }",
        "{ let mut m = T::default(); for (i, &x) in xs.iter().enumerate().skip(1) { if x > m && i % 2 == 0 { m = x; } } m }",
        "{ a ^= b.rotate_left(5); a = a.wrapping_mul(0x9e37_79b9); a ^= a >> 16; a = a.wrapping_add(b ^ 0x85eb_ca6b); "
        "a ^= a >> 13; a.wrapping_mul(0xc2b2_ae35) }",
    ],
}

# Enough of rustc's lexer to count tokens of the bodies above: literals with
# suffixes, lifetimes, identifiers, multi-character punctuation, single characters.
TOKEN = re.compile(r"\s+|(0x[0-9a-fA-F_]+|[0-9][0-9_]*(?:\.[0-9][0-9_]*)?(?:[iuf](?:8|16|32|64|128|size))?"
                   r"|'[A-Za-z_]\w*|[A-Za-z_]\w*|::|->|=>|\.\.=|\.\.|&&|\|\||==|!=|<=|>=|<<=|>>=|<<|>>"
                   r"|\+=|-=|\*=|/=|%=|\^=|&=|\|=|.)")


def count_tokens(text):
    return sum(1 for m in TOKEN.finditer(text) if m.group(1))


def functions(n, bodies="short"):
    """N functions cycling through four shapes: slices, `&mut`, generics with a
    wildcard parameter and a where clause, and a `mut` pattern."""
    body = BODIES[bodies]
    out = []
    for i in range(n):
        k = i % 4
        if k == 0:
            out.append(dict(
                name=f"dot{i}", gen="", args="",
                params=[("a", "a", "&[f32]"), ("b", "b", "&[f32]")], ret=" -> f32", where="",
                body=body[0]))
        elif k == 1:
            out.append(dict(
                name=f"scale{i}", gen="", args="",
                params=[("xs", "xs", "&mut [f32]"), ("k", "k", "f32")], ret="", where="",
                body=body[1]))
        elif k == 2:
            out.append(dict(
                name=f"pick{i}", gen="<T: Copy + Default>", args="::<T>",
                params=[("xs", "xs", "&[T]"), ("_", "__arg_1__", "usize")], ret=" -> T",
                where=" where T: PartialOrd",
                body=body[2]))
        else:
            out.append(dict(
                name=f"mix{i}", gen="", args="",
                params=[("mut a", "a", "u32"), ("b", "b", "u32")], ret=" -> u32", where="",
                body=body[3]))
    return out


def plain(f):
    params = ", ".join(f"{p}: {t}" for p, _, t in f["params"])
    return f"pub fn {f['name']}{f['gen']}({params}){f['ret']}{f['where']} {f['body']}"


def expanded(f, feature):
    outer = ", ".join(f"{w}: {t}" for _, w, t in f["params"])
    inner = ", ".join(f"{p}: {t}" for p, _, t in f["params"])
    call = ", ".join(w for _, w, _ in f["params"])
    sig_tail = f"{f['ret']}{f['where']}"
    return (f"#[inline(always)] pub fn {f['name']}{f['gen']}({outer}){sig_tail} {{ "
            f"#[target_feature(enable = \"{feature}\")] "
            f"unsafe fn _impl_{f['name']}{f['gen']}({inner}){sig_tail} {f['body']} "
            f"unsafe {{ _impl_{f['name']}{f['args']}({call}) }} }}")


def source(macro, shape, n, bodies="short"):
    fs = functions(n, bodies)
    lines = ["//! Generated benchmark input.", "#![allow(clippy::all)]", ""]
    if macro == "plain":
        if shape == "fns":
            lines += [plain(f) for f in fs]
        else:
            lines += ["pub mod m {"] + ["    " + plain(f) for f in fs] + ["}"]
        return "\n".join(lines) + "\n"
    if macro == "expanded":
        if shape == "fns":
            lines += [expanded(f, "avx2") for f in fs]
        elif shape == "mod":
            lines += ["pub mod m {"] + ["    " + expanded(f, "avx2") for f in fs] + ["}"]
        else:
            for feature in SPEC_ARGS:
                suffix = "_".join(p.replace(" ", "") for p in feature.split(","))
                lines += [f"pub mod m_{suffix} {{"]
                lines += ["    " + expanded(f, feature) for f in fs] + ["}"]
        return "\n".join(lines) + "\n"
    crate = {"tfwrap": "tfwrap", "identity": "bench_identity", "cxx-floor": "bench_cxx_floor", "peer": "peer_syn"}[macro]
    if shape == "fns":
        for f in fs:
            lines += [f'#[{crate}::unsafe_target_feature("avx2")]', plain(f)]
    elif shape == "mod":
        lines += [f'#[{crate}::unsafe_target_feature("avx2")]', "pub mod m {"]
        lines += ["    " + plain(f) for f in fs] + ["}"]
    else:
        if macro == "peer":
            raise SystemExit("the syn peer has no specialize attribute")
        args = ", ".join(f'"{a}"' for a in SPEC_ARGS)
        lines += [f"#[{crate}::unsafe_target_feature_specialize({args})]", "pub mod m {"]
        lines += ["    " + plain(f) for f in fs] + ["}"]
    return "\n".join(lines) + "\n"


def manifest(name, macro, tfwrap_dir, bench_dir):
    deps = {
        "tfwrap": f'tfwrap = {{ path = "{tfwrap_dir}" }}',
        "identity": f'bench_identity = {{ path = "{bench_dir}/macros/identity" }}',
        "cxx-floor": f'bench_cxx_floor = {{ path = "{bench_dir}/macros/cxx_floor" }}',
        "peer": f'peer_syn = {{ path = "{bench_dir}/macros/peer_syn" }}',
        "expanded": "",
        "plain": "",
    }[macro]
    return (f'[package]\nname = "{name}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
            f'[lib]\npath = "src/lib.rs"\n\n[dependencies]\n{deps}\n\n[workspace]\n')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out")
    ap.add_argument("--macro", required=True, choices=["tfwrap", "identity", "cxx-floor", "peer", "expanded", "plain"])
    ap.add_argument("--shape", default="fns", choices=["fns", "mod", "specialize"])
    ap.add_argument("--n", type=int, required=True)
    ap.add_argument("--bodies", default="short", choices=sorted(BODIES))
    ap.add_argument("--tfwrap", default=os.path.dirname(here), help="the tfwrap crate's directory")
    a = ap.parse_args()
    name = "gen_" + os.path.basename(os.path.abspath(a.out)).replace("-", "_")
    os.makedirs(os.path.join(a.out, "src"), exist_ok=True)
    with open(os.path.join(a.out, "Cargo.toml"), "w") as f:
        f.write(manifest(name, a.macro, os.path.abspath(a.tfwrap), here))
    src = source(a.macro, a.shape, a.n, a.bodies)
    path = os.path.join(a.out, "src", "lib.rs")
    # Leave an unchanged file alone so cargo's fingerprint stays fresh.
    if not os.path.exists(path) or open(path).read() != src:
        with open(path, "w") as f:
            f.write(src)


if __name__ == "__main__":
    main()
