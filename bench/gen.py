#!/usr/bin/env python3
"""Writes a benchmark user crate of N functions that use one of the macros.

  gen.py OUT_DIR --macro tfwrap|identity|peer|expanded --shape fns|mod|specialize --n N

--shape fns   every function carries `#[<macro>::unsafe_target_feature("avx2")]`
--shape mod   one `pub mod m` carrying the attribute holds the N functions
--shape specialize  one `pub mod m` carrying `unsafe_target_feature_specialize("sse2", "avx2,fma")`
--macro expanded writes, with no macro dependency, what tfwrap's expansion of
that crate is (the wrapper around a nested `#[target_feature]` inner function).

The crate has its own `[workspace]` so that it never joins an enclosing one.
"""
import argparse
import os

SPEC_ARGS = ["sse2", "avx2,fma"]


def functions(n):
    """N functions cycling through four shapes: slices, `&mut`, generics with a
    wildcard parameter and a where clause, and a `mut` pattern."""
    out = []
    for i in range(n):
        k = i % 4
        if k == 0:
            out.append(dict(
                name=f"dot{i}", gen="", args="",
                params=[("a", "a", "&[f32]"), ("b", "b", "&[f32]")], ret=" -> f32", where="",
                body="{ let mut s = 0.0f32; for (x, y) in a.iter().zip(b) { s += x * y; } s }"))
        elif k == 1:
            out.append(dict(
                name=f"scale{i}", gen="", args="",
                params=[("xs", "xs", "&mut [f32]"), ("k", "k", "f32")], ret="", where="",
                body="{ for x in xs.iter_mut() { *x *= k; } }"))
        elif k == 2:
            out.append(dict(
                name=f"pick{i}", gen="<T: Copy + Default>", args="::<T>",
                params=[("xs", "xs", "&[T]"), ("_", "__arg_1__", "usize")], ret=" -> T",
                where=" where T: PartialOrd",
                body="{ let mut m = T::default(); for &x in xs { if x > m { m = x; } } m }"))
        else:
            out.append(dict(
                name=f"mix{i}", gen="", args="",
                params=[("mut a", "a", "u32"), ("b", "b", "u32")], ret=" -> u32", where="",
                body="{ a ^= b.rotate_left(5); a.wrapping_mul(0x9e37_79b9) }"))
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


def source(macro, shape, n):
    fs = functions(n)
    lines = ["//! Generated benchmark input.", "#![allow(clippy::all)]", ""]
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
    crate = {"tfwrap": "tfwrap", "identity": "bench_identity", "peer": "peer_syn"}[macro]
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
        "peer": f'peer_syn = {{ path = "{bench_dir}/macros/peer_syn" }}',
        "expanded": "",
    }[macro]
    return (f'[package]\nname = "{name}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
            f'[lib]\npath = "src/lib.rs"\n\n[dependencies]\n{deps}\n\n[workspace]\n')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out")
    ap.add_argument("--macro", required=True, choices=["tfwrap", "identity", "peer", "expanded"])
    ap.add_argument("--shape", default="fns", choices=["fns", "mod", "specialize"])
    ap.add_argument("--n", type=int, required=True)
    ap.add_argument("--tfwrap", default=os.path.dirname(here), help="the tfwrap crate's directory")
    a = ap.parse_args()
    name = "gen_" + os.path.basename(os.path.abspath(a.out)).replace("-", "_")
    os.makedirs(os.path.join(a.out, "src"), exist_ok=True)
    with open(os.path.join(a.out, "Cargo.toml"), "w") as f:
        f.write(manifest(name, a.macro, os.path.abspath(a.tfwrap), here))
    src = source(a.macro, a.shape, a.n)
    path = os.path.join(a.out, "src", "lib.rs")
    # Leave an unchanged file alone so cargo's fingerprint stays fresh.
    if not os.path.exists(path) or open(path).read() != src:
        with open(path, "w") as f:
            f.write(src)


if __name__ == "__main__":
    main()
