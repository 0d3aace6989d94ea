//! Times the dot-product kernel written through tfwrap against the same body
//! written by hand: interleaved samples, median time per call, and their ratio.
//!
//!   bench_runtime [--samples S] [--calls C] [--len L]
use std::hint::black_box;
use std::time::Instant;

fn arg(name: &str, default: usize) -> usize {
    let args: Vec<String> = std::env::args().collect();
    args.iter()
        .position(|a| a == name)
        .and_then(|i| args.get(i + 1))
        .map(|v| v.parse().expect("a number"))
        .unwrap_or(default)
}

fn median(mut v: Vec<f64>) -> f64 {
    v.sort_by(|a, b| a.partial_cmp(b).unwrap());
    let n = v.len();
    if n % 2 == 1 {
        v[n / 2]
    } else {
        (v[n / 2 - 1] + v[n / 2]) / 2.0
    }
}

// Nanoseconds per call of `f` over `calls` calls.
fn sample(calls: usize, a: &[f32], b: &[f32], f: fn(&[f32], &[f32]) -> f32) -> f64 {
    let start = Instant::now();
    for _ in 0..calls {
        black_box(f(black_box(a), black_box(b)));
    }
    start.elapsed().as_nanos() as f64 / calls as f64
}

fn main() {
    // The safe wrappers are only sound on a processor with these features.
    if !(is_x86_feature_detected!("avx2") && is_x86_feature_detected!("fma")) {
        println!("skipped: this processor lacks avx2 or fma");
        return;
    }
    let samples = arg("--samples", 301);
    let calls = arg("--calls", 20_000);
    let len = arg("--len", 1024);

    let a: Vec<f32> = (0..len).map(|i| ((i * 7919) % 1000) as f32 / 1000.0).collect();
    let b: Vec<f32> = (0..len).map(|i| ((i * 104_729) % 1000) as f32 / 1000.0).collect();
    let via_macro: fn(&[f32], &[f32]) -> f32 = |a, b| kern_macro::dot(a, b);
    let by_hand: fn(&[f32], &[f32]) -> f32 = |a, b| kern_hand::dot(a, b);
    let in_module: fn(&[f32], &[f32]) -> f32 = |a, b| kern_macro::kern::dot(a, b);
    assert_eq!(via_macro(&a, &b).to_bits(), by_hand(&a, &b).to_bits());
    assert_eq!(in_module(&a, &b).to_bits(), by_hand(&a, &b).to_bits());
    let cos = kern_macro::kern::cosine(&a, &b);
    assert!(cos > 0.0 && cos <= 1.0 + 1e-6);
    let means = [kern_macro::simd_sse2::mean(&a), kern_macro::simd_avx2_fma::mean(&a)];
    assert!(means.iter().all(|m| (m - means[0]).abs() < 1e-3 && *m > 0.0));

    // Warm up, then interleave so that drift affects both sides alike; the
    // order within a pair alternates too.
    for _ in 0..10 {
        sample(calls, &a, &b, via_macro);
        sample(calls, &a, &b, by_hand);
    }
    let (mut m, mut h, mut ratios) = (Vec::new(), Vec::new(), Vec::new());
    for i in 0..samples {
        let (tm, th) = if i % 2 == 0 {
            let tm = sample(calls, &a, &b, via_macro);
            (tm, sample(calls, &a, &b, by_hand))
        } else {
            let th = sample(calls, &a, &b, by_hand);
            (sample(calls, &a, &b, via_macro), th)
        };
        m.push(tm);
        h.push(th);
        ratios.push(tm / th);
    }
    let (mm, mh) = (median(m), median(h));
    println!("dot product, {len} f32, {samples} samples x {calls} calls (medians)");
    println!("  through tfwrap : {mm:.2} ns/call");
    println!("  hand-written   : {mh:.2} ns/call");
    println!("  ratio macro/hand: {:.4} (of medians); median of paired ratios {:.4}", mm / mh, median(ratios));
}
