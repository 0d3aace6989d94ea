//! The Rust half of the wire (the format is described in bridge/wire.h; keep
//! the two in step) and the call across the C ABI of bridge/capi.h.
//!
//! Every token tree sent is kept in a table; its index + 1 is the span handle
//! the C++ side sees, and a group also gets handles for its two delimiters.
//! A result token that refers back to the table is the very tree rustc gave
//! us, so its span, hygiene and literal text are untouched.
//!
//! Reading a token is a call into rustc, so brace groups go deferred: only
//! their handles cross, and the core asks for a group's trees through the
//! load callback when it looks inside (most function bodies it never does).
//! A walk of a whole body asks for it whole, nested brace groups inline.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Display;
use std::fmt::Write;
use std::os::raw::c_void;
use std::panic::{self, AssertUnwindSafe};

// The format's numbers (tags, delimiter and spacing bytes, entries, the
// mixed-site flag), which bridge/build.rs reads from the C++ headers.
#[allow(dead_code)]
mod consts {
    include!(concat!(env!("OUT_DIR"), "/wire_consts.rs"));
}
use consts::*;

#[derive(Clone, Copy)]
#[repr(u32)]
pub enum Entry {
    UnsafeTargetFeature = ENTRY_UNSAFE_TARGET_FEATURE,
    UnsafeTargetFeatureSpecialize = ENTRY_UNSAFE_TARGET_FEATURE_SPECIALIZE,
}

#[repr(C)]
struct Buffer {
    data: *const u8,
    len: usize,
    owner: *mut c_void,
}

type Load = extern "C" fn(
    ctx: *mut c_void,
    handle: u32,
    mode: u32,
    data: *mut *const u8,
    len: *mut usize,
) -> i32;

extern "C" {
    fn tfwrap_expand(
        entry: u32,
        input: *const u8,
        input_len: usize,
        load: Load,
        load_ctx: *mut c_void,
        out: *mut Buffer,
    ) -> i32;
    fn tfwrap_buffer_free(owner: *mut c_void);
}

/// Frees a result buffer however decoding ends.
struct Owned(Buffer);

impl Drop for Owned {
    fn drop(&mut self) {
        // SAFETY: `owner` came from tfwrap_expand and is freed only here.
        unsafe { tfwrap_buffer_free(self.0.owner) }
    }
}

enum Handle {
    Tree(TokenTree),
    Span(Span),
}

pub fn expand(entry: Entry, attr: TokenStream, item: TokenStream) -> TokenStream {
    let mut enc = Encoder {
        buf: Sink::with_capacity(4096),
        table: Vec::with_capacity(512),
        noted_self: true,
    };
    enc.stream(attr, false);
    enc.stream(item, false);
    // The loads reuse the encoder's buffer; the request keeps its own.
    let request = std::mem::replace(&mut enc.buf, Sink::with_capacity(1024));

    let mut out = Buffer {
        data: std::ptr::null(),
        len: 0,
        owner: std::ptr::null_mut(),
    };
    let ctx = &mut enc as *mut Encoder as *mut c_void;
    // SAFETY: the request outlives the call; `enc` is reached only through
    // `ctx` until it returns; `out` is written before return.
    let status = unsafe {
        tfwrap_expand(
            entry as u32,
            request.bytes.as_ptr(),
            request.end,
            load,
            ctx,
            &mut out,
        )
    };
    drop(request);
    let Encoder { buf, table, .. } = enc;
    drop(buf);
    let result = Owned(out);
    if status != 0 || result.0.data.is_null() {
        return internal_error("out of memory");
    }
    // SAFETY: the C++ side hands out `len` initialised bytes, alive until freed.
    let bytes = unsafe { std::slice::from_raw_parts(result.0.data, result.0.len) };
    // proc_macro panics on a token it cannot build (an invalid identifier, say);
    // that is our fault, so it becomes a compile error like any other.
    match panic::catch_unwind(AssertUnwindSafe(|| decode(bytes, &table))) {
        Ok(Ok(ts)) => ts,
        Ok(Err(what)) => internal_error(what),
        Err(payload) => {
            let what = payload
                .downcast_ref::<&str>()
                .map(|s| s.to_string())
                .or_else(|| payload.downcast_ref::<String>().cloned())
                .unwrap_or_else(|| "a token could not be built".to_string());
            internal_error(&what)
        }
    }
}

// The core asks for the trees of the deferred group `handle`, with
// LOAD_WHOLE its nested brace groups inline too, with LOAD_NOTING_SELF a byte
// after them that tells whether `Self` is anywhere in them. They are encoded into the
// encoder's buffer, which stays untouched until the next load; a failure is
// reported, never unwound across the C ABI.
extern "C" fn load(
    ctx: *mut c_void,
    handle: u32,
    mode: u32,
    data: *mut *const u8,
    len: *mut usize,
) -> i32 {
    let run = panic::catch_unwind(AssertUnwindSafe(|| {
        // SAFETY: `ctx` is the encoder that `expand` lent to this call.
        let enc = unsafe { &mut *(ctx as *mut Encoder) };
        let ts = match (handle as usize)
            .checked_sub(1)
            .and_then(|i| enc.table.get(i))
        {
            Some(Handle::Tree(TokenTree::Group(g))) if g.delimiter() == Delimiter::Brace => {
                g.stream()
            }
            _ => return false,
        };
        enc.buf.end = 0;
        let noting = mode == LOAD_NOTING_SELF;
        enc.noted_self = !noting;
        enc.stream(ts, mode == LOAD_WHOLE);
        if noting {
            let noted = enc.noted_self as u8;
            let at = enc.buf.room(1);
            enc.buf.bytes[at] = noted;
        }
        // SAFETY: the core passes valid pointers for the answer.
        unsafe {
            *data = enc.buf.bytes.as_ptr();
            *len = enc.buf.end;
        }
        true
    }));
    match run {
        Ok(true) => 0,
        _ => 1,
    }
}

fn internal_error(what: &str) -> TokenStream {
    let message = format!("internal error in tfwrap: {}", what);
    format!("::core::compile_error!{{{:?}}}", message)
        .parse()
        .unwrap_or_default()
}

// Whether `Self` is an identifier anywhere in `ts`, nested groups included:
// read here, none of it sent.
fn holds_self(ts: TokenStream) -> bool {
    let mut text = String::new();
    let mut stack = Vec::with_capacity(16);
    stack.push(ts.into_iter());
    while let Some(iter) = stack.last_mut() {
        match iter.next() {
            None => {
                stack.pop();
            }
            Some(TokenTree::Group(g)) => stack.push(g.stream().into_iter()),
            Some(TokenTree::Ident(id)) => {
                text.clear();
                let _ = write!(text, "{}", id);
                if text == "Self" {
                    return true;
                }
            }
            Some(_) => {}
        }
    }
    false
}

// The encoded bytes are `bytes[..end]`. At opt-level 0 `extend_from_slice`
// costs some 300 instructions a call with its checks, more than the record it
// appends, so the sink keeps zeroed room ahead: a record's fields are plain
// stores into it, and a short text is copied byte by byte.
struct Sink {
    bytes: Vec<u8>,
    end: usize,
}

impl Sink {
    fn with_capacity(n: usize) -> Sink {
        Sink {
            bytes: vec![0; n],
            end: 0,
        }
    }

    #[inline(always)]
    fn put(&mut self, data: &[u8]) {
        let n = data.len();
        let at = self.room(n);
        let b = self.bytes.as_mut_slice();
        if n > 16 {
            b[at..at + n].copy_from_slice(data);
            return;
        }
        let mut i = 0;
        while i < n {
            b[at + i] = data[i];
            i += 1;
        }
    }

    // Room for `n` bytes at the end, taken: where they start.
    #[inline(always)]
    fn room(&mut self, n: usize) -> usize {
        let at = self.end;
        if self.bytes.len() - at < n {
            self.grow(n);
        }
        self.end = at + n;
        at
    }

    #[inline(never)]
    fn grow(&mut self, n: usize) {
        let want = std::cmp::max(self.bytes.len() * 2, self.end + n);
        self.bytes.resize(want, 0);
    }
}

impl std::fmt::Write for Sink {
    fn write_str(&mut self, s: &str) -> std::fmt::Result {
        self.put(s.as_bytes());
        Ok(())
    }
}

struct Encoder {
    buf: Sink,
    table: Vec<Handle>,
    // A `Self` seen in the load being encoded, or none asked for: until it
    // is set, each identifier and each deferred group is searched for one.
    noted_self: bool,
}

// Stores `v` little-endian at `at`, byte by byte: at opt-level 0 a fixed
// record written with plain stores costs a fraction of a copy.
#[inline(always)]
fn set_u32(b: &mut [u8], at: usize, v: u32) {
    b[at] = v as u8;
    b[at + 1] = (v >> 8) as u8;
    b[at + 2] = (v >> 16) as u8;
    b[at + 3] = (v >> 24) as u8;
}

impl Encoder {
    // Tag, span handle and length, then the text, formatted in place: at
    // opt-level 0 that costs half of `to_string` and a copy.
    fn text(&mut self, tag: u8, handle: u32, t: &dyn Display) {
        let at = self.buf.room(9);
        let b = self.buf.bytes.as_mut_slice();
        b[at] = tag;
        set_u32(b, at + 1, handle);
        let _ = write!(self.buf, "{}", t);
        let n = (self.buf.end - at - 9) as u32;
        set_u32(self.buf.bytes.as_mut_slice(), at + 5, n);
    }

    // A group's record before its trees: the tag, the delimiter, and the
    // handles of the group and of its open and close spans (the next two).
    #[inline(always)]
    fn group(&mut self, tag: u8, delimiter: u8, handle: u32) {
        let at = self.buf.room(14);
        let b = self.buf.bytes.as_mut_slice();
        b[at] = tag;
        b[at + 1] = delimiter;
        set_u32(b, at + 2, handle);
        set_u32(b, at + 6, handle + 1);
        set_u32(b, at + 10, handle + 2);
    }

    // A proc_macro call can be a round trip into rustc, so each tree is asked
    // only what the wire needs, once, and is then moved into the table.
    // Brace groups go deferred unless the `whole` tree is asked for.
    fn stream(&mut self, ts: TokenStream, whole: bool) {
        let mut stack = Vec::with_capacity(16);
        stack.push(ts.into_iter());
        while let Some(iter) = stack.last_mut() {
            let tt = match iter.next() {
                Some(tt) => tt,
                None => {
                    stack.pop();
                    let at = self.buf.room(1);
                    self.buf.bytes[at] = TAG_END;
                    continue;
                }
            };
            let handle = self.table.len() as u32 + 1;
            match tt {
                TokenTree::Group(g) => {
                    let delimiter = match g.delimiter() {
                        Delimiter::Parenthesis => DELIMITER_PARENTHESIS,
                        Delimiter::Brace => DELIMITER_BRACE,
                        Delimiter::Bracket => DELIMITER_BRACKET,
                        Delimiter::None => DELIMITER_NONE,
                    };
                    let (open, close) = (g.span_open(), g.span_close());
                    if delimiter == DELIMITER_BRACE && !whole {
                        self.group(TAG_DEFERRED, delimiter, handle);
                        if !self.noted_self {
                            self.noted_self = holds_self(g.stream());
                        }
                        self.table.push(Handle::Tree(TokenTree::Group(g)));
                        self.table.push(Handle::Span(open));
                        self.table.push(Handle::Span(close));
                        continue;
                    }
                    let inner = g.stream().into_iter();
                    // The table grows by what is known to come.
                    let (n, _) = inner.size_hint();
                    self.table.reserve(n + 3);
                    self.group(TAG_GROUP, delimiter, handle);
                    self.table.push(Handle::Tree(TokenTree::Group(g)));
                    self.table.push(Handle::Span(open));
                    self.table.push(Handle::Span(close));
                    stack.push(inner);
                    continue;
                }
                TokenTree::Ident(ref id) => {
                    let at = self.buf.end;
                    self.text(TAG_IDENT, handle, id);
                    if !self.noted_self {
                        self.noted_self = self.buf.bytes[at + 9..self.buf.end] == *b"Self";
                    }
                }
                TokenTree::Punct(ref p) => {
                    let spacing = match p.spacing() {
                        Spacing::Joint => SPACING_JOINT,
                        _ => SPACING_ALONE,
                    };
                    let ch = p.as_char() as u8;
                    let at = self.buf.room(7);
                    let b = self.buf.bytes.as_mut_slice();
                    b[at] = TAG_PUNCT;
                    set_u32(b, at + 1, handle);
                    b[at + 5] = ch;
                    b[at + 6] = spacing;
                }
                TokenTree::Literal(ref lit) => {
                    self.text(TAG_LITERAL, handle, lit);
                }
            }
            self.table.push(Handle::Tree(tt));
        }
    }
}

// The proc macro runs at opt-level 0, where every helper and `?` is a real
// call: the reader's fields are read with inline arithmetic, and a read past
// the end yields zeros and marks the reader bad, which each record checks
// once before any token is built from it.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
    bad: bool,
}

const MALFORMED: &str = "malformed token data from the core";

impl<'a> Reader<'a> {
    #[inline(always)]
    fn u8(&mut self) -> u8 {
        let at = self.pos;
        if at >= self.bytes.len() {
            self.bad = true;
            return 0;
        }
        self.pos = at + 1;
        self.bytes[at]
    }

    #[inline(always)]
    fn u32(&mut self) -> u32 {
        let (b, at) = (self.bytes, self.pos);
        if b.len() - at < 4 {
            self.bad = true;
            self.pos = b.len();
            return 0;
        }
        self.pos = at + 4;
        b[at] as u32 | (b[at + 1] as u32) << 8 | (b[at + 2] as u32) << 16 | (b[at + 3] as u32) << 24
    }

    // The text's bytes; empty (and the reader bad) past the end.
    #[inline(always)]
    fn text(&mut self) -> &'a [u8] {
        let len = self.u32() as usize;
        let (b, at) = (self.bytes, self.pos);
        if b.len() - at < len {
            self.bad = true;
            self.pos = b.len();
            return &[];
        }
        self.pos = at + len;
        &b[at..at + len]
    }
}

// MIXED_SITE, a handle's flag bit, asks for mixed-site resolution at the
// span's place (`Span::mixed_site` in the core), so that a path the core adds
// resolves by this crate's edition whatever the user's.
fn span_of(table: &[Handle], handle: u32, call_site: Span) -> Result<Span, &'static str> {
    let base = handle & !MIXED_SITE;
    let at = if base == 0 {
        call_site
    } else {
        match table.get(base as usize - 1) {
            Some(Handle::Tree(tt)) => tt.span(),
            Some(Handle::Span(span)) => *span,
            None => return Err("span handle out of range"),
        }
    };
    if handle & MIXED_SITE != 0 {
        return Ok(Span::mixed_site().located_at(at));
    }
    Ok(at)
}

// The span of the last handle asked: runs of tokens share one (the call
// site, a mixed-site path's), and a mixed-site span costs a call into rustc.
struct Spans<'a> {
    table: &'a [Handle],
    call_site: Span,
    last: u32,
    span: Span,
}

impl<'a> Spans<'a> {
    #[inline(always)]
    fn get(&mut self, handle: u32) -> Result<Span, &'static str> {
        if handle != self.last {
            self.span = span_of(self.table, handle, self.call_site)?;
            self.last = handle;
        }
        Ok(self.span)
    }
}

struct Open {
    delimiter: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
}

// Iterative, so the depth of the result costs heap, not stack. Each stream is
// handed to rustc in one call, from a Vec of its trees. The stream being
// filled is a local; `stack` holds the groups around it.
fn decode(bytes: &[u8], table: &[Handle]) -> Result<TokenStream, &'static str> {
    let mut r = Reader {
        bytes,
        pos: 0,
        bad: false,
    };
    let call_site = Span::call_site();
    let mut spans = Spans {
        table,
        call_site,
        last: 0,
        span: call_site,
    };
    let mut stack: Vec<Open> = Vec::with_capacity(16);
    let mut cur = Open {
        delimiter: Delimiter::None,
        span: call_site,
        trees: Vec::with_capacity(64),
    };
    loop {
        let tag = r.u8();
        if r.bad {
            return Err(MALFORMED);
        }
        let tt = match tag {
            TAG_END => {
                let done = match stack.pop() {
                    Some(outer) => std::mem::replace(&mut cur, outer),
                    None => {
                        let stream = TokenStream::from_iter(cur.trees);
                        return if r.pos == bytes.len() {
                            Ok(stream)
                        } else {
                            Err(MALFORMED)
                        };
                    }
                };
                let mut g = Group::new(done.delimiter, TokenStream::from_iter(done.trees));
                g.set_span(done.span);
                TokenTree::Group(g)
            }
            TAG_GROUP => {
                let delimiter = r.u8();
                // Only the whole span can be set on a new group; rustc derives
                // its delimiters' spans from it.
                let handle = r.u32();
                r.u32();
                r.u32();
                if r.bad {
                    return Err(MALFORMED);
                }
                let delimiter = match delimiter {
                    DELIMITER_PARENTHESIS => Delimiter::Parenthesis,
                    DELIMITER_BRACE => Delimiter::Brace,
                    DELIMITER_BRACKET => Delimiter::Bracket,
                    DELIMITER_NONE => Delimiter::None,
                    _ => return Err(MALFORMED),
                };
                let span = spans.get(handle)?;
                let outer = std::mem::replace(
                    &mut cur,
                    Open {
                        delimiter,
                        span,
                        trees: Vec::with_capacity(16),
                    },
                );
                stack.push(outer);
                continue;
            }
            TAG_IDENT => {
                let handle = r.u32();
                let text = r.text();
                if r.bad {
                    return Err(MALFORMED);
                }
                let span = spans.get(handle)?;
                let raw = text.len() > 2 && text[0] == b'r' && text[1] == b'#';
                let text = std::str::from_utf8(text).map_err(|_| MALFORMED)?;
                TokenTree::Ident(if raw {
                    Ident::new_raw(&text[2..], span)
                } else {
                    Ident::new(text, span)
                })
            }
            TAG_PUNCT => {
                let handle = r.u32();
                let ch = r.u8();
                let spacing = r.u8();
                if r.bad {
                    return Err(MALFORMED);
                }
                let span = spans.get(handle)?;
                let spacing = if spacing == SPACING_JOINT {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut p = Punct::new(ch as char, spacing);
                p.set_span(span);
                TokenTree::Punct(p)
            }
            TAG_LITERAL => {
                let handle = r.u32();
                let text = r.text();
                if r.bad {
                    return Err(MALFORMED);
                }
                let span = spans.get(handle)?;
                let text = std::str::from_utf8(text).map_err(|_| MALFORMED)?;
                let mut lit: Literal = text.parse().map_err(|_| "invalid literal from the core")?;
                lit.set_span(span);
                TokenTree::Literal(lit)
            }
            TAG_ORIGINAL => {
                let handle = r.u32() as usize;
                if r.bad {
                    return Err(MALFORMED);
                }
                match handle.checked_sub(1).and_then(|i| table.get(i)) {
                    Some(Handle::Tree(tt)) => tt.clone(),
                    _ => return Err("token handle out of range"),
                }
            }
            _ => return Err(MALFORMED),
        };
        cur.trees.push(tt);
    }
}
