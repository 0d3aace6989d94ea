//! What both timing harnesses share: options, medians, and interleaved
//! samples of two ways to compute one dot product.
use std::hint::black_box;
use std::time::Instant;

pub type Dot = fn(&[f32], &[f32]) -> f32;

pub fn arg(name: &str, default: usize) -> usize {
    let args: Vec<String> = std::env::args().collect();
    args.iter()
        .position(|a| a == name)
        .and_then(|i| args.get(i + 1))
        .map(|v| v.parse().expect("a number"))
        .unwrap_or(default)
}

pub fn median(mut v: Vec<f64>) -> f64 {
    v.sort_by(|a, b| a.partial_cmp(b).unwrap());
    let n = v.len();
    if n % 2 == 1 {
        v[n / 2]
    } else {
        (v[n / 2 - 1] + v[n / 2]) / 2.0
    }
}

// Nanoseconds per call of `f` over `calls` calls.
fn sample(calls: usize, a: &[f32], b: &[f32], f: Dot) -> f64 {
    let start = Instant::now();
    for _ in 0..calls {
        black_box(f(black_box(a), black_box(b)));
    }
    start.elapsed().as_nanos() as f64 / calls as f64
}

/// Medians of `f` and `g` in ns per call, and the median of their paired
/// ratios f/g.
pub struct Comparison {
    pub f: f64,
    pub g: f64,
    pub paired_ratio: f64,
}

/// Warms up, then interleaves the samples so that drift affects both sides
/// alike; the order within a pair alternates too.
pub fn compare(samples: usize, calls: usize, a: &[f32], b: &[f32], f: Dot, g: Dot) -> Comparison {
    for _ in 0..10 {
        sample(calls, a, b, f);
        sample(calls, a, b, g);
    }
    let (mut fs, mut gs, mut ratios) = (Vec::new(), Vec::new(), Vec::new());
    for i in 0..samples {
        let (tf, tg) = if i % 2 == 0 {
            let tf = sample(calls, a, b, f);
            (tf, sample(calls, a, b, g))
        } else {
            let tg = sample(calls, a, b, g);
            (sample(calls, a, b, f), tg)
        };
        fs.push(tf);
        gs.push(tg);
        ratios.push(tf / tg);
    }
    Comparison {
        f: median(fs),
        g: median(gs),
        paired_ratio: median(ratios),
    }
}
