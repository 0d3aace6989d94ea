// Misuse of `dispatch`: argument errors replace the whole module; an error
// about a function asked for by name replaces only the dispatching module,
// so the copies are still there.
use tfwrap::unsafe_target_feature_specialize;

#[unsafe_target_feature_specialize(dispatch)] //~ ERROR 36: `dispatch` needs at least one feature set to choose from
mod no_feature_set {}

#[unsafe_target_feature_specialize("sse2", dispatch())] //~ ERROR 53: unexpected end of input, expected `static` or a function name
mod empty_list {}

#[unsafe_target_feature_specialize("sse2", dispatch("f"))] //~ ERROR 53: expected `static` or a function name
mod quoted_name {}

#[unsafe_target_feature_specialize("sse2", dispatch(f g))] //~ ERROR 55: expected `,`
mod missing_comma {}

#[unsafe_target_feature_specialize("sse2", dispatch(f, f))] //~ ERROR 56: `f` is named twice
mod named_twice {}

#[unsafe_target_feature_specialize("sse2", dispatch, dispatch(static))] //~ ERROR 54: `dispatch` is given twice
mod dispatch_twice {}

#[unsafe_target_feature_specialize("sse2", dispatch[f])] //~ ERROR 52: expected `,`
mod brackets {}

#[unsafe_target_feature_specialize("sse2", dispatch(missing))] //~ ERROR 53: cannot dispatch `missing`: no function of that name in `unknown`
mod unknown {
    pub fn f() {}
}

#[unsafe_target_feature_specialize("sse2", "avx2", dispatch(wide))] //~ ERROR 61: cannot dispatch `wide`: `not_in_every_copy_sse2` has no `wide`
pub mod not_in_every_copy {
    #[for_target_feature("avx2")]
    pub fn wide() {}
}

#[unsafe_target_feature_specialize("sse2", dispatch(helper))] //~ ERROR 53: cannot dispatch `helper`: it is not public
mod private {
    fn helper() {}
}

#[unsafe_target_feature_specialize("sse2", dispatch(lanes))] //~ ERROR 53: cannot dispatch `lanes`: each copy returns its own `impl Trait` type
pub mod opaque {
    pub fn lanes() -> impl Iterator<Item = usize> {
        0..4
    }
}

#[unsafe_target_feature_specialize("sse2", dispatch(acc))] //~ ERROR 53: cannot dispatch `acc`: its signature names `Acc`, which each copy defines for itself
pub mod own_type {
    pub struct Acc(pub f32);
    pub fn acc() -> Acc {
        Acc(0.0)
    }
}

#[unsafe_target_feature_specialize("sse2", "avx2", dispatch(load))] //~ ERROR 61: cannot dispatch `load`: its signature in `differing_avx2` differs from the one in `differing_sse2`
pub mod differing {
    #[for_target_feature("sse2")]
    pub fn load(x: &[f32; 4]) -> f32 {
        x[0]
    }
    #[for_target_feature("avx2")]
    pub fn load(x: &[f32; 8]) -> f32 {
        x[0]
    }
}

// The copies stand beside the errors.
pub fn copies_exist() -> f32 {
    not_in_every_copy_avx2::wide;
    opaque_sse2::lanes().count() as f32 + own_type_sse2::acc().0
}

// A module that already uses a name the tables take compiled before tables
// existed: it keeps its copies and dispatchers, and gets no tables.
#[unsafe_target_feature_specialize("sse2", dispatch)]
pub mod table_fn {
    pub fn tables() {}
}

#[unsafe_target_feature_specialize("sse2", dispatch)]
pub mod lookup_table {
    const TABLE: [u8; 16] = [0; 16];
    pub fn shuffle() -> u8 {
        TABLE[0]
    }
}

pub fn copies_are_still_there() -> u8 {
    table_fn_sse2::tables();
    table_fn::tables();
    lookup_table_sse2::shuffle() + lookup_table::shuffle()
}
