//! The Rust half of the wire (the format is described in bridge/wire.h; keep
//! the two in step) and the call across the C ABI of bridge/capi.h.
//!
//! Every token tree sent is kept in a table; its index + 1 is the span handle
//! the C++ side sees, and a group also gets handles for its two delimiters.
//! A result token that refers back to the table is the very tree rustc gave
//! us, so its span, hygiene and literal text are untouched.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Display;
use std::io::Write;
use std::os::raw::c_void;
use std::panic::{self, AssertUnwindSafe};

const END: u8 = 0;
const GROUP: u8 = 1;
const IDENT: u8 = 2;
const PUNCT: u8 = 3;
const LITERAL: u8 = 4;
const ORIGINAL: u8 = 5;

#[derive(Clone, Copy)]
pub enum Entry {
    UnsafeTargetFeature = 0,
    UnsafeTargetFeatureSpecialize = 1,
}

#[repr(C)]
struct Buffer {
    data: *const u8,
    len: usize,
    owner: *mut c_void,
}

extern "C" {
    fn tfwrap_expand(entry: u32, input: *const u8, input_len: usize, out: *mut Buffer) -> i32;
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
    Delimiter(Span),
}

pub fn expand(entry: Entry, attr: TokenStream, item: TokenStream) -> TokenStream {
    let mut request = Encoder {
        buf: Vec::with_capacity(4096),
        table: Vec::with_capacity(512),
    };
    request.stream(attr);
    request.stream(item);
    let Encoder { buf, table } = request;

    let mut out = Buffer {
        data: std::ptr::null(),
        len: 0,
        owner: std::ptr::null_mut(),
    };
    // SAFETY: the input slice outlives the call; `out` is written before return.
    let status = unsafe { tfwrap_expand(entry as u32, buf.as_ptr(), buf.len(), &mut out) };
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

fn internal_error(what: &str) -> TokenStream {
    let message = format!("internal error in tfwrap: {}", what);
    format!("::core::compile_error!{{{:?}}}", message)
        .parse()
        .unwrap_or_default()
}

struct Encoder {
    buf: Vec<u8>,
    table: Vec<Handle>,
}

impl Encoder {
    fn u32(&mut self, v: u32) {
        self.buf.extend_from_slice(&v.to_le_bytes());
    }

    fn next_handle(&self) -> u32 {
        self.table.len() as u32 + 1
    }

    // Length-prefixed text written in place, without a String in between.
    fn text(&mut self, t: &dyn Display) {
        let at = self.buf.len();
        self.u32(0);
        let _ = write!(self.buf, "{}", t);
        let len = (self.buf.len() - at - 4) as u32;
        self.buf[at..at + 4].copy_from_slice(&len.to_le_bytes());
    }

    fn stream(&mut self, ts: TokenStream) {
        let mut stack = vec![ts.into_iter()];
        loop {
            let next = match stack.last_mut() {
                Some(iter) => iter.next(),
                None => break,
            };
            let tt = match next {
                Some(tt) => tt,
                None => {
                    stack.pop();
                    self.buf.push(END);
                    continue;
                }
            };
            let handle = self.next_handle();
            match &tt {
                TokenTree::Group(g) => {
                    let (open, close, inner) = (g.span_open(), g.span_close(), g.stream());
                    self.buf.push(GROUP);
                    self.buf.push(match g.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    });
                    self.u32(handle);
                    self.u32(handle + 1);
                    self.u32(handle + 2);
                    self.table.push(Handle::Tree(tt));
                    self.table.push(Handle::Delimiter(open));
                    self.table.push(Handle::Delimiter(close));
                    stack.push(inner.into_iter());
                    continue;
                }
                TokenTree::Ident(id) => {
                    self.buf.push(IDENT);
                    self.u32(handle);
                    self.text(id);
                }
                TokenTree::Punct(p) => {
                    self.buf.push(PUNCT);
                    self.u32(handle);
                    self.buf.push(p.as_char() as u8);
                    self.buf.push((p.spacing() == Spacing::Joint) as u8);
                }
                TokenTree::Literal(lit) => {
                    self.buf.push(LITERAL);
                    self.u32(handle);
                    self.text(lit);
                }
            }
            self.table.push(Handle::Tree(tt));
        }
    }
}

struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

const MALFORMED: &str = "malformed token data from the core";

impl<'a> Reader<'a> {
    fn u8(&mut self) -> Result<u8, &'static str> {
        let v = *self.bytes.get(self.pos).ok_or(MALFORMED)?;
        self.pos += 1;
        Ok(v)
    }

    fn u32(&mut self) -> Result<u32, &'static str> {
        let b = self.bytes.get(self.pos..self.pos + 4).ok_or(MALFORMED)?;
        self.pos += 4;
        Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
    }

    fn text(&mut self) -> Result<&'a str, &'static str> {
        let len = self.u32()? as usize;
        let end = self.pos.checked_add(len).ok_or(MALFORMED)?;
        let b = self.bytes.get(self.pos..end).ok_or(MALFORMED)?;
        self.pos = end;
        std::str::from_utf8(b).map_err(|_| MALFORMED)
    }
}

fn span_of(table: &[Handle], handle: u32) -> Result<Span, &'static str> {
    if handle == 0 {
        return Ok(Span::call_site());
    }
    match table.get(handle as usize - 1) {
        Some(Handle::Tree(tt)) => Ok(tt.span()),
        Some(Handle::Delimiter(span)) => Ok(*span),
        None => Err("span handle out of range"),
    }
}

// Iterative, so the depth of the result costs heap, not stack.
fn decode(bytes: &[u8], table: &[Handle]) -> Result<TokenStream, &'static str> {
    let mut r = Reader { bytes, pos: 0 };
    let mut stack: Vec<(Delimiter, Span, Vec<TokenTree>)> =
        vec![(Delimiter::None, Span::call_site(), Vec::new())];
    loop {
        let tt = match r.u8()? {
            END => {
                let (delimiter, span, trees) = stack.pop().ok_or(MALFORMED)?;
                let stream: TokenStream = trees.into_iter().collect();
                if stack.is_empty() {
                    return if r.pos == bytes.len() {
                        Ok(stream)
                    } else {
                        Err(MALFORMED)
                    };
                }
                let mut g = Group::new(delimiter, stream);
                g.set_span(span);
                TokenTree::Group(g)
            }
            GROUP => {
                let delimiter = match r.u8()? {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    _ => return Err(MALFORMED),
                };
                // Only the whole span can be set on a new group; rustc derives
                // its delimiters' spans from it.
                let span = span_of(table, r.u32()?)?;
                r.u32()?;
                r.u32()?;
                stack.push((delimiter, span, Vec::new()));
                continue;
            }
            IDENT => {
                let span = span_of(table, r.u32()?)?;
                let text = r.text()?;
                TokenTree::Ident(match text.strip_prefix("r#") {
                    Some(raw) => Ident::new_raw(raw, span),
                    None => Ident::new(text, span),
                })
            }
            PUNCT => {
                let span = span_of(table, r.u32()?)?;
                let ch = r.u8()?;
                let spacing = if r.u8()? == 1 {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut p = Punct::new(ch as char, spacing);
                p.set_span(span);
                TokenTree::Punct(p)
            }
            LITERAL => {
                let span = span_of(table, r.u32()?)?;
                let mut lit: Literal = r
                    .text()?
                    .parse()
                    .map_err(|_| "invalid literal from the core")?;
                lit.set_span(span);
                TokenTree::Literal(lit)
            }
            ORIGINAL => {
                let handle = r.u32()? as usize;
                match handle.checked_sub(1).and_then(|i| table.get(i)) {
                    Some(Handle::Tree(tt)) => tt.clone(),
                    _ => return Err("token handle out of range"),
                }
            }
            _ => return Err(MALFORMED),
        };
        stack.last_mut().ok_or(MALFORMED)?.2.push(tt);
    }
}
