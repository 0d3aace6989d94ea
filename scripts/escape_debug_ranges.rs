//! Prints the characters that `char::escape_debug` of the std it is built
//! with writes as `\u{…}`, as `XXXX..YYYY` ranges (the format of the Unicode
//! data files), for scripts/gen_unicode_tables.py:
//!
//!   rustc -O scripts/escape_debug_ranges.rs -o /tmp/escape_debug_ranges
//!   /tmp/escape_debug_ranges > /tmp/escape_debug.txt
//!
//! The first line names the std's Unicode version.

fn main() {
    let (major, minor, update) = char::UNICODE_VERSION;
    println!("# char::escape_debug, Unicode {}.{}.{}", major, minor, update);
    let mut open: Option<(u32, u32)> = None;
    // Surrogates are no `char`; the range just runs across them.
    for c in (0..=0x10FFFFu32).filter_map(char::from_u32) {
        let escaped = c.escape_debug().to_string().starts_with("\\u");
        let cp = c as u32;
        open = match (open, escaped) {
            (Some((lo, hi)), true) if hi + 1 == cp || (hi, cp) == (0xD7FF, 0xE000) => {
                Some((lo, cp))
            }
            (Some(range), true) => {
                print_range(range);
                Some((cp, cp))
            }
            (Some(range), false) => {
                print_range(range);
                None
            }
            (None, true) => Some((cp, cp)),
            (None, false) => None,
        };
    }
    if let Some(range) = open {
        print_range(range);
    }
}

fn print_range((lo, hi): (u32, u32)) {
    if lo == hi {
        println!("{:04X}", lo);
    } else {
        println!("{:04X}..{:04X}", lo, hi);
    }
}
