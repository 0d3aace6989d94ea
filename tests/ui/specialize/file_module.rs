// `mod k;` under the attribute: rustc refuses the file module in the
// macro's input (E0658, before the macro runs), and the macro adds one error
// saying what to write, instead of a missing file for each copy.
use tfwrap::unsafe_target_feature_specialize;

#[unsafe_target_feature_specialize("sse2", "avx2", dispatch)]
pub mod k;
//~^ ERROR 1: file modules in proc macro input are unstable
//~^^ ERROR 1: #[unsafe_target_feature_specialize(...)] needs the module's items in braces, and `mod k;` takes them from a file
//~+ keep `mod k;` as a plain module and write the copied module inside `k.rs`: `#[tfwrap::unsafe_target_feature_specialize("sse2", "avx2,fma")] pub mod simd { … }`
