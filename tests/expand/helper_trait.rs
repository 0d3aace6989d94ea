// The helper trait of a method, one item per case: where its literal form
// would not compile for code that compiles without the attribute.
#![allow(dead_code, unused_variables, non_camel_case_types, non_snake_case)]

// `Self::X` of a trait impl stays (the supertrait resolves it); bare `Self`
// and `<Self as …>` become the self type; in an array length `Self` is
// generic, so `<S>::N`.
mod self_paths_of_a_trait_impl {
    pub trait Tr {
        type X;
        const N: usize;
        fn f<U: Into<Self::X>>(x: <Self as Tr>::X, y: Vec<(Self,)>) -> [u8; 4]
        where
            U: Copy,
            Self: Sized;
    }
    pub struct S;
    #[tfwrap::unsafe_target_feature("avx2")]
    impl Tr for S {
        fn f<U: Into<Self::X>>(x: <Self as Tr>::X, y: Vec<(Self,)>) -> [u8; Self::N]
        where
            U: Copy,
        {
            [0; Self::N]
        }
        type X = u8;
        const N: usize = 4;
    }
}

// The supertrait resolves `Self::X` also for an item of the trait's own
// supertrait.
mod self_path_of_a_supertrait_item {
    pub trait Base {
        type Y;
    }
    pub trait Tr: Base {
        fn f(y: Self::Y);
    }
    pub struct S;
    impl Base for S {
        type Y = u8;
    }
    #[tfwrap::unsafe_target_feature("avx2")]
    impl Tr for S {
        fn f(y: Self::Y) {}
    }
}

// Elided lifetimes of the header get names, bound again by `'_` in the
// call; a self type with lifetimes passes its implied bounds on, a
// reference's also as a where clause.
mod elided_header_lifetime {
    pub trait Drain {
        type Iter;
        fn drain(self) -> Self::Iter;
    }
    pub struct Guard<'g>(&'g u8);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a> Drain for &'a mut Guard<'_> {
        fn drain(self) -> Self::Iter {}
        type Iter = ();
    }
}

// `&'a T` among the trait's arguments implies `T: 'a`. Whatever follows
// `Self::` (here `Self::item`), the helper trait extends the trait; an
// argument that names a lifetime is then the helper's own parameter, which
// only its impl sets, and the phantom parameter carries it into the method.
mod self_path_gives_a_supertrait {
    pub trait Extend<A> {
        type item: F;
        fn extend(&mut self);
    }
    pub trait F {
        fn f();
    }
    impl F for () {
        fn f() {}
    }
    pub struct V<T>(T);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a, T> Extend<&'a T> for V<T>
    where
        T: Copy,
    {
        fn extend(&mut self) {
            Self::item::f()
        }
        type item = ();
    }
}

// A call through `Self::` is a value, whatever its spelling: no supertrait,
// and the arguments stay as written.
mod self_call_is_a_value {
    pub trait Extend<A> {
        fn extend(&mut self);
        fn New();
    }
    pub struct V<T>(T);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a, T> Extend<&'a T> for V<T>
    where
        T: Copy,
    {
        fn extend(&mut self) {
            Self::New()
        }
        fn New() {}
    }
}

// Only type arguments with a lifetime become parameters: not a lifetime, a
// constant or a type without one. A trait named by a path is imported; by
// one identifier, it is in scope already.
mod which_arguments_become_parameters {
    pub struct Cow<'a, B: ?Sized>(&'a B);
    pub mod m {
        pub trait Tr<'a, A, const N: usize, const M: usize, B> {
            type ID;
            fn f() -> Self::ID;
        }
    }
    pub struct V<T>(T);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a, T, const N: usize> m::Tr<'a, (u8, Cow<'a, [T; N]>), N, { N }, u8> for V<T> {
        fn f() -> Self::ID {}
        type ID = ();
    }
}

// Without a supertrait the arguments stay as they are; a reference nested
// in one still gives its bound, and the phantom carries it.
mod nested_reference_argument {
    pub trait Extend<A> {
        fn extend(&mut self);
    }
    pub struct M<K>(K);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a, K> Extend<(&'a K, u8)> for M<K> {
        fn extend(&mut self) {}
    }
}

// An argument whose lifetime bounds nothing of the impl's stays.
mod lifetime_bounding_nothing {
    pub trait Tr<A> {
        type Out;
        fn f() -> Self::Out;
    }
    pub struct L;
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a> Tr<&'a [u8]> for L {
        fn f() -> Self::Out {}
        type Out = ();
    }
}

// A reference in the header gives `X: 'a` as its parts: each lifetime and
// type parameter that X names (no bound is needed for the predicates
// themselves); a projection or trait object gives nothing.
mod reference_outlives_parts {
    pub trait Tr {
        fn f();
    }
    pub struct Row<'r, T>(&'r T);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a, T: Iterator> Tr for (&'a Row<'_, T>, &'a T::Item, &'a dyn Fn(T)) {
        fn f() {}
    }
}

// A slice or trait object argument may be unsized; its parameter too.
mod unsized_argument {
    pub trait Tr<A: ?Sized> {
        type Out;
        fn f() -> Self::Out;
    }
    pub struct L;
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a, T> Tr<[&'a T]> for L {
        fn f() -> Self::Out {}
        type Out = ();
    }
}

// No `Sized` for a self type that may be unsized.
mod maybe_unsized_self {
    pub trait Add {
        type Output;
        fn f(&self) -> Self::Output;
    }
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<T: ?Sized> Add for T {
        fn f(&self) -> Self::Output {}
        type Output = ();
    }
}

// No `Drop` supertrait (a lint).
mod drop_impl {
    pub struct D;
    #[tfwrap::unsafe_target_feature("avx2")]
    impl Drop for D {
        fn drop(&mut self) {}
    }
}

// A trait object self type keeps bare `Self` (its object lifetime is the
// header's); `Self::N` is still the self type's.
mod trait_object_self {
    pub trait Tr {}
    #[tfwrap::unsafe_target_feature("avx2")]
    impl dyn Tr {
        fn of(b: &Self, c: Box<Self>) -> [u8; Self::N] {
            [0; Self::N]
        }
        const N: usize = 4;
    }
}

// An `impl Trait` result captures what the user's captures (lifetimes it
// names, every type), by the crate's edition; with a generic self type the
// receiver's lifetime is named so that the implied bounds cover it.
mod impl_trait_result {
    pub struct Graph<N>(Vec<N>);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<N> Graph<N> {
        fn weights(&self) -> impl Iterator<Item = &N> {
            self.0.iter()
        }
    }
}

// The impl's bounds, as the helper trait's declaration divides them: the
// trait keeps what only it may state (`?Sized`), the lifetimes' bounds and
// the references' outlives predicates, and with a supertrait the bounds that
// name no lifetime of the impl (the supertrait's arguments may need them);
// the rest stand on the method, where the phantom self type's implied bounds
// make them well-formed.
mod bounds_move_to_the_method {
    use core::marker::PhantomData;
    pub trait Map<'a, K> {}
    pub struct Iter<'a, K, M>(PhantomData<(&'a K, M)>);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a, K, M: Map<'a, K>> Iter<'a, K, M> {
        fn f() {}
    }
}

// Relaxations stay where they were written, the other bounds of the same
// parameter or predicate go; a `for<'b>` predicate goes whole.
mod relaxations_stay {
    use core::marker::PhantomData;
    pub trait Tr<'a> {}
    pub struct S<'a, 'c, T: ?Sized, U: ?Sized>(PhantomData<(&'a (), &'c (), *const T, *const U)>);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a, 'c: 'a, T: ?Sized + Clone, U> S<'a, 'c, T, U>
    where
        U: ?Sized + Tr<'a>,
        'a: 'static,
        for<'b> &'b U: Tr<'b>,
    {
        fn f()
        where
            T: Copy,
        {
        }
    }
}

// A reference's outlives predicate stays; a const parameter as written.
mod reference_predicate_and_const {
    pub trait Tr<'a> {}
    pub trait Tr2 {
        fn f();
    }
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a, T: Tr<'a>, const N: usize> Tr2 for &'a [T; N] {
        fn f() {}
    }
}

// With the supertrait, what its arguments name keeps its bounds (`Pick<T>`
// may need `T: Clone`), and what those bounds name in turn (`U`), except
// those naming a lifetime of the impl, which arguments without one cannot
// need; the others go.
mod supertrait_arguments_keep_bounds {
    use core::marker::PhantomData;
    pub trait Tr<X = ()> {
        type Out;
    }
    pub trait Src<'a> {
        type Item;
    }
    pub trait Pick<T> {
        type Out;
        fn f() -> Self::Out;
    }
    pub struct H<'a, T, U, I>(PhantomData<(&'a T, &'a U, I)>);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a, T: Clone + 'a + Tr<U>, U: Copy + 'a, I: Src<'a>> Pick<T> for H<'a, T, U, I>
    where
        I::Item: Copy,
        T::Out: Tr,
        for<'b> &'b T: Into<U>,
    {
        fn f() -> Self::Out {}
        type Out = ();
    }
}

// Arguments naming a lifetime keep those naming one too.
mod lifetime_arguments_keep_bounds {
    use core::marker::PhantomData;
    pub trait Tr<'a> {}
    pub trait Pick<'a, T> {
        type Out;
        fn f() -> Self::Out;
    }
    pub struct H<'a, T, U>(PhantomData<(&'a T, U)>);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a, T: Tr<'a>, U: Clone> Pick<'a, T> for H<'a, T, U>
    where
        U: Copy,
    {
        fn f() -> Self::Out {}
        type Out = ();
    }
}

// Without a supertrait, every bound goes.
mod no_supertrait_every_bound_goes {
    use core::marker::PhantomData;
    pub trait Pick<T> {
        fn f();
    }
    pub struct H<'a, T>(PhantomData<&'a T>);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a, T: Clone + 'a> Pick<T> for H<'a, T>
    where
        T: Default,
    {
        fn f() {}
    }
}
