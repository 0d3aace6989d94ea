//! Times the demo's dot product called through tfwrap's dispatching module,
//! and through the table that `kernels::table()` hands out, against a direct
//! call of the copy they pick here (AVX2+FMA): interleaved samples, medians
//! per call, at 1 KiB and 64 KiB per input vector; and the same for a
//! generic dot product, whose dispatcher detects on each call.
//!
//!   bench_dispatch [--samples S] [--calls C]   (C: calls per sample at 1 KiB)
mod timing;

use std::hint::black_box;

use kern_macro::demo::kernels;
use timing::{arg, compare, Dot};

fn main() {
    // Calling the copy directly is only sound with these features.
    if !(is_x86_feature_detected!("avx2") && is_x86_feature_detected!("fma")) {
        println!("skipped: this processor lacks avx2 or fma");
        return;
    }
    assert_eq!(kernels::copy(), "kernels_avx2_fma");
    assert_eq!(kernels::table().name(), "kernels_avx2_fma");
    let samples = arg("--samples", 301);
    let calls = arg("--calls", 20_000);
    let build = if cfg!(all(target_feature = "avx2", target_feature = "fma")) {
        "built with +avx2,+fma: the choice is made at compile time"
    } else {
        "baseline build: the features are detected at run time"
    };
    println!("dispatching module against the copy it calls ({build})");

    // Hidden from the optimiser, so that each side stays one call of the
    // function under test.
    let dispatched: Dot = black_box(kern_macro::dot_dispatched);
    let direct: Dot = black_box(kern_macro::dot_direct);
    // The table as a program holds it: fetched once, its pointer called.
    let held: &kernels::Table = black_box(kernels::table());
    let through_table: Dot = held.dot;
    let generic_dispatched: Dot = black_box(kern_macro::dot_generic_dispatched);
    let generic_direct: Dot = black_box(kern_macro::dot_generic_direct);
    for bytes in [1024, 64 * 1024] {
        let len = bytes / std::mem::size_of::<f32>();
        let a: Vec<f32> = (0..len)
            .map(|i| ((i * 7919) % 1000) as f32 / 1000.0)
            .collect();
        let b: Vec<f32> = (0..len)
            .map(|i| ((i * 104_729) % 1000) as f32 / 1000.0)
            .collect();
        assert_eq!(dispatched(&a, &b).to_bits(), direct(&a, &b).to_bits());
        assert_eq!(through_table(&a, &b).to_bits(), direct(&a, &b).to_bits());
        assert_eq!(
            generic_dispatched(&a, &b).to_bits(),
            generic_direct(&a, &b).to_bits()
        );
        // About the same time per sample at either size.
        let n = (calls * 1024 / bytes).max(1);
        let c = compare(samples, n, &a, &b, dispatched, direct);
        println!(
            "dot product, {} KiB per input ({len} f32), {samples} samples x {n} calls (medians)",
            bytes / 1024
        );
        println!("  through kernels::dot        : {:.2} ns/call", c.f);
        println!("  kernels_avx2_fma::dot direct: {:.2} ns/call", c.g);
        println!(
            "  ratio dispatched/direct: {:.4} (of medians); median of paired ratios {:.4}",
            c.f / c.g,
            c.paired_ratio
        );
        let t = compare(samples, n, &a, &b, through_table, direct);
        println!(
            "  through the held table (kernels::table().dot): {:.2} ns against {:.2} ns direct",
            t.f, t.g
        );
        println!(
            "  ratio table/direct: {:.4} (of medians); median of paired ratios {:.4}",
            t.f / t.g,
            t.paired_ratio
        );
        let g = compare(samples, n, &a, &b, generic_dispatched, generic_direct);
        println!("  a generic dot of the same size, detection on each call: {:.2} ns against {:.2} ns direct", g.f, g.g);
        println!(
            "  ratio dispatched/direct: {:.4} (of medians); median of paired ratios {:.4}",
            g.f / g.g,
            g.paired_ratio
        );
    }
}
