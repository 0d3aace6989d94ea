// Parameters whose pattern the wrapper could not pass on: only identifiers
// and `_` are accepted, and no parameter may carry attributes.
use tfwrap::unsafe_target_feature;

pub struct Point {
    pub x: u32,
    pub y: u32,
}

#[unsafe_target_feature("avx2")]
pub fn tuple((a, b): (u32, u32)) -> u32 { //~ ERROR 14: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] passes each parameter on by name; bind it to a name (`point: Point`) and destructure it in the body
    a + b
}

#[unsafe_target_feature("avx2")]
pub fn reference(n: u8, &x: &u32) -> u32 { //~ ERROR 25: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] passes each parameter on by name; bind it to a name (`point: Point`) and destructure it in the body
    x + n as u32
}

#[unsafe_target_feature("avx2")]
pub fn destructure(Point { x, y }: Point) -> u32 { //~ ERROR 20: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] passes each parameter on by name; bind it to a name (`point: Point`) and destructure it in the body
    x + y
}

#[unsafe_target_feature("avx2")]
pub fn attributed(#[allow(unused)] x: u32) {} //~ ERROR 19: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] writes each parameter twice, on the safe wrapper and on the inner function, and cannot tell where an attribute on one belongs; remove it

// The parameter is reported even when an attribute is refused too.
#[unsafe_target_feature("avx2")]
#[cold]
pub fn both([a]: [u8; 1]) -> u8 { //~ ERROR 13: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] passes each parameter on by name; bind it to a name (`point: Point`) and destructure it in the body
    a
}
