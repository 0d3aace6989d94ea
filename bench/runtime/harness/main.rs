//! Times the dot-product kernel written through tfwrap against the same body
//! written by hand: interleaved samples, median time per call, and their ratio.
//!
//!   bench_runtime [--samples S] [--calls C] [--len L]
mod timing;

use timing::{arg, compare, Dot};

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
    let via_macro: Dot = |a, b| kern_macro::dot(a, b);
    let by_hand: Dot = |a, b| kern_hand::dot(a, b);
    let in_module: Dot = |a, b| kern_macro::kern::dot(a, b);
    assert_eq!(via_macro(&a, &b).to_bits(), by_hand(&a, &b).to_bits());
    assert_eq!(in_module(&a, &b).to_bits(), by_hand(&a, &b).to_bits());
    let cos = kern_macro::kern::cosine(&a, &b);
    assert!(cos > 0.0 && cos <= 1.0 + 1e-6);
    let means = [kern_macro::simd_sse2::mean(&a), kern_macro::simd_avx2_fma::mean(&a)];
    assert!(means.iter().all(|m| (m - means[0]).abs() < 1e-3 && *m > 0.0));

    let c = compare(samples, calls, &a, &b, via_macro, by_hand);
    println!("dot product, {len} f32, {samples} samples x {calls} calls (medians)");
    println!("  through tfwrap : {:.2} ns/call", c.f);
    println!("  hand-written   : {:.2} ns/call", c.g);
    println!("  ratio macro/hand: {:.4} (of medians); median of paired ratios {:.4}", c.f / c.g, c.paired_ratio);
}
