//! Writes down every token rustc hands this macro, with its spans, in the
//! format of our lexer's dump (tests/lexer/dump.cpp).
//!
//! `tokendump::dump!{"OUT_PATH"` ends the first line of a generated file and
//! the text under test follows from line 2; lines are reported relative to
//! that text, so they match a lexer run over the original file.

use proc_macro::{Delimiter, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Write as _;

const LINE_OFFSET: usize = 1;

fn pos(span: Span) -> String {
    let (a, b) = (span.start(), span.end());
    format!(
        "{}:{}-{}:{}",
        a.line() - LINE_OFFSET,
        a.column(),
        b.line() - LINE_OFFSET,
        b.column()
    )
}

fn escape(s: &str) -> String {
    let mut out = String::with_capacity(s.len());
    for c in s.chars() {
        match c {
            '\\' => out.push_str("\\\\"),
            '\n' => out.push_str("\\n"),
            '\r' => out.push_str("\\r"),
            '\t' => out.push_str("\\t"),
            c => out.push(c),
        }
    }
    out
}

fn write_stream(stream: TokenStream, depth: usize, out: &mut String) {
    for tt in stream {
        for _ in 0..depth {
            out.push_str("  ");
        }
        match tt {
            TokenTree::Group(g) => {
                let d = match g.delimiter() {
                    Delimiter::Parenthesis => "(",
                    Delimiter::Brace => "{",
                    Delimiter::Bracket => "[",
                    Delimiter::None => "none",
                };
                let _ = writeln!(
                    out,
                    "group {} @{} open {} close {}",
                    d,
                    pos(g.span()),
                    pos(g.span_open()),
                    pos(g.span_close())
                );
                write_stream(g.stream(), depth + 1, out);
            }
            TokenTree::Ident(i) => {
                let _ = writeln!(out, "ident {} @{}", i, pos(i.span()));
            }
            TokenTree::Punct(p) => {
                let spacing = match p.spacing() {
                    Spacing::Joint => "joint",
                    Spacing::Alone => "alone",
                };
                let _ = writeln!(out, "punct {} {} @{}", p.as_char(), spacing, pos(p.span()));
            }
            TokenTree::Literal(l) => {
                let _ = writeln!(out, "lit {} @{}", escape(&l.to_string()), pos(l.span()));
            }
        }
    }
}

#[proc_macro]
pub fn dump(input: TokenStream) -> TokenStream {
    let mut iter = input.into_iter();
    let path = match iter.next() {
        Some(TokenTree::Literal(l)) => l.to_string().trim_matches('"').to_string(),
        _ => panic!("tokendump::dump! needs the output path first"),
    };
    let mut out = String::new();
    write_stream(iter.collect(), 0, &mut out);
    std::fs::write(&path, out).unwrap_or_else(|e| panic!("writing {}: {}", path, e));
    TokenStream::new()
}
