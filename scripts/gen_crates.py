#!/usr/bin/env python3
"""Differential generator of crates for #[tfwrap::unsafe_target_feature].

Writes random but plausible library crates (types with lifetimes and
generics, own traits with associated types and consts of any case,
supertraits, std trait impls, impls for references, `dyn`, slices and
tuples, operator traits, `impl Trait` in arguments and results, `Self` in
every position, where clauses well-formed only by what the self type
implies, modules with glob imports, editions 2015-2024), keeps those
that rustc compiles without the attribute, puts the attribute on every
module-level fn and impl (scripts/real_world/annotate.py's scanner) and
compiles again (in 30% of the crates the attribute goes on each fn inside
the impls, or on the inline modules, instead: see mode_of). An error that
is not one of the macro's refusals
("unsupported by #[unsafe_target_feature(...)]...") is a finding, and so is
a warning that only the annotated crate has. Refused items lose their
attribute and the crate is compiled again, so the rest of it still counts.

  gen_crates.py run --lib LIBTFWRAP.so [--seed N] [--count K] [--jobs J]
                    [--out DIR] [--allow-known FILE] [--reduce]
      generates crates (N, 0) .. (N, K-1), prints a summary (generated,
      compiled plain, annotated clean, refused items, findings by their
      first class, then classes seen only behind another in a crate),
      writes up to three failing crates a class to DIR/fail/ (with rustc's
      output) and, with --reduce, a reduced crate a class
      (DIR/fail/*.min.rs). Exits 1 on a finding whose class is not listed
      in FILE (one class a line, `#` comments). The class of a diagnostic
      is its level, code and first line with the `names` blanked.
  gen_crates.py fixtures --lib LIB DIR [--allow-known FILE]
      compiles each DIR/*.rs (line 2: `// gen_crates: edition E[, avx2][, MODE]`)
      plain and annotated; fails if one does not compile plain or fails
      annotated with a class not in FILE
  gen_crates.py show [--seed N] INDEX      prints crate (N, INDEX)
  gen_crates.py reduce --lib LIB FILE.rs [--edition E] [--avx2] [--mode MODE]
      reduces a failing crate by dropping items, impl and trait members,
      module items and lint or derive attribute lines while its first
      finding's class stays; prints the result.

scripts/differential.sh builds the proc macro once and runs this (see
fuzz/README.md). The same seed gives the same crates on every machine.
"""
import argparse
import atexit
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from collections import Counter
from concurrent.futures import ProcessPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "real_world"))
import annotate as ann  # noqa: E402

ATTR = '#[tfwrap::unsafe_target_feature("avx2")]'
REFUSAL = "unsupported by #[unsafe_target_feature(...)]"
EDITIONS = ["2015", "2018", "2021", "2024"]


# ---------------------------------------------------------------- crate tree
class N:
    """A piece of source: head, children, tail. The reducer drops children
    (items of a module, members of an impl or trait, statements marked as
    droppable); `keep` children are never dropped."""
    __slots__ = ("head", "kids", "tail", "keep")

    def __init__(self, head, kids=None, tail="", keep=False):
        self.head, self.kids, self.tail, self.keep = head, kids or [], tail, keep

    def render(self, out):
        out.append(self.head)
        for k in self.kids:
            k.render(out)
        out.append(self.tail)


def render(root):
    out = []
    root.render(out)
    return "".join(out)


def leaf(text):
    return N(text)


# ---------------------------------------------------------------- generator
ASSOC_NAMES = ["ID", "Item", "out", "Out", "S", "Error", "T2", "Key", "state", "Target", "ASSOC", "x"]
CONST_NAMES = ["C", "MAX", "width", "N", "Len", "ZERO"]
PRELUDE_NAMES = ["Ord", "Default", "Hash", "Extend", "Clone", "Iterator"]
CONCRETE = [("u32", "7"), ("usize", "0"), ("Vec<u8>", "Vec::new()"), ("Option<u64>", "None"),
            ("String", "String::new()"), ("(u8, bool)", "(1, true)"), ("&'static str", '"x"')]


class TypeDef:
    """A struct or enum the crate defines. gen: the impl generics (with `<>`),
    ty: the self type spelled with them, u32: an expression of `self` that
    gives a u32, ctor: an expression of type Self (inside an impl)."""

    def __init__(self, kind, name, gen, ty, u32, ctor, derives, drop_ok, params):
        self.kind, self.name, self.gen, self.ty = kind, name, gen, ty
        self.u32, self.ctor, self.derives, self.drop_ok = u32, ctor, derives, drop_ok
        self.params = params  # the struct's own generic parameters, for Drop


class TraitDef:
    def __init__(self, name, flavor, method, assoc, const, generic, supers):
        self.name, self.flavor, self.method = name, flavor, method
        self.assoc, self.const, self.generic, self.supers = assoc, const, generic, supers


class Gen:
    def __init__(self, seed, index):
        self.r = random.Random(f"{seed}:{index}")
        self.n = 0
        self.edition = self.r.choice(EDITIONS)
        self.types = []
        self.traits = []
        self.impls = set()  # (trait name, target key)
        self.shadowed = set()  # prelude names that an own trait shadows
        self.fmt = "fmt::"  # how the crate spells std::fmt
        self.ops = "ops::"

    def name(self, stem):
        self.n += 1
        return f"{stem}{self.n}"

    def chance(self, p):
        return self.r.random() < p

    def pick(self, xs):
        return self.r.choice(xs)

    def std(self, path, short):
        """A std trait's spelling: the short name unless an own trait shadows it."""
        return path if short in self.shadowed else short

    # -- types
    def gen_type(self):
        r = self.r
        kind = r.choice(["newtype", "newtype", "view", "bytes", "vec", "map", "enum"])
        name = self.name(r.choice(["Pix", "View", "Buf", "Map", "Node", "Greater", "Item", "Wrap"]))
        items = []
        derives = []
        if kind in ("newtype", "enum"):
            pool = ["Clone", "Copy", "Debug", "PartialEq", "Eq", "PartialOrd", "Ord", "Hash", "Default"]
            derives = [d for d in pool if self.chance(0.4)]
            if "Copy" in derives and "Clone" not in derives:
                derives.append("Clone")
            if any(d in derives for d in ("Eq", "PartialOrd", "Ord")) and "PartialEq" not in derives:
                derives.append("PartialEq")
            if "Ord" in derives:
                for d in ("Eq", "PartialOrd"):
                    if d not in derives:
                        derives.append(d)
            if kind == "enum" and "Default" in derives:
                derives.remove("Default")
        elif self.chance(0.5):
            derives = [d for d in ("Clone", "Debug") if self.chance(0.6)]
        der = f"#[derive({', '.join(derives)})]\n" if derives else ""
        if kind == "newtype":
            src = f"{der}pub struct {name}(pub u32);\n"
            t = TypeDef(kind, name, "", name, "self.0", "Self(1)", derives, "Copy" not in derives, "")
        elif kind == "view":
            src = f"{der}pub struct {name}<'a, T> {{\n    pub data: &'a [T],\n    pub pos: usize,\n}}\n"
            t = TypeDef(kind, name, "<'a, T>", f"{name}<'a, T>", "self.data.len() as u32",
                        "Self { data: &[], pos: 0 }", derives, True, "<'a, T>")
        elif kind == "bytes":
            src = f"{der}pub struct {name}<'a> {{\n    pub bytes: &'a [u8],\n    pub width: usize,\n}}\n"
            t = TypeDef(kind, name, "<'a>", f"{name}<'a>", "self.bytes.len() as u32",
                        "Self { bytes: &[], width: 1 }", derives, True, "<'a>")
        elif kind == "vec":
            src = f"{der}pub struct {name}<T> {{\n    pub items: Vec<T>,\n}}\n"
            t = TypeDef(kind, name, "<T>", f"{name}<T>", "self.items.len() as u32",
                        "Self { items: Vec::new() }", derives, False, "<T>")
        elif kind == "map":
            src = f"{der}pub struct {name}<K, V> {{\n    pub keys: Vec<K>,\n    pub vals: Vec<V>,\n}}\n"
            t = TypeDef(kind, name, "<K, V>", f"{name}<K, V>", "self.keys.len() as u32",
                        "Self { keys: Vec::new(), vals: Vec::new() }", derives, False, "<K, V>")
        else:
            src = f"{der}pub enum {name} {{\n    A,\n    B(u32),\n    C {{ x: i64 }},\n}}\n"
            t = TypeDef(kind, name, "", name,
                        "match &self { Self::A => 0, Self::B(v) => *v, Self::C { x } => *x as u32 }",
                        "Self::B(1)", derives, "Copy" not in derives, "")
        self.types.append(t)
        items.append(leaf(src))
        if self.chance(0.85):
            items.append(self.inherent_impl(t))
        for _ in range(self.r.randint(0, 3)):
            it = self.std_impl(t)
            if it:
                items.append(it)
        return items

    def method_pool(self, t):
        nm, k = t.name, t.kind
        F = self.fmt
        tps = {"view": "T", "vec": "T", "map": "K, V"}.get(k, "")
        common = [
            f"pub fn code(&self) -> u32 {{\n        {t.u32}\n    }}",
            f"pub fn as_u64(&self) -> u64 {{\n        let v: u32 = {t.u32};\n        v as u64\n    }}",
            "pub fn same(a: &Self, b: &Self) -> bool {\n        a.code_of() == b.code_of()\n    }\n"
            f"    fn code_of(&self) -> u32 {{\n        {t.u32}\n    }}",
            f"pub fn seq(&self) -> impl Iterator<Item = u32> + '_ {{\n        (0..3u32).map(move |i| i + {t.u32})\n    }}",
            "pub fn noop<Q: Into<u64>>(&mut self, k: Q) -> &mut Self {\n        let _ = k.into();\n        self\n    }",
            "pub fn apply<F>(&self, f: F) -> u32\n    where\n        F: Fn(&Self) -> u32,\n    {\n        f(self)\n    }",
            "pub fn with_impl(&self, x: impl Into<u32>, y: impl IntoIterator<Item = u8>) -> u32 {\n"
            "        x.into() + y.into_iter().count() as u32\n    }",
            f"pub fn fresh() -> Self {{\n        let v: Self = {t.ctor};\n        v\n    }}",
            f"pub fn all() -> Vec<Self> {{\n        vec![{t.ctor}].into_iter().collect::<Vec<Self>>()\n    }}",
            f"pub fn boxed(self) -> Box<Self> {{\n        Box::<Self>::new(self)\n    }}",
            f"pub fn pair(self) -> (Self, u32)\n    where\n        Self: Sized,\n    {{\n        let v = {t.u32};\n        (self, v)\n    }}",
            f"pub fn closes(&self) -> impl Fn(u32) -> u32 + '_ {{\n        move |x| x + {t.u32}\n    }}",
            f"pub fn fixed(&self) -> impl Iterator<Item = u32> + use<{tps}> {{\n        0..3u32\n    }}"
            if self.edition != "2015" else "pub fn fixed(&self) -> u32 {\n        3\n    }",
            f"pub unsafe fn raw(&self) -> u32 {{\n        {t.u32}\n    }}",
            f"pub fn dbg_len(&self, f: &mut {F}Formatter<'_>) -> {F}Result {{\n        write!(f, \"{{}}\", {t.u32})\n    }}",
            "pub fn sum_avx(&self, a: [i32; 8]) -> [i32; 8] {\n"
            "        #[cfg(target_arch = \"x86_64\")]\n"
            "        unsafe {\n"
            "            use std::arch::x86_64::*;\n"
            "            let v = _mm256_loadu_si256(a.as_ptr() as *const __m256i);\n"
            "            let s = _mm256_add_epi32(v, v);\n"
            "            let mut out = [0i32; 8];\n"
            "            _mm256_storeu_si256(out.as_mut_ptr() as *mut __m256i, s);\n"
            "            return out;\n"
            "        }\n"
            "        #[allow(unreachable_code)]\n"
            "        a\n    }",
        ]
        common += [
            "pub fn labels(&self) -> u32 {\n        let c = 'x';\n        let mut n = 0u32;\n"
            "        'outer: for i in 0..3u32 {\n            if i == 1 {\n                break 'outer;\n            }\n"
            "            n += i;\n        }\n        n + c as u32\n    }",
            "pub fn consume(mut self, _: u32, mut k: u32) -> Self {\n        k += 1;\n        let _ = k;\n"
            "        let r = &mut self;\n        let _ = r;\n        self\n    }",
            "pub fn hrtb<F>(&self, f: F) -> u32\n    where\n        for<'b> F: Fn(&'b Self) -> u32,\n    {\n        f(self)\n    }",
            "pub fn by_dyn(&self, f: &dyn Fn(&Self) -> u32) -> u32 {\n        f(self)\n    }",
            f"pub fn twins() -> [Self; 2] {{\n        [{t.ctor}, {t.ctor}]\n    }}",
            "pub fn inner_const(&self) -> u32 {\n        const K: u32 = 3;\n        static S: &str = \"s\";\n"
            "        K + S.len() as u32\n    }",
            "pub fn refs<'b>(&'b self, other: &'b Self) -> &'b Self\n    where\n        Self: 'b,\n    {\n"
            "        let _ = other;\n        self\n    }",
            "pub fn opt(this: Option<&Self>) -> bool {\n        this.is_some()\n    }",
            "pub fn each_of<I>(it: I) -> usize\n    where\n        I: IntoIterator<Item = Self>,\n        Self: Sized,\n"
            "    {\n        it.into_iter().count()\n    }",
            "pub fn by_box(self: Box<Self>) -> u32 {\n        1\n    }" if self.chance(0.1) else
            "pub fn by_box(b: Box<Self>) -> u32 {\n        let _ = b;\n        1\n    }",
            "pub fn rc(this: std::rc::Rc<Self>) -> usize {\n        std::rc::Rc::strong_count(&this)\n    }",
            # Paths to values: an associated fn as a function value, UFCS.
            f"pub fn fn_value(xs: &[Self]) -> Vec<u32> {{\n        let f: fn(&Self) -> u32 = Self::val_of;\n"
            f"        xs.iter().map(Self::val_of).chain(xs.iter().map(f)).collect()\n    }}\n"
            f"    fn val_of(&self) -> u32 {{\n        {t.u32}\n    }}",
            f"pub fn ufcs(&self) -> u32 {{\n        <Self>::ufcs_of(self) + <Self as Clone>::clone(self).ufcs_of()\n    }}\n"
            f"    fn ufcs_of(&self) -> u32 {{\n        {t.u32}\n    }}" if "Clone" in t.derives else
            f"pub fn ufcs(&self) -> u32 {{\n        <Self>::ufcs_of(self)\n    }}\n"
            f"    fn ufcs_of(&self) -> u32 {{\n        {t.u32}\n    }}",
            "pub fn sized_arr<const W: usize>(&self) -> [u8; W] {\n        [0; W]\n    }",
            f"pub fn mk_default() -> Self\n    where\n        Self: Default,\n    {{\n        <Self as Default>::default()\n    }}"
            if "Default" in t.derives else "pub fn mk_default() -> u32 {\n        0\n    }",
        ]
        if k == "newtype":
            common += [
                "pub fn new(v: u32) -> Self {\n        Self(v)\n    }",
                "pub fn many(n: u32) -> Vec<Self> {\n        (0..n).map(Self).collect()\n    }",
                "pub fn ctor_value() -> fn(u32) -> Self {\n        Self\n    }",
                "pub const ZERO: Self = Self(0);",
                "pub const BITS: u32 = 32;\n    pub fn bits(&self) -> u32 {\n        Self::BITS - self.0.leading_zeros()\n    }",
                "pub fn join(self, other: Self) -> Self {\n        Self(self.0.wrapping_add(other.0))\n    }",
                "pub fn lit(v: u32) -> Self {\n        Self { 0: v }\n    }",
                "pub fn cast(v: &Self) -> i64 {\n        v.0 as i64\n    }",
                "pub fn parse_all(items: &[&str]) -> Vec<Self> {\n"
                "        items.iter().map(|s| Self(s.len() as u32)).collect::<Vec<Self>>()\n    }",
                "pub fn fold(&self, xs: &[Self]) -> u32 {\n        xs.iter().fold(self.0, |a, b| a.wrapping_add(b.0))\n    }",
                f"pub fn scale(&mut self, k: u32) {{\n        self.0 = self.0.wrapping_mul(k);\n    }}",
                "pub fn sizes() -> usize {\n        std::mem::size_of::<Self>() + core::mem::align_of::<Self>()\n    }",
                f"fn private_helper(&self) -> u32 {{\n        self.0\n    }}",
            ]
        elif k == "view":
            common += [
                "pub fn new(data: &'a [T]) -> Self {\n        Self { data, pos: 0 }\n    }",
                "pub const SIZE: usize = std::mem::size_of::<T>();\n    pub fn size(&self) -> usize {\n        Self::SIZE\n    }",
                "pub fn rest(&self) -> &'a [T] {\n        &self.data[self.pos.min(self.data.len())..]\n    }",
                "pub fn first(&self) -> Option<&'a T> {\n        let d: &'a [T] = self.data;\n        d.first()\n    }",
                "pub fn rows(&self) -> impl Iterator<Item = &T> + '_ {\n        self.data.iter()\n    }",
                "pub fn chunks(&self, n: usize) -> impl Iterator<Item = &'a [T]> {\n        self.data.chunks(n.max(1))\n    }",
                "pub fn split(self, at: usize) -> (Self, Self) {\n"
                "        let (a, b) = self.data.split_at(at.min(self.data.len()));\n"
                "        (Self::new_at(a), Self { data: b, pos: 0 })\n    }\n"
                "    fn new_at(data: &'a [T]) -> Self {\n        Self { data, pos: 0 }\n    }",
                f"pub fn reborrow<'b>(&'b self) -> {nm}<'b, T>\n    where\n        'a: 'b,\n    {{\n"
                f"        {nm} {{ data: self.data, pos: self.pos }}\n    }}",
                "pub fn map_first<U, F: FnOnce(&T) -> U>(&self, f: F) -> Option<U> {\n        self.data.first().map(f)\n    }",
                "pub fn skip(&mut self, n: usize) -> &mut Self {\n        self.pos += n;\n        self\n    }",
                "pub fn total(&self) -> T\n    where\n        T: Copy + std::iter::Sum<T>,\n    {\n"
                "        self.data.iter().copied().sum()\n    }",
                "pub fn ptr(&self) -> *const T {\n        self.data.as_ptr() as *const T\n    }",
                "pub fn zip<'b, U>(&self, other: &'b [U]) -> impl Iterator<Item = (&'a T, &'b U)> + 'b\n"
                "    where\n        'a: 'b,\n    {\n        self.data.iter().zip(other.iter())\n    }",
            ]
        elif k == "bytes":
            common += [
                "pub fn new(bytes: &'a [u8], width: usize) -> Self {\n        Self { bytes, width }\n    }",
                "pub fn rows(&self) -> impl Iterator<Item = &[u8]> + '_ {\n        self.bytes.chunks(self.width.max(1))\n    }",
                "pub fn row(&self, i: usize) -> Option<&'a [u8]> {\n        self.bytes.chunks(self.width.max(1)).nth(i)\n    }",
                "pub fn sub(&self, from: usize) -> Self {\n"
                "        Self { bytes: &self.bytes[from.min(self.bytes.len())..], width: self.width }\n    }",
                "pub fn get(&self, i: usize) -> u8 {\n        self.bytes.get(i).copied().unwrap_or(0)\n    }",
            ]
        elif k == "vec":
            common += [
                "pub fn new() -> Self {\n        Self { items: Vec::new() }\n    }",
                "pub fn push(&mut self, t: T) -> &mut Self {\n        self.items.push(t);\n        self\n    }",
                "pub fn iter(&self) -> impl Iterator<Item = &T> {\n        self.items.iter()\n    }",
                "pub fn into_items(self) -> Vec<T> {\n        self.items\n    }",
                f"pub fn map<U>(self, f: impl FnMut(T) -> U) -> {nm}<U> {{\n"
                f"        {nm} {{ items: self.items.into_iter().map(f).collect() }}\n    }}",
                "pub fn merge(mut self, other: Self) -> Self {\n        self.items.extend(other.items);\n        self\n    }",
                "pub fn largest(&self) -> Option<&T>\n    where\n        T: Ord,\n    {\n        self.items.iter().max()\n    }",
            ]
        elif k == "map":
            common += [
                "pub fn new() -> Self {\n        Self { keys: Vec::new(), vals: Vec::new() }\n    }",
                "pub fn insert(&mut self, k: K, v: V) {\n        self.keys.push(k);\n        self.vals.push(v);\n    }",
                "pub fn get(&self, k: &K) -> Option<&V>\n    where\n        K: PartialEq,\n    {\n"
                "        self.keys.iter().position(|x| x == k).map(|i| &self.vals[i])\n    }",
                "pub fn pairs(&self) -> impl Iterator<Item = (&K, &V)> + '_ {\n        self.keys.iter().zip(self.vals.iter())\n    }",
            ]
        else:
            common += [
                "pub fn b(v: u32) -> Self {\n        Self::B(v)\n    }",
                "pub fn bs(n: u32) -> Vec<Self> {\n        (0..n).map(Self::B).collect::<Vec<Self>>()\n    }",
                "pub const DEFAULT: Self = Self::A;",
                "pub fn is_a(&self) -> bool {\n        matches!(self, Self::A)\n    }",
                "pub fn c(x: i64) -> Self {\n        Self::C { x }\n    }",
                "pub fn from_code(v: u32) -> Self {\n        match v {\n            0 => Self::A,\n            v => Self::B(v),\n        }\n    }",
            ]
        return common

    def implied_where(self, t):
        """Now and then, for a type with a lifetime over a parameter, a where
        clause that is well-formed only with the `T: 'a` the self type
        implies (a trait declaration repeating it would lack it)."""
        if t.kind != "view" or not self.chance(0.25):
            return ""
        return "\nwhere\n    " + self.pick([
            "&'a [T]: IntoIterator<Item = &'a T>,",
            "&'a T: Default,",
            "std::slice::Iter<'a, T>: Clone,",
            "Option<&'a T>: Copy,\n    T: Clone,",
        ]) + "\n"

    def inherent_impl(self, t):
        gen = t.gen
        if t.kind == "view" and self.chance(0.3):
            gen = "<'a, T: Clone>"
        where = self.implied_where(t)
        methods = self.r.sample(self.method_pool(t), k=min(self.r.randint(1, 6), len(self.method_pool(t))))
        # Methods' helpers may be named twice; drop a repeated name.
        seen, kept = set(), []
        for m in methods:
            names = set(re.findall(r"fn (\w+)|const (\w+)", m))
            flat = {a or b for a, b in names}
            if flat & seen:
                continue
            seen |= flat
            kept.append(m)
        kids = [leaf("    " + self.attrs("    ") + m + "\n") for m in kept]
        if self.macro and self.chance(0.2):
            kids.append(leaf(f"    {self.macro}!({self.name('getter')});\n"))
        return N(f"{self.attrs('', fn=False)}impl{gen} {t.ty}{where or ' '}{{\n", kids, "}\n")

    def attrs(self, indent, fn=True):
        """Now and then a doc comment or an attribute before an item."""
        if not self.chance(0.12):
            return ""
        pool = ["/// Docs.", "#[allow(clippy::all)]", "#[doc(hidden)]", "#[allow(unused_variables)]",
                "/** Block docs. */", "#[cfg(not(any()))]", "#[rustfmt::skip]"]
        if fn:
            pool += ["#[inline]", "#[must_use]", "#[inline(always)]", "#[cold]", "#[track_caller]"]
        return self.pick(pool) + "\n" + indent

    def std_impl(self, t):
        r, F, O = self.r, self.fmt, self.ops
        nm, gen, ty, u32 = t.name, t.gen, t.ty, t.u32
        choices = ["Display", "From", "PartialEq32", "Add", "Neg", "Default", "Drop", "Debug", "Iterator",
                   "Hash", "Ord", "Extend", "Index", "AsRef", "Deref", "IntoIter", "FromIter", "RefAdd",
                   "IntoU32"]
        c = r.choice(choices)
        key = ("std:" + c, nm)
        if key in self.impls:
            return None
        d = t.derives
        body = None
        if c == "Display":
            body = (f"impl{gen} {F}Display for {ty} {{\n"
                    f"    fn fmt(&self, f: &mut {F}Formatter<'_>) -> {F}Result {{\n"
                    f"        write!(f, \"{{}}\", {u32})\n    }}\n}}\n")
        elif c == "Debug" and "Debug" not in d:
            body = (f"impl{gen} {F}Debug for {ty} {{\n"
                    f"    fn fmt(&self, f: &mut {F}Formatter) -> {F}Result {{\n"
                    f"        let n: u32 = {u32};\n        f.debug_struct(\"{nm}\").field(\"n\", &n).finish()\n    }}\n}}\n")
        elif c == "From" and t.kind == "newtype":
            body = f"impl From<u32> for {nm} {{\n    fn from(v: u32) -> Self {{\n        Self(v)\n    }}\n}}\n"
        elif c == "From" and t.kind == "view":
            body = (f"impl<'a, T> From<&'a [T]> for {ty} {{\n    fn from(data: &'a [T]) -> Self {{\n"
                    f"        Self {{ data, pos: 0 }}\n    }}\n}}\n")
        elif c == "IntoU32" and t.kind == "newtype":
            body = f"impl From<{nm}> for u32 {{\n    fn from(s: {nm}) -> u32 {{\n        s.0\n    }}\n}}\n"
        elif c == "PartialEq32":
            body = (f"impl{gen} PartialEq<u32> for {ty} {{\n    fn eq(&self, other: &u32) -> bool {{\n"
                    f"        let n: u32 = {u32};\n        n == *other\n    }}\n}}\n")
        elif c == "Add" and t.kind == "newtype":
            add = r.choice([f"{O}Add", "std::ops::Add"])
            body = (f"impl {add} for {nm} {{\n    type Output = Self;\n"
                    f"    fn add(self, o: Self) -> Self::Output {{\n        Self(self.0.wrapping_add(o.0))\n    }}\n}}\n")
        elif c == "RefAdd" and t.kind == "newtype":
            body = (f"impl<'a> {O}Add<&'a {nm}> for &'a {nm} {{\n    type Output = {nm};\n"
                    f"    fn add(self, o: &'a {nm}) -> {nm} {{\n        {nm}(self.0 ^ o.0)\n    }}\n}}\n")
        elif c == "Neg" and t.kind in ("newtype", "enum"):
            body = (f"impl {O}Neg for {nm} {{\n    type Output = Self;\n"
                    f"    fn neg(self) -> Self {{\n        let v: u32 = {'self.0' if t.kind == 'newtype' else '0'};\n"
                    f"        {'Self(v.wrapping_neg())' if t.kind == 'newtype' else 'Self::B(v)'}\n    }}\n}}\n")
        elif c == "Default" and "Default" not in d:
            body = (f"impl{gen} {self.std('std::default::Default', 'Default')} for {ty} {{\n"
                    f"    fn default() -> Self {{\n        {t.ctor}\n    }}\n}}\n")
        elif c == "Drop" and t.drop_ok and "Copy" not in d:
            body = f"impl{t.params} Drop for {ty} {{\n    fn drop(&mut self) {{\n        let _n = {u32};\n    }}\n}}\n"
        elif c == "Iterator" and t.kind == "newtype":
            it = self.std("std::iter::Iterator", "Iterator")
            body = (f"impl {it} for {nm} {{\n    type Item = u32;\n"
                    f"    fn next(&mut self) -> Option<Self::Item> {{\n"
                    f"        if self.0 == 0 {{\n            None\n        }} else {{\n"
                    f"            self.0 -= 1;\n            Some(self.0)\n        }}\n    }}\n}}\n")
        elif c == "Iterator" and t.kind == "view":
            it = self.std("std::iter::Iterator", "Iterator")
            body = (f"impl<'a, T> {it} for {ty}{self.implied_where(t) or ' '}{{\n    type Item = &'a T;\n"
                    f"    fn next(&mut self) -> Option<Self::Item> {{\n        let r = self.data.get(self.pos);\n"
                    f"        self.pos += 1;\n        r\n    }}\n}}\n")
        elif c == "Hash" and "Hash" not in d:
            h = self.pick(["std::hash::Hash", "::std::hash::Hash", "core::hash::Hash"])
            body = (f"impl{gen} {h} for {ty} {{\n    fn hash<H: std::hash::Hasher>(&self, h: &mut H) {{\n"
                    f"        h.write_u32({u32});\n    }}\n}}\n")
        elif c == "Ord" and t.kind == "newtype" and not d:
            o = self.std("std::cmp::Ord", "Ord")
            body = (f"impl PartialEq for {nm} {{\n    fn eq(&self, other: &Self) -> bool {{\n        self.0 == other.0\n    }}\n}}\n"
                    f"impl Eq for {nm} {{}}\n"
                    f"impl PartialOrd for {nm} {{\n    fn partial_cmp(&self, other: &Self) -> Option<std::cmp::Ordering> {{\n"
                    f"        Some({o}::cmp(self, other))\n    }}\n}}\n"
                    f"impl {o} for {nm} {{\n    fn cmp(&self, other: &Self) -> std::cmp::Ordering {{\n"
                    f"        self.0.cmp(&other.0)\n    }}\n}}\n")
            self.impls.add(key)
            # Four impls: four items for the annotator and the reducer.
            merged, depth, cur = [], 0, ""
            for line in body.splitlines(True):
                cur += line
                depth += line.count("{") - line.count("}")
                if depth == 0:
                    merged.append(leaf(cur))
                    cur = ""
            return N("", merged)
        elif c == "Extend" and t.kind == "map":
            e = self.std("std::iter::Extend", "Extend")
            bound = r.choice(["", "\nwhere\n    K: Clone,\n    V: Clone,", "\nwhere\n    K: Clone + 'a,\n    V: Clone + 'a,"])
            gk = "<'a, K, V>" if bound else "<'a, K: Clone, V: Clone>"
            body = (f"impl{gk} {e}<(&'a K, &'a V)> for {ty}{bound}\n{{\n"
                    f"    fn extend<I: IntoIterator<Item = (&'a K, &'a V)>>(&mut self, iter: I) {{\n"
                    f"        for (k, v) in iter {{\n            self.keys.push(k.clone());\n"
                    f"            self.vals.push(v.clone());\n        }}\n    }}\n}}\n")
        elif c == "Extend" and t.kind == "vec":
            e = self.std("std::iter::Extend", "Extend")
            body = (f"impl<'a, T: Copy + 'a> {e}<&'a T> for {ty} {{\n"
                    f"    fn extend<I: IntoIterator<Item = &'a T>>(&mut self, iter: I) {{\n"
                    f"        self.items.extend(iter.into_iter().copied())\n    }}\n}}\n")
        elif c == "Index" and t.kind in ("view", "vec"):
            fld = "self.data" if t.kind == "view" else "self.items"
            body = (f"impl{gen} {O}Index<usize> for {ty} {{\n    type Output = T;\n"
                    f"    fn index(&self, i: usize) -> &Self::Output {{\n        &{fld}[i]\n    }}\n}}\n")
        elif c == "AsRef" and t.kind in ("view", "vec", "bytes"):
            fld, el = {"view": ("self.data", "T"), "vec": ("&self.items", "T"), "bytes": ("self.bytes", "u8")}[t.kind]
            body = (f"impl{gen} AsRef<[{el}]> for {ty} {{\n    fn as_ref(&self) -> &[{el}] {{\n        {fld}\n    }}\n}}\n")
        elif c == "Deref" and t.kind in ("view", "vec", "bytes"):
            fld, el = {"view": ("self.data", "T"), "vec": ("&self.items", "T"), "bytes": ("self.bytes", "u8")}[t.kind]
            body = (f"impl{gen} std::ops::Deref for {ty} {{\n    type Target = [{el}];\n"
                    f"    fn deref(&self) -> &Self::Target {{\n        {fld}\n    }}\n}}\n")
        elif c == "IntoIter" and t.kind == "vec":
            body = (f"impl<'a, T> IntoIterator for &'a {ty} {{\n    type Item = &'a T;\n"
                    f"    type IntoIter = std::slice::Iter<'a, T>;\n"
                    f"    fn into_iter(self) -> Self::IntoIter {{\n        self.items.iter()\n    }}\n}}\n")
        elif c == "FromIter" and t.kind == "vec":
            body = (f"impl<T> std::iter::FromIterator<T> for {ty} {{\n"
                    f"    fn from_iter<I: IntoIterator<Item = T>>(it: I) -> Self {{\n"
                    f"        Self {{ items: it.into_iter().collect() }}\n    }}\n}}\n")
        if body is None:
            return None
        self.impls.add(key)
        return self.split_impl(body)

    def split_impl(self, body):
        """An impl as a tree whose members the reducer can drop."""
        lines = body.splitlines(True)
        head_end = next(i for i, l in enumerate(lines) if l.rstrip().endswith("{"))
        head = "".join(lines[:head_end + 1])
        members, cur, depth = [], "", 0
        for l in lines[head_end + 1:-1]:
            cur += l
            depth += l.count("{") - l.count("}")
            if depth == 0 and (l.rstrip().endswith("}") or l.rstrip().endswith(";")):
                members.append(leaf(cur))
                cur = ""
        if cur:
            members.append(leaf(cur))
        return N(head, members, lines[-1])

    # -- traits
    def gen_trait(self):
        r = self.r
        flavor = r.choice(["shape", "shape", "assoc", "assoc", "generic", "lifetime", "iter"])
        shadow = None
        if flavor in ("shape", "assoc") and not self.shadowed and self.chance(0.15):
            shadow = r.choice(PRELUDE_NAMES)
        name = shadow or self.name(r.choice(["Shape", "Dfa", "Conv", "Area", "Visit", "Codec", "AsDyn"]))
        method = self.name(r.choice(["area", "start", "len_of", "score", "run"]))
        assoc = None
        const = None
        supers = ""
        kids = []
        gparams = ""
        has_same = False
        has_gat = False
        extras = []
        if flavor == "iter":
            supers = ": " + self.std("std::iter::Iterator", "Iterator")
            kids.append(leaf(f"    fn {method}(&mut self) -> Option<Self::Item>;\n"))
            if self.chance(0.5):
                kids.append(leaf(f"    fn all_{method}(self) -> Vec<Self::Item>\n    where\n        Self: Sized,\n"
                                 f"    {{\n        self.collect::<Vec<Self::Item>>()\n    }}\n"))
        elif flavor == "shape":
            if self.chance(0.3):
                others = [t for t in self.traits if t.flavor == "shape"]
                if others:
                    supers = ": " + self.pick(others).name
            kids.append(leaf(f"    fn {method}(&self) -> u32;\n"))
            if self.chance(0.5):
                kids.append(leaf(f"    fn twice_{method}(&self) -> u32 {{\n        self.{method}() * 2\n    }}\n"))
            if self.chance(0.3):
                kids.append(leaf(f"    fn boxed_{method}(self) -> Box<Self>\n    where\n        Self: Sized,\n    {{\n"
                                 f"        Box::new(self)\n    }}\n"))
        elif flavor in ("assoc", "generic"):
            assoc = (r.choice(ASSOC_NAMES), r.choice(["", ": Clone", f": {self.fmt}Debug", ": Default"]))
            if flavor == "generic":
                gparams = r.choice(["<X>", "<'a, X>", "<X: ?Sized>"])
            if self.chance(0.6):
                const = (r.choice(CONST_NAMES), r.choice(["", " = 1"]))
            if self.chance(0.3):
                supers = r.choice([": Sized", f": {self.fmt}Debug", ": Clone"])
            a = assoc[0]
            kids.append(leaf(f"    type {a}{assoc[1]};\n"))
            if const:
                kids.append(leaf(f"    const {const[0]}: usize{const[1]};\n"))
            if flavor == "assoc":
                kids.append(leaf(f"    fn {method}(&self) -> Self::{a};\n"))
                if const and self.chance(0.6):
                    kids.append(leaf(f"    fn count_{method}(&self) -> usize {{\n        Self::{const[0]} + 1\n    }}\n"))
                if self.chance(0.4):
                    kids.append(leaf(f"    fn same_{method}(&self, other: &Self) -> bool;\n"))
                    has_same = True
                if self.chance(0.2):
                    has_gat = True
                    kids.append(leaf("    type Gat<'x>: Iterator<Item = &'x u32>\n    where\n        Self: 'x;\n"))
                    kids.append(leaf(f"    fn gat_{method}(&self) -> Self::Gat<'_>;\n"))
                for decl, body in r.sample(self.trait_extras(a), k=r.randint(0, 2)):
                    kids.append(leaf(f"    {decl};\n"))
                    extras.append((decl, body))
            else:
                xt = "&X" if "?Sized" in gparams else "X"
                kids.append(leaf(f"    fn {method}(&self, x: {xt}) -> Self::{a};\n"))
        else:  # a trait with a lifetime, implemented for dyn types
            gparams = "<'a>"
            kids.append(leaf(f"    fn {method}(&self) -> u32;\n"))
        tr = TraitDef(name, flavor, method, assoc, const, gparams, supers)
        tr.has_same = has_same
        tr.extras = extras
        tr.gat = has_gat
        self.traits.append(tr)
        if shadow:
            self.shadowed.add(shadow)
        return N(f"pub trait {name}{gparams}{supers} {{\n", kids, "}\n"), tr

    def trait_extras(self, a):
        """Trait methods and the bodies of their impls: `impl Trait` in
        arguments and results, `Self` in bounds."""
        return [
            (f"fn items(&self) -> impl Iterator<Item = u32>", "(0..2u32).map(|i| i + 1)"),
            (f"fn take(&self, x: impl Into<u32>) -> u32", "x.into()"),
            (f"fn each(&self) -> impl Iterator<Item = Self::{a}> + '_", "std::iter::once(VAL)"),
            (f"fn collect_all<I: IntoIterator<Item = Box<Self>>>(it: I) -> usize",
             "it.into_iter().count()"),
            (f"fn pick<'p>(&'p self, other: &'p Self) -> &'p Self", "let _ = other;\n        self"),
            (f"fn make(v: Self::{a}) -> Option<Self::{a}>", "Some(v)"),
            (f"fn many(&self) -> Vec<Self::{a}>", f"Vec::<Self::{a}>::new()"),
            (f"fn into_of<U>(&self, u: U) -> usize\n    where\n        U: Into<Option<Self::{a}>>",
             "u.into().map_or(0, |_| 1)"),
        ]

    def targets(self, tr):
        """Self types an impl of tr may have: (key, impl generics, type,
        u32 expression, sized)."""
        out = []
        for t in self.types:
            out.append((t.name, t.gen, t.ty, t.u32, True))
        out += [("u32", "", "u32", "*self", True), ("str", "", "str", "self.len() as u32", False),
                ("slice", "<T>", "[T]", "self.len() as u32", False),
                ("bool", "", "bool", "*self as u32", True)]
        return out

    def trait_impls(self, tr):
        items = []
        if (tr.name, "*") in self.impls:  # a blanket impl covers every type
            return items
        if tr.flavor == "iter":
            for t in self.types:
                if ("std:Iterator", t.name) in self.impls and (tr.name, t.name) not in self.impls:
                    self.impls.add((tr.name, t.name))
                    g = t.gen
                    items.append(N(f"impl{g} {tr.name} for {t.ty} {{\n",
                                   [leaf(f"    fn {tr.method}(&mut self) -> Option<Self::Item> {{\n"
                                         f"        let v: Option<Self::Item> = self.next();\n        v\n    }}\n")], "}\n"))
            return items
        pool = self.targets(tr)
        for key, gen, ty, u32, sized in self.r.sample(pool, k=min(len(pool), self.r.randint(1, 3))):
            if (tr.name, key) in self.impls:
                continue
            if tr.supers and not self.supers_ok(tr, key, sized):
                continue
            it = self.one_trait_impl(tr, gen, ty, u32, sized)
            if it:
                self.impls.add((tr.name, key))
                items.append(it)
        # Forwarding impls for references and boxes, and impls for dyn types.
        if tr.flavor in ("shape", "assoc") and not tr.supers and self.chance(0.6):
            for form in self.r.sample(["ref", "box", "tuple"], k=self.r.randint(1, 2)):
                if (tr.name, form) not in self.impls:
                    self.impls.add((tr.name, form))
                    items.append(self.forward_impl(tr, form))
        if tr.flavor == "shape" and self.chance(0.15):
            others = [t for t in self.traits if t.flavor == "shape" and t is not tr and not t.supers]
            if others:
                o = self.pick(others)
                if ("blanket", o.name) not in self.impls and not any(k[0] == o.name for k in self.impls):
                    self.impls.add(("blanket", o.name))
                    self.impls.add((o.name, "*"))
                    items.append(N(f"impl<T: {tr.name} + ?Sized> {o.name} for T {{\n",
                                   [leaf(f"    fn {o.method}(&self) -> u32 {{\n        self.{tr.method}() + 1\n    }}\n")], "}\n"))
        if tr.flavor == "shape" and not tr.supers and self.chance(0.4):
            form = self.pick(["vec", "array", "mutref"])
            if (tr.name, form) not in self.impls:
                self.impls.add((tr.name, form))
                m = tr.method
                head = {"vec": f"impl<T> {tr.name} for Vec<T>\nwhere\n    T: {tr.name},\n{{\n",
                        "array": f"impl<T: {tr.name}, const K: usize> {tr.name} for [T; K] {{\n",
                        "mutref": f"impl<'a, T: ?Sized + {tr.name}> {tr.name} for &'a mut T {{\n"}[form]
                body = "(**self)." + m + "()" if form == "mutref" else f"self.iter().map(|t| t.{m}()).sum::<u32>()"
                items.append(N(head, [leaf(f"    fn {m}(&self) -> u32 {{\n        {body}\n    }}\n")], "}\n"))
        if tr.flavor in ("shape", "lifetime"):
            dyns = [t for t in self.traits if t.flavor == "shape" and t is not tr and not t.generic]
            if dyns and self.chance(0.7):
                d = self.pick(dyns)
                items.append(self.dyn_impl(tr, d))
        return items

    def supers_ok(self, tr, key, sized):
        s = tr.supers
        if s == ": Sized":
            return sized
        if "Debug" in s or "Clone" in s:
            t = next((t for t in self.types if t.name == key), None)
            want = "Debug" if "Debug" in s else "Clone"
            return key in ("u32", "bool") or (t is not None and want in t.derives)
        other = s[2:]
        return (other, key) in self.impls

    def one_trait_impl(self, tr, gen, ty, u32, sized):
        r = self.r
        m = tr.method
        if tr.flavor == "shape":
            if ty == "u32" and self.chance(0.5):
                u32 = "let k = 2u8 as Self;\n        *self + k - k"
            kids = [leaf(f"    fn {m}(&self) -> u32 {{\n        {u32}\n    }}\n")]
            return N(f"impl{gen} {tr.name} for {ty} {{\n", kids, "}\n")
        if tr.flavor == "lifetime":
            g = "<'a>" if not gen else gen if "'a" in gen else "<'a, " + gen[1:]
            kids = [leaf(f"    fn {m}(&self) -> u32 {{\n        {u32}\n    }}\n")]
            return N(f"impl{g} {tr.name}<'a> for {ty} {{\n", kids, "}\n")
        a, bound = tr.assoc
        conc, val = r.choice([c for c in CONCRETE if not (bound == ": Default" and c[0] == "&'static str")])
        kids = [leaf(f"    type {a} = {conc};\n")]
        if tr.const and (not tr.const[1] or self.chance(0.5)):
            kids.append(leaf(f"    const {tr.const[0]}: usize = {r.randint(0, 9)};\n"))
        ret = r.choice([f"Self::{a}", conc, f"<Self as {tr.name}>::{a}"]) \
            if tr.flavor == "assoc" else r.choice([f"Self::{a}", conc])
        if tr.flavor == "assoc":
            body = r.choice([f"let v: Self::{a} = {val};\n        v", val,
                             f"let _n = {u32};\n        {val}"])
            kids.append(leaf(f"    fn {m}(&self) -> {ret} {{\n        {body}\n    }}\n"))
            for decl, b in tr.extras:
                kids.append(leaf(f"    {decl} {{\n        {b.replace('VAL', val)}\n    }}\n"))
            if tr.gat:
                kids.append(leaf("    type Gat<'x> = std::slice::Iter<'x, u32>\n    where\n        Self: 'x;\n"))
                kids.append(leaf(f"    fn gat_{m}(&self) -> Self::Gat<'_> {{\n        let s: &[u32] = &[];\n        s.iter()\n    }}\n"))
            if tr.has_same:
                kids.append(leaf(f"    fn same_{m}(&self, other: &Self) -> bool {{\n"
                             f"        let a: u32 = {u32};\n        let b: u32 = {u32.replace('self', 'other')};\n"
                             f"        a == b\n    }}\n"))
            head = f"impl{gen} {tr.name} for {ty} {{\n"
        else:
            targ, tgen = self.generic_arg(tr, gen)
            xt = f"&{targ}" if "?Sized" in tr.generic else targ
            kids.append(leaf(f"    fn {m}(&self, x: {xt}) -> {ret} {{\n        let _ = x;\n        {val}\n    }}\n"))
            head = f"impl{tgen} {tr.name}<{'' if 'a' not in tr.generic else chr(39) + 'a, '}{targ}> for {ty} {{\n"
        node = N(head, kids, "}\n")
        return node

    def generic_arg(self, tr, gen):
        """A trait argument for a generic trait, with the impl generics it
        needs: a nested reference, a Cow over a parameter, a slice..."""
        r = self.r
        has_a = "'a" in tr.generic
        inner = gen[1:-1] if gen else ""
        extra_params = [p.strip() for p in inner.split(",") if p.strip()] if inner else []
        opts = [("u32", []), ("(&'a K, &'a V)", ["'a", "K", "V"]),
                ("std::borrow::Cow<'a, F>", ["'a", "F: Clone"]), ("&'a [Z]", ["'a", "Z"]),
                ("Option<&'a Z>", ["'a", "Z"]), ("Box<dyn Fn(&Z) -> u32 + 'a>", ["'a", "Z"]),
                ("(Z, [u8; 2])", ["Z"])]
        if "?Sized" in tr.generic:
            opts.append(("str", []))
        targ, params = r.choice(opts)
        ps = []
        for p in params + extra_params:
            base = p.split(":")[0].strip()
            if not any(q.split(":")[0].strip() == base for q in ps):
                ps.append(p)
        if has_a and not any(q.startswith("'a") for q in ps):
            ps.append("'a")
        ps.sort(key=lambda p: 0 if p.startswith("'") else 1)
        return targ, ("<" + ", ".join(ps) + ">") if ps else ""

    def forward_impl(self, tr, form):
        m = tr.method
        if form == "ref":
            gen, ty, deref = "<'a, T: ?Sized + " + tr.name + ">", "&'a T", "(**self)"
        elif form == "box":
            gen, ty, deref = "<T: ?Sized + " + tr.name + ">", "Box<T>", "(**self)"
        else:
            gen, ty, deref = f"<A: {tr.name}, B>", "(A, B)", "self.0"
        kids = []
        if tr.flavor == "shape":
            kids.append(leaf(f"    fn {m}(&self) -> u32 {{\n        {deref}.{m}()\n    }}\n"))
        else:
            a = tr.assoc[0]
            src = "T" if form != "tuple" else "A"
            kids.append(leaf(f"    type {a} = {src}::{a};\n"))
            if tr.const:
                kids.append(leaf(f"    const {tr.const[0]}: usize = {src}::{tr.const[0]};\n"))
            kids.append(leaf(f"    fn {m}(&self) -> Self::{a} {{\n        {deref}.{m}()\n    }}\n"))
            other = "*other" if form != "tuple" else "&other.0"
            if form == "box":
                other = "&**other"
            if tr.has_same:
                kids.append(leaf(f"    fn same_{m}(&self, other: &Self) -> bool {{\n        {deref}.same_{m}({other})\n    }}\n"))
            fwd = {"items": f"{deref}.items()", "take": f"{deref}.take(x)", "each": f"{deref}.each()",
                   "many": f"{deref}.many()", "into_of": f"{deref}.into_of(u)",
                   "collect_all": "it.into_iter().count()", "pick": "let _ = other;\n        self",
                   "make": f"{src}::make(v)"}
            for decl, _ in tr.extras:
                name = re.match(r"fn (\w+)", decl).group(1)
                kids.append(leaf(f"    {decl} {{\n        {fwd[name]}\n    }}\n"))
            if tr.gat:
                kids.append(leaf(f"    type Gat<'x> = {src}::Gat<'x>\n    where\n        Self: 'x;\n"))
                kids.append(leaf(f"    fn gat_{m}(&self) -> Self::Gat<'_> {{\n        {deref}.gat_{m}()\n    }}\n"))
        return N(f"impl{gen} {tr.name} for {ty} {{\n", kids, "}\n")

    def dyn_impl(self, tr, d):
        r = self.r
        F = self.fmt
        bounds = r.choice(["", " + '_", " + Send", " + Send + '_", " + Send + Sync + 'static", " + 'a", " + Send + 'a"])
        uses_a = "'a" in bounds
        if tr.flavor == "lifetime":
            if not uses_a:
                bounds = r.choice([" + 'a", " + Send + 'a"])
            m = tr.method
            return N(f"impl<'a> {tr.name}<'a> for dyn {d.name}{bounds} {{\n",
                     [leaf(f"    fn {m}(&self) -> u32 {{\n        self.{d.method}()\n    }}\n")], "}\n")
        which = r.choice(["trait", "inherent", "debug"])
        gen = "<'a>" if uses_a else ""
        if which == "trait" and (tr.name, "dyn" + d.name) not in self.impls:
            self.impls.add((tr.name, "dyn" + d.name))
            return N(f"impl{gen} {tr.name} for dyn {d.name}{bounds} {{\n",
                     [leaf(f"    fn {tr.method}(&self) -> u32 {{\n        self.{d.method}()\n    }}\n")], "}\n")
        if which == "debug" and ("Debug", "dyn" + d.name) not in self.impls:
            self.impls.add(("Debug", "dyn" + d.name))
            return N(f"impl{gen} {F}Debug for dyn {d.name}{bounds} {{\n",
                     [leaf(f"    fn fmt(&self, f: &mut {F}Formatter<'_>) -> {F}Result {{\n"
                           f"        write!(f, \"{{}}\", self.{d.method}())\n    }}\n")], "}\n")
        m = self.name("dyn_m")
        kids = [leaf(f"    pub fn {m}(&self) -> u32 {{\n        self.{d.method}() + 1\n    }}\n"),
                leaf(f"    pub fn eq_{m}(a: &Self, b: &Self) -> bool {{\n        a.{d.method}() == b.{d.method}()\n    }}\n")]
        if self.chance(0.5):
            kids.append(leaf(f"    pub fn as_dyn_{m}(&self) -> &Self {{\n        self\n    }}\n"))
        return N(f"impl{gen} dyn {d.name}{bounds} {{\n", kids, "}\n")

    # -- free functions
    def gen_fn(self):
        r = self.r
        F = self.fmt
        nm = self.name("f")
        shapes = [t for t in self.traits if t.flavor == "shape"]
        pool = [
            f"pub fn {nm}(x: impl Into<u32>) -> impl {F}Display {{\n    x.into()\n}}\n",
            f"pub fn {nm}(xs: &[u32]) -> u32 {{\n    xs.iter().sum()\n}}\n",
            f"pub fn {nm}(t: (u32, &str)) -> (usize, u32) {{\n    (t.1.len(), t.0)\n}}\n",
            f"pub fn {nm}<'a>(a: &'a str, b: &'a str) -> &'a str {{\n    if a.len() > b.len() {{ a }} else {{ b }}\n}}\n",
            f"pub fn {nm}<T, U>(t: T, u: U) -> (U, T)\nwhere\n    T: Clone,\n    U: {F}Debug,\n{{\n    (u, t)\n}}\n",
            f"pub fn {nm}(n: u32) -> impl Iterator<Item = u32> {{\n    (0..n).filter(|x| x % 2 == 0)\n}}\n",
            f"pub fn {nm}<F>(f: F) -> u32\nwhere\n    F: Fn(u32) -> u32,\n{{\n    f(1)\n}}\n",
            f"pub fn {nm}(s: &str) -> impl Iterator<Item = &str> + '_ {{\n    s.split(',')\n}}\n",
            f"pub fn {nm}<const K: usize>(a: [u8; K]) -> usize {{\n    a.len() + K\n}}\n",
            f"pub fn {nm}(mut x: u32, _: u64) -> u32 {{\n    x += 1;\n    x\n}}\n",
            f"pub unsafe fn {nm}(p: *const u32) -> u32 {{\n    unsafe {{ *p }}\n}}\n",
            f"pub fn {nm}(a: [i32; 8]) -> [i32; 8] {{\n"
            "    #[cfg(target_arch = \"x86_64\")]\n    unsafe {\n        use std::arch::x86_64::*;\n"
            "        let v = _mm256_loadu_si256(a.as_ptr() as *const __m256i);\n"
            "        let mut out = [0i32; 8];\n"
            "        _mm256_storeu_si256(out.as_mut_ptr() as *mut __m256i, _mm256_add_epi32(v, v));\n"
            "        return out;\n    }\n    #[allow(unreachable_code)]\n    a\n}\n",
            f"pub fn {nm}(v: &mut Vec<u8>) -> &mut Vec<u8> {{\n    v.push(1);\n    v\n}}\n",
            f"fn {nm}() -> u32 {{\n    4\n}}\n",
        ]
        if self.chance(0.04):
            pool = [f"pub const fn {nm}() -> u32 {{\n    3\n}}\n",
                    f"pub fn {nm}((a, b): (u32, u32)) -> u32 {{\n    a + b\n}}\n",
                    f"pub extern \"C\" fn {nm}() -> u32 {{\n    3\n}}\n"]
        for s in shapes:
            pool += [
                f"pub fn {nm}<T: {s.name} + ?Sized>(s: &T) -> u32 {{\n    s.{s.method}()\n}}\n",
                f"pub fn {nm}(s: &(dyn {s.name} + '_)) -> u32 {{\n    s.{s.method}()\n}}\n",
                f"pub fn {nm}(v: Vec<Box<dyn {s.name}>>) -> u32 {{\n    v.iter().map(|s| s.{s.method}()).sum()\n}}\n",
                f"pub fn {nm}(s: impl {s.name}) -> impl {s.name} {{\n    s\n}}\n",
            ]
        for t in self.types:
            if t.kind == "newtype":
                pool.append(f"pub fn {nm}(v: u32) -> {t.name} {{\n    {t.name}(v)\n}}\n")
            if t.kind == "view":
                pool.append(f"pub fn {nm}<'a, T>(d: &'a [T]) -> {t.name}<'a, T> {{\n    {t.name} {{ data: d, pos: 0 }}\n}}\n")
        f = r.choice(pool)
        return leaf(self.attrs("") + f)

    # -- the crate
    def crate(self):
        r = self.r
        self.fmt = r.choice(["fmt::", "fmt::", "std::fmt::", ""])
        self.ops = r.choice(["ops::", "std::ops::", ""])
        header = []
        self.macro = None
        if self.chance(0.2):
            self.macro = self.name("getter_")
            macro_item = (N(f"#[allow(unused_macros)]\nmacro_rules! {self.macro} {{\n    ($n:ident) => {{\n"
                            f"        pub fn $n(&self) -> u32 {{\n            1\n        }}\n    }};\n}}\n", keep=True))
        if self.chance(0.3):
            header.append(leaf("#![deny(unsafe_op_in_unsafe_fn)]\n"))
        if self.chance(0.3):
            header.append(leaf("#![warn(unused_qualifications)]\n" if self.chance(0.3) else "#![deny(warnings)]\n"))
        if self.macro:
            header.append(macro_item)

        def uses():
            u = []
            if self.fmt == "fmt::":
                u.append("use std::fmt;\n")
            elif self.fmt == "":
                u.append("use std::fmt::*;\n" if self.chance(0.5) else
                         "use std::fmt::{Debug, Display, Formatter, Result};\n")
            if self.ops == "ops::":
                u.append("use std::ops;\n")
            elif self.ops == "":
                u.append("use std::ops::*;\n" if self.chance(0.5) else "use std::ops::{Add, Index, Neg};\n")
            return [N("#[allow(unused_imports)]\n" + x, keep=True) for x in u]

        # Items go to the crate root or to modules that glob-import the root.
        mods = [("", [], None)]
        for _ in range(r.randint(0, 3)):
            parent = 0 if len(mods) == 1 or self.chance(0.7) else r.randrange(1, len(mods))
            mods.append((self.name(r.choice(["m", "marker", "util", "imp"])), [], parent))
        count = r.randint(3, 8)
        for _ in range(count):
            roll = r.random()
            target = self.pick(mods)[1]
            if roll < 0.45:
                target.extend(self.gen_type())
            elif roll < 0.75:
                node, tr = self.gen_trait()
                target.append(node)
                for it in self.trait_impls(tr):
                    self.pick(mods)[1].append(it)
            else:
                target.append(self.gen_fn())
        # Late impls of the crate's traits for types defined after them.
        for tr in self.traits:
            if self.chance(0.5):
                for it in self.trait_impls(tr):
                    self.pick(mods)[1].append(it)
        for _ in range(r.randint(0, 2)):
            self.pick(mods)[1].append(self.gen_fn())
        nodes = [N("", header + uses() + mods[0][1])]
        for name, items, parent in mods[1:]:
            glob = "use super::*;\n" if self.chance(0.8) else "use crate::*;\n"
            body = [N("#[allow(unused_imports)]\n" + glob, keep=True)] + uses() + items
            nodes.append(N(f"pub mod {name} {{\n", body, "}\n"))
        # Children after their parents' items, each re-exported by a glob.
        for i in range(len(mods) - 1, 0, -1):
            name, _, parent = mods[i]
            nodes[parent].kids.append(nodes[i])
            nodes[parent].kids.append(N(f"pub use self::{name}::*;\n" if self.chance(0.5) else
                                        f"pub use {name}::*;\n" if parent == 0 else
                                        f"pub use self::{name}::*;\n", keep=True))
        return nodes[0]


def generate(seed, index):
    g = Gen(seed, index)
    root = g.crate()
    avx2 = g.r.random() < 0.5
    return g.edition, avx2, root


# ---------------------------------------------------------------- compiling
class Compiler:
    def __init__(self, lib, deps, rustc="rustc", tmp=None):
        self.lib, self.deps, self.rustc = lib, deps, rustc
        self.tmp = tempfile.mkdtemp(prefix="gen_crates.", dir=tmp)

    def compile(self, src, edition, avx2, tag):
        path = os.path.join(self.tmp, f"{tag}.rs")
        with open(path, "w") as f:
            f.write(src)
        cmd = [self.rustc, "--edition", edition, "--crate-type", "lib", "--crate-name", "g",
               "--emit=metadata", "-o", os.path.join(self.tmp, f"{tag}.rmeta"),
               "--error-format=json", "--extern", "tfwrap=" + self.lib, "-L", self.deps, path]
        if avx2:
            cmd[1:1] = ["-C", "target-feature=+avx2"]
        p = subprocess.run(cmd, capture_output=True, text=True)
        diags = []
        for line in p.stderr.splitlines():
            try:
                d = json.loads(line)
            except ValueError:
                continue
            if d.get("$message_type", "diagnostic") != "diagnostic":
                continue
            diags.append(d)
        return p.returncode, diags


def norm(msg):
    return re.sub(r"`[^`]*`", "`_`", msg.split("\n")[0]).strip()


def diag_key(d):
    code = (d.get("code") or {}).get("code") or ""
    return f"{d['level']}: {code + ': ' if code else ''}{norm(d['message'])}"


def real(diags, level):
    return [d for d in diags if d["level"] == level and not d["message"].startswith("aborting due to")
            and not re.match(r"\d+ warnings? emitted", d["message"]) and
            not d["message"].startswith("Some errors have detailed") and
            not d["message"].startswith("For more information about")]


def primary(d):
    for s in d.get("spans", []):
        if s.get("is_primary"):
            # The macro's error spans point into the annotated item.
            while s.get("expansion") and s["expansion"].get("span"):
                s = s["expansion"]["span"]
            return s["line_start"], s["column_start"]
    return None


MODES = ("items", "members", "modules")


def mode_of(seed, index):
    """Where the attribute goes in crate (seed, index): on every module-level
    fn and impl (items), on free fns and on each fn inside impl blocks
    (members), or on each inline module and on the root's fns and impls
    (modules). The crate itself does not depend on it."""
    x = random.Random(f"mode:{seed}:{index}").random()
    return "items" if x < 0.7 else "members" if x < 0.85 else "modules"


def annotate_src(src, mode="items"):
    toks = ann.lex(src)
    match = ann.match_groups(toks)
    offsets = []

    def members(item):
        close = item.end - 1
        if toks[close].text != "}":
            return
        opener = next(k for k, v in match.items() if v == close)
        for m in ann.scan_items(toks, match, opener + 1, close):
            if m.kind == "fn":
                offsets.append(toks[m.start].start)

    def visit(item, _):
        if mode == "items" and item.kind in ("fn", "impl"):
            offsets.append(toks[item.start].start)
        elif mode == "members" and item.kind == "fn":
            offsets.append(toks[item.start].start)
        elif mode == "members" and item.kind == "impl":
            members(item)

    if mode == "modules":
        for item in ann.scan_items(toks, match, 0, len(toks)):
            if item.kind in ("fn", "impl") or (item.kind == "mod" and item.body is not None):
                offsets.append(toks[item.start].start)
    else:
        ann.walk(toks, match, 0, len(toks), visit)
    for off in sorted(offsets, reverse=True):
        line_start = src.rfind("\n", 0, off) + 1
        indent = src[line_start:off]
        if indent.strip() == "":
            src = src[:line_start] + indent + ATTR + "\n" + src[line_start:]
        else:
            src = src[:off] + ATTR + " " + src[off:]
    return src, len(offsets)


def unannotate_src(src, points):
    return ann.blank_attrs(src, ATTR, points)


def check(comp, src, edition, avx2, tag, mode="items"):
    """Returns (status, class, refused, detail): status is 'plain-fail',
    'clean' or 'finding'."""
    rc, plain = comp.compile(src, edition, avx2, tag + "p")
    if rc != 0:
        return "plain-fail", norm_first(plain), 0, plain
    asrc, _ = annotate_src(src, mode)
    refused = 0
    for _ in range(6):
        rc, diags = comp.compile(asrc, edition, avx2, tag + "a")
        errs = real(diags, "error")
        refusals = [d for d in errs if d["message"].startswith(REFUSAL)]
        others = [d for d in errs if not d["message"].startswith(REFUSAL)]
        # Refused items first: what they leave out (an item a glob import
        # re-exported, say) may cause the other diagnostics.
        if refusals:
            asrc, n = unannotate_src(asrc, [p for p in map(primary, refusals) if p])
            if n == 0:
                return "finding", "error: a refusal outside any attribute", refused, diags
            refused += n
            continue
        if others or rc != 0:
            first = others[0] if others else None
            cls = diag_key(first) if first else "error: rustc failed without a diagnostic"
            return "finding", cls, refused, diags
        added = Counter(diag_key(d) for d in real(diags, "warning")) - \
            Counter(diag_key(d) for d in real(plain, "warning"))
        if added:
            return "finding", sorted(added)[0], refused, diags
        return "clean", "", refused, diags
    return "finding", "error: refusals did not settle", refused, []


def error_classes(diags):
    return {diag_key(d) for d in real(diags, "error") if not d["message"].startswith(REFUSAL)}


def first_line(diags, cls):
    """rustc's own first line of the diagnostic of class cls."""
    for d in diags:
        if d.get("level") in ("error", "warning") and diag_key(d) == cls:
            return (d.get("rendered") or d["message"]).split("\n")[0]
    return cls


def build_line(edition, avx2, mode):
    return f"// gen_crates: edition {edition}{', avx2' if avx2 else ''}{', ' + mode if mode != 'items' else ''}"


def write_case(path, headline, edition, avx2, src, fmt=False, mode="items"):
    if fmt:
        p = subprocess.run(["rustfmt", "--edition", edition, "--emit", "stdout", "--quiet"],
                           input=src, capture_output=True, text=True)
        if p.returncode == 0 and p.stdout.strip():
            src = p.stdout
    with open(path, "w") as f:
        f.write(f"// {headline}\n{build_line(edition, avx2, mode)}\n{src}")


def norm_first(diags):
    errs = real(diags, "error")
    return diag_key(errs[0]) if errs else "?"


# ---------------------------------------------------------------- reducer
def reduce_tree(root, still_fails):
    """Drops children of the tree (depth first, then again until nothing
    more goes) while still_fails(rendered source) holds."""
    changed = True
    while changed:
        changed = False
        stack = [root]
        while stack:
            node = stack.pop()
            i = 0
            while i < len(node.kids):
                kid = node.kids[i]
                if kid.keep:
                    i += 1
                    continue
                del node.kids[i]
                if still_fails(render(root)):
                    changed = True
                else:
                    node.kids.insert(i, kid)
                    i += 1
            stack.extend(node.kids)
    return root


def tree_of_source(src):
    """A tree for a crate read from a file: its items, the members of its
    impls, traits and modules (by annotate.py's scanner)."""
    toks = ann.lex(src)
    match = ann.match_groups(toks)

    def build(lo, hi, text_lo, text_hi):
        items = ann.scan_items(toks, match, lo, hi)
        kids, pos = [], text_lo
        for it in items:
            a, b = toks[it.start].start, toks[it.end - 1].end
            # Trailing line break stays with the item.
            while b < text_hi and src[b] in " \t":
                b += 1
            if b < text_hi and src[b] == "\n":
                b += 1
            if a > pos:
                kids.append(N(src[pos:a], keep=True))
            body = it.body
            if body is None and it.kind in ("impl", "other"):
                # impl and trait blocks: the last brace group holds members.
                j = it.end - 1
                if toks[j].text == "}" and toks[j].kind == "close":
                    opener = next(k for k, v in match.items() if v == j)
                    if toks[opener].text == "{" and opener > it.start:
                        body = opener
            if body is not None:
                o, c = toks[body].end, toks[match[body]].start
                inner = build(body + 1, match[body], o, c)
                kids.append(N(src[a:o], inner.kids, src[c:b]))
            else:
                kids.append(N(src[a:b]))
            pos = b
        if pos < text_hi:
            kids.append(N(src[pos:text_hi], keep=True))
        return N("", kids)

    return build(0, len(toks), 0, len(src))


def reduce_case(comp, src, edition, avx2, cls, tag="r", mode="items"):
    root = tree_of_source(src)
    counter = [0]

    def still(s):
        counter[0] += 1
        try:
            st, c, _, diags = check(comp, s, edition, avx2, f"{tag}{counter[0] % 2}", mode)
        except (SyntaxError, IndexError, StopIteration):
            return False
        return st == "finding" and (c == cls or cls in error_classes(diags))

    if not still(src):
        return None
    reduce_tree(root, still)
    out = render(root)
    lines = out.split("\n")
    i = 0
    while i < len(lines):
        if re.match(r"\s*#!?\[(derive|deny|warn|allow)\(", lines[i]):
            trial = lines[:i] + lines[i + 1:]
            if still("\n".join(trial)):
                lines = trial
                continue
        i += 1
    out = "\n".join(lines)
    _, _, _, diags = check(comp, out, edition, avx2, tag + "f", mode)
    return out, first_line(diags, cls)


# ---------------------------------------------------------------- driver
WORKER = {}
SCRATCH = None


def init_worker(lib, deps, tmp):
    WORKER["comp"] = Compiler(lib, deps, tmp=tmp)


def run_one(args):
    seed, index = args
    edition, avx2, root = generate(seed, index)
    src = render(root)
    mode = mode_of(seed, index)
    st, cls, refused, diags = check(WORKER["comp"], src, edition, avx2, f"c{index}", mode)
    rendered = head = ""
    if st == "finding":
        rendered = "".join(d.get("rendered") or "" for d in diags)
        head = first_line(diags, cls)
    every = sorted(error_classes(diags)) if st == "finding" else []
    attrs = annotate_src(src, mode)[1] if st != "plain-fail" else 0
    return index, edition, avx2, st, cls, refused, (src, head) if st == "finding" else None, rendered, every, attrs


def reduce_one(args):
    seed, index, cls = args
    edition, avx2, root = generate(seed, index)
    mode = mode_of(seed, index)
    return index, edition, (avx2, mode), reduce_case(WORKER["comp"], render(root), edition, avx2, cls, mode=mode)


def load_known(path):
    if not path:
        return set()
    with open(path) as f:
        return {l.strip() for l in f if l.strip() and not l.lstrip().startswith("#")}


def cmd_run(a):
    out = a.out
    os.makedirs(os.path.join(out, "fail"), exist_ok=True)
    known = load_known(a.allow_known)
    counts = Counter()
    classes = {}
    plain_classes = Counter()
    plain_first = {}
    anywhere = {}
    refused_items = 0
    jobs = [(a.seed, i) for i in range(a.count)]
    with ProcessPoolExecutor(max_workers=a.jobs, initializer=init_worker, initargs=(a.lib, a.deps, SCRATCH)) as ex:
        for index, edition, avx2, st, cls, refused, src, rendered, every, attrs in ex.map(run_one, jobs, chunksize=4):
            counts["attrs"] += attrs
            if st != "plain-fail":
                counts["mode:" + mode_of(a.seed, index)] += 1
                if st == "finding":
                    counts["fail:" + mode_of(a.seed, index)] += 1
            for c in every:
                anywhere.setdefault(c, []).append((index, edition, avx2))
            counts["generated"] += 1
            counts[st] += 1
            refused_items += refused
            if st == "plain-fail":
                plain_classes[cls] += 1
                plain_first.setdefault(cls, index)
            if st == "finding":
                classes.setdefault(cls, []).append((index, edition, avx2))
                if len(classes[cls]) <= 3:
                    base = os.path.join(out, "fail", f"s{a.seed}-{index}")
                    write_case(base + ".rs", src[1], edition, avx2, src[0], mode=mode_of(a.seed, index))
                    with open(base + ".stderr", "w") as f:
                        f.write(rendered)
    compiled = counts["generated"] - counts["plain-fail"]
    lines = [f"gen_crates: seed {a.seed}, {counts['generated']} crates generated, {compiled} compiled plain, "
             f"{counts['clean']} clean annotated, {counts['finding']} failed annotated; "
             f"{counts['attrs']} attributes put, {refused_items} refused and taken off"]
    lines.append("  by where the attribute goes (compiled plain / failed annotated): " +
                 ", ".join(f"{m} {counts['mode:' + m]}/{counts['fail:' + m]}" for m in MODES))
    unknown = 0
    if compiled and not counts["attrs"]:
        lines.append("gen_crates: no attribute was put on any item: the annotator is broken")
        unknown += 1
    for cls, cases in sorted(classes.items(), key=lambda kv: -len(kv[1])):
        mark = " (known)" if cls in known else ""
        if not mark:
            unknown += len(cases)
        ex = ", ".join(f"s{a.seed}-{i}" for i, _, _ in cases[:3])
        lines.append(f"  {len(cases):6d}  {cls}{mark}   [{ex}]")
    hidden = {c: v for c, v in anywhere.items() if c not in classes}
    if hidden:
        lines.append("classes only seen behind another one in the same crate:")
        for cls, cases in sorted(hidden.items(), key=lambda kv: -len(kv[1])):
            mark = " (known)" if cls in known else ""
            if not mark:
                unknown += len(cases)
            ex = ", ".join(f"s{a.seed}-{i}" for i, _, _ in cases[:3])
            lines.append(f"  {len(cases):6d}  {cls}{mark}   [{ex}]")
        classes_to_reduce = dict(classes, **hidden)
    else:
        classes_to_reduce = classes
    for k in sorted(known - set(classes) - set(anywhere)):
        lines.append(f"  known class not seen in this run (drop it from the list once fixed): {k}")
    if a.verbose and plain_classes:
        lines.append("plain failures (generator's own misses, not findings):")
        for cls, n in plain_classes.most_common(15):
            lines.append(f"  {n:6d}  {cls}   [s{a.seed}-{plain_first[cls]}]")
    summary = "\n".join(lines) + "\n"
    with open(os.path.join(out, "summary.txt"), "w") as f:
        f.write(summary)
    sys.stdout.write(summary)
    if a.reduce:
        jobs = [(a.seed, cases[0][0], cls) for cls, cases in classes_to_reduce.items()]
        with ProcessPoolExecutor(max_workers=a.jobs, initializer=init_worker,
                                 initargs=(a.lib, a.deps, SCRATCH)) as ex:
            for (_, _, cls), (index, edition, (avx2, mode), red) in zip(jobs, ex.map(reduce_one, jobs)):
                if red is not None:
                    slug = re.sub(r"[^a-z0-9]+", "-", re.sub(r"`_`", "", cls.lower())).strip("-")[:48]
                    path = os.path.join(out, "fail", f"s{a.seed}-{index}-{slug}.min.rs")
                    write_case(path, red[1], edition, avx2, red[0], fmt=True, mode=mode)
                    print(f"reduced: {path}")
    sys.exit(1 if unknown else 0)


def fixture_header(path):
    """A fixture's build: its second line reads
    `// gen_crates: edition E` (with `, avx2` for -C target-feature=+avx2)."""
    with open(path) as f:
        src = f.read()
    lines = src.split("\n", 2)
    m = re.match(r"// gen_crates: edition (\d{4})(, avx2)?(, (members|modules))?$", lines[1] if len(lines) > 1 else "")
    if not m:
        raise SystemExit(f"gen_crates: {path}: line 2 must read `// gen_crates: edition E[, avx2][, members|modules]`")
    return src, m.group(1), bool(m.group(2)), m.group(4) or "items"


def cmd_fixtures(a):
    """Each fixture must compile plain; annotated, it is clean or fails with
    a known class. Exits 1 otherwise."""
    comp = Compiler(a.lib, a.deps, tmp=SCRATCH)
    known = load_known(a.allow_known)
    bad = 0
    files = sorted(f for f in os.listdir(a.dir) if f.endswith(".rs"))
    for name in files:
        src, edition, avx2, mode = fixture_header(os.path.join(a.dir, name))
        st, cls, refused, _ = check(comp, src, edition, avx2, "fx", mode)
        if st == "plain-fail":
            verdict, bad = f"does not compile plain: {cls}", bad + 1
        elif st == "clean":
            verdict = "clean annotated"
        elif cls in known:
            verdict = f"known finding: {cls}"
        else:
            verdict, bad = f"FINDING: {cls}", bad + 1
        print(f"  {name}: {verdict}")
    print(f"gen_crates: {len(files)} fixtures, {bad} failing")
    sys.exit(1 if bad else 0)


def cmd_show(a):
    edition, avx2, root = generate(a.seed, a.index)
    sys.stdout.write(build_line(edition, avx2, mode_of(a.seed, a.index)) + "\n" + render(root))


def cmd_reduce(a):
    comp = Compiler(a.lib, a.deps, tmp=SCRATCH)
    with open(a.file) as f:
        src = f.read()
    st, cls, _, _ = check(comp, src, a.edition, a.avx2, "x", a.mode)
    if st != "finding":
        raise SystemExit(f"gen_crates: {a.file}: no finding ({st})")
    red = reduce_case(comp, src, a.edition, a.avx2, cls, mode=a.mode)
    sys.stdout.write(f"// {red[1]}\n{build_line(a.edition, a.avx2, a.mode)}\n{red[0]}")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = p.add_subparsers(dest="cmd", required=True)
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for name in ("run", "reduce", "fixtures"):
        s = sub.add_parser(name)
        s.add_argument("--lib", required=True, help="the built proc macro, target/debug/libtfwrap.so")
        s.add_argument("--deps", default=os.path.join(here, "target", "debug", "deps"))
    r = sub.choices["run"]
    r.add_argument("--seed", type=int, default=1)
    r.add_argument("--count", type=int, default=100)
    r.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    r.add_argument("--out", default=os.path.join(here, "build", "gen"))
    r.add_argument("--allow-known", help="a file of finding classes that do not fail the run")
    r.add_argument("--reduce", action="store_true", help="reduce one crate of each finding class")
    r.add_argument("--verbose", action="store_true", help="also list why plain crates failed")
    s = sub.choices["reduce"]
    s.add_argument("file")
    s.add_argument("--edition", default="2021")
    s.add_argument("--avx2", action="store_true")
    s.add_argument("--mode", choices=MODES, default="items", help="where the attribute goes")
    fx = sub.choices["fixtures"]
    fx.add_argument("dir")
    fx.add_argument("--allow-known")
    sh = sub.add_parser("show")
    sh.add_argument("--seed", type=int, default=1)
    sh.add_argument("index", type=int)
    a = p.parse_args()
    global SCRATCH
    # One scratch directory for the run, the workers' directories inside it.
    SCRATCH = tempfile.mkdtemp(prefix="gen_crates.")
    atexit.register(shutil.rmtree, SCRATCH, True)
    {"run": cmd_run, "show": cmd_show, "reduce": cmd_reduce, "fixtures": cmd_fixtures}[a.cmd](a)


if __name__ == "__main__":
    main()
