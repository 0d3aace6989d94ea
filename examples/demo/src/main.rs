//! tfwrap demo: checks every copy of three SIMD kernels that this CPU can
//! run against the scalar reference, through the tables tfwrap makes, times
//! them, and shows which copy each table holds and the dispatchers pick.
//!
//! Run with `cargo run --release -p tfwrap-demo -- --help` for the options.
#![deny(unsafe_op_in_unsafe_fn)]

mod dispatch;
// `kernels.rs` holds `mod kernels { … }`: the attribute needs the braces.
#[allow(clippy::module_inception)]
mod kernels;

use std::hint::black_box;
use std::ops::Range;
use std::process::ExitCode;
use std::time::{Duration, Instant};

use dispatch::Kernels;

const USAGE: &str = "\
usage: tfwrap-demo [--size N] [--reps N]

Checks and times a dot product, a sum of squares and a byte count in each
copy of the kernels (scalar, SSE2, AVX2+FMA) that this CPU can run, and
through tfwrap's dispatching module, which calls the best of them.

options:
  --size N   elements per input: f32 values for the float kernels, bytes for
             the byte count (default 4096, which keeps the inputs in the
             first-level cache; larger sizes measure the outer caches and
             memory instead)
  --reps N   calls per timed batch (default: enough for about 20 ms); the
             fastest of 5 batches is reported
  -h, --help show this text";

const DEFAULT_SIZE: usize = 4096;
const BATCHES: usize = 5;
const MIN_BATCH: Duration = Duration::from_millis(20);
/// Float results may differ from the reference by this fraction of the sum of
/// the terms' magnitudes: the copies add in a different order, in f32.
const REL_TOLERANCE: f64 = 1e-4;
const NEEDLE: u8 = b'e';

struct Options {
    size: usize,
    reps: Option<usize>,
}

fn parse_args(mut args: impl Iterator<Item = String>) -> Result<Option<Options>, String> {
    let mut options = Options {
        size: DEFAULT_SIZE,
        reps: None,
    };
    while let Some(arg) = args.next() {
        let (flag, inline_value) = match arg.split_once('=') {
            Some((flag, value)) => (flag.to_string(), Some(value.to_string())),
            None => (arg, None),
        };
        match flag.as_str() {
            "-h" | "--help" => return Ok(None),
            "--size" | "--reps" => {
                let value = inline_value
                    .or_else(|| args.next())
                    .ok_or_else(|| format!("{flag} needs a value"))?;
                let n = value
                    .parse::<usize>()
                    .ok()
                    .filter(|&n| n > 0)
                    .ok_or_else(|| format!("{flag}: expected a positive integer, got `{value}`"))?;
                if flag == "--size" {
                    options.size = n;
                } else {
                    options.reps = Some(n);
                }
            }
            _ => return Err(format!("unknown argument `{flag}`")),
        }
    }
    Ok(Some(options))
}

/// The data every kernel reads: two float vectors and a haystack of bytes.
struct Inputs {
    a: Vec<f32>,
    b: Vec<f32>,
    hay: Vec<u8>,
}

impl Inputs {
    /// Floats in [-1, 1) and lower-case text, from a fixed seed.
    fn random(len: usize, seed: u64) -> Inputs {
        let mut rng = XorShift(seed | 1);
        let mut float = || (rng.next() >> 40) as f32 / (1u64 << 23) as f32 - 1.0;
        let a = (0..len).map(|_| float()).collect();
        let b = (0..len).map(|_| float()).collect();
        let hay = (0..len)
            .map(|_| b"abcdefghijklmnopqrstuvwxyz "[(rng.next() % 27) as usize])
            .collect();
        Inputs { a, b, hay }
    }

    /// A haystack made only of the needle: every byte counter of a vector
    /// copy fills up as fast as it can.
    fn saturated(len: usize) -> Inputs {
        Inputs {
            hay: vec![NEEDLE; len],
            ..Inputs::random(len, 7)
        }
    }
}

/// xorshift64*: good enough for test data, and needs no crate.
struct XorShift(u64);

impl XorShift {
    fn next(&mut self) -> u64 {
        self.0 ^= self.0 >> 12;
        self.0 ^= self.0 << 25;
        self.0 ^= self.0 >> 27;
        self.0.wrapping_mul(0x2545_f491_4f6c_dd1d)
    }
}

#[derive(Clone, Copy)]
enum Kernel {
    Dot,
    SumSq,
    CountByte,
}

impl Kernel {
    const ALL: [Kernel; 3] = [Kernel::Dot, Kernel::SumSq, Kernel::CountByte];

    fn name(self) -> &'static str {
        match self {
            Kernel::Dot => "dot (f32)",
            Kernel::SumSq => "sum of squares (f32)",
            Kernel::CountByte => "count byte (u8)",
        }
    }

    /// Bytes one call reads from inputs of `len` elements.
    fn bytes(self, len: usize) -> usize {
        match self {
            Kernel::Dot => 2 * len * std::mem::size_of::<f32>(),
            Kernel::SumSq => len * std::mem::size_of::<f32>(),
            Kernel::CountByte => len,
        }
    }

    /// Runs copy `k` of the kernel on the window `r` of the inputs.
    fn run(self, k: Kernels, inputs: &Inputs, r: Range<usize>) -> f64 {
        match self {
            Kernel::Dot => f64::from(k.dot(&inputs.a[r.clone()], &inputs.b[r])),
            Kernel::SumSq => f64::from(k.sum_sq(&inputs.a[r])),
            Kernel::CountByte => k.count_byte(&inputs.hay[r], NEEDLE) as f64,
        }
    }

    /// How far a copy's result on the window `r` may be from the reference.
    fn tolerance(self, inputs: &Inputs, r: Range<usize>) -> f64 {
        let magnitude: f64 = match self {
            Kernel::Dot => {
                let (a, b) = (&inputs.a[r.clone()], &inputs.b[r]);
                a.iter()
                    .zip(b)
                    .map(|(x, y)| (f64::from(*x) * f64::from(*y)).abs())
                    .sum()
            }
            Kernel::SumSq => inputs.a[r]
                .iter()
                .map(|x| f64::from(*x) * f64::from(*x))
                .sum(),
            Kernel::CountByte => 0.0,
        };
        REL_TOLERANCE * magnitude
    }

    /// Whether copy `k` agrees with the scalar reference on the whole of
    /// `main`, and on short and unaligned windows that reach every tail and
    /// block boundary of the vector loops.
    fn check(self, k: Kernels, main: &Inputs, edges: &[Inputs]) -> bool {
        let agrees = |inputs: &Inputs, r: Range<usize>| {
            let got = self.run(k, inputs, r.clone());
            let want = self.run(Kernels::Scalar, inputs, r.clone());
            (got - want).abs() <= self.tolerance(inputs, r)
        };
        let mut lengths: Vec<usize> = (0..=130).collect();
        // One block of byte counters holds 255 vectors of 16 or 32 bytes.
        for block in [16 * 255, 32 * 255] {
            lengths.extend([block - 1, block, block + 1, 3 * block + 31]);
        }
        agrees(main, 0..main.a.len())
            && edges.iter().all(|inputs| {
                lengths
                    .iter()
                    .all(|&len| (0..4).all(|start| agrees(inputs, start..start + len)))
            })
    }
}

/// Seconds per call of `f`: the fastest of several batches, each of `reps`
/// calls or, by default, of enough calls to last `MIN_BATCH`.
fn seconds_per_call(reps: Option<usize>, mut f: impl FnMut()) -> f64 {
    let batch = |n: usize, f: &mut dyn FnMut()| {
        let start = Instant::now();
        for _ in 0..n {
            f();
        }
        start.elapsed()
    };
    let reps = reps.unwrap_or_else(|| {
        let mut n = 1;
        while batch(n, &mut f) < MIN_BATCH {
            n *= 2;
        }
        n
    });
    let best = (0..BATCHES)
        .map(|_| batch(reps, &mut f))
        .min()
        .unwrap_or_default();
    best.as_secs_f64() / reps as f64
}

fn main() -> ExitCode {
    let options = match parse_args(std::env::args().skip(1)) {
        Ok(Some(options)) => options,
        Ok(None) => {
            println!("{USAGE}");
            return ExitCode::SUCCESS;
        }
        Err(message) => {
            eprintln!("tfwrap-demo: {message}\n\n{USAGE}");
            return ExitCode::from(2);
        }
    };
    let n = options.size;
    let main_inputs = Inputs::random(n, 0x5eed);
    let edge_len = 3 * 32 * 255 + 31 + 4;
    let edges = [Inputs::random(edge_len, 42), Inputs::saturated(edge_len)];
    let chosen = dispatch::chosen();

    println!("tfwrap demo: {n} elements per input");
    for line in dispatch::describe() {
        println!("  {line}");
    }
    println!();
    println!(
        "{:<21} {:<17} {:<6} {:>8} {:>9}",
        "kernel", "copy", "check", "GB/s", "speed-up"
    );

    let mut failures = 0;
    for kernel in Kernel::ALL {
        let mut scalar_time = None;
        for k in dispatch::all() {
            if let Kernels::Skipped(name) = k {
                println!(
                    "{:<21} {:<17} {:<6} {:>8} {:>9}",
                    kernel.name(),
                    name,
                    "skip",
                    "-",
                    "-"
                );
                continue;
            }
            let ok = kernel.check(k, &main_inputs, &edges);
            failures += usize::from(!ok);
            let time = seconds_per_call(options.reps, || {
                black_box(kernel.run(k, black_box(&main_inputs), 0..n));
            });
            let base = *scalar_time.get_or_insert(time);
            println!(
                "{:<21} {:<17} {:<6} {:>8.2} {:>8.2}x{}",
                kernel.name(),
                k.name(),
                if ok { "ok" } else { "FAIL" },
                kernel.bytes(n) as f64 / time / 1e9,
                base / time,
                if k.name() == chosen {
                    "  <- chosen"
                } else {
                    ""
                },
            );
        }
    }

    if failures > 0 {
        eprintln!("\n{failures} check(s) FAILED");
        return ExitCode::FAILURE;
    }
    println!("\nall checks passed");
    ExitCode::SUCCESS
}
