//! Calls every function made from macro input, where the CPU has AVX2.
#![cfg(target_arch = "x86_64")]
use tfwrap_e2e_macro_input::*;

#[test]
fn macro_made_functions_run() {
    if !is_x86_feature_detected!("avx2") {
        return;
    }
    assert_eq!(len_plus_one(&[1, 2, 3]), 4);
    assert_eq!(str_len_plus_one("ab"), 3);
    assert_eq!(public(), 2);
    assert_eq!(restricted(), 4);
    assert_eq!(body_from_macro(), 7);
    assert_eq!(item_from_macro(9), 10);
    assert_eq!(literal_from_macro(), 3);
    assert_eq!(escaped_literal_from_macro(), 3);
    assert_eq!(expr_literal_from_macro(), 3);
    assert_eq!((escaped(), raw(), raw_hashes()), (4, 5, 6));
    assert_eq!(documented(), 8);
    assert_eq!((through_cfg_attr(), with_cfg_attrs()), (9, 10));
    assert_eq!(*second(&1, &2), 2);
    assert_eq!(Counter(1).bumped(2).0, 3);
    assert_eq!(specialized_sum(), 2 + 10 + 100);
}
