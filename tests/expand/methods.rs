// Methods of an impl block, one item per case: the wrapper, its local helper
// trait with the `unsafe fn`, the implementation with the user's body, and
// the call through the trait.
#![allow(dead_code, unused_variables, unused_mut, improper_ctypes_definitions)]

// A trait impl: the body sees the trait.
mod trait_impl {
    pub struct S<T>(T);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<T: Clone> core::ops::Add for S<T> {
        type Output = S<T>;
        fn add(self, rhs: S<T>) -> S<T> {
            rhs
        }
    }
}

// Bare `Self` in the declaration is the self type.
mod returns_self {
    pub struct S;
    #[tfwrap::unsafe_target_feature("avx2")]
    impl S {
        pub fn new() -> Self {
            S
        }
    }
}

// The expansion printed inside its block: a shared receiver is passed on.
mod shared_receiver {
    pub struct S;
    #[tfwrap::unsafe_target_feature("avx2")]
    impl S {
        fn f(&self) {}
    }
}

// The method's type parameters go in the call's turbofish.
mod method_generics {
    pub struct S;
    #[tfwrap::unsafe_target_feature("avx2")]
    impl S {
        fn get<U: Into<u32>>(&self, u: U) {}
    }
}

// The impl's arguments keep their lifetimes; the method's turbofish does not.
mod impl_lifetime {
    pub struct S<'a>(&'a u8);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<'a> S<'a> {
        fn f<'b>(&'b self, x: &'a u8) {}
    }
}

// The impl's where clause joins the method's in the declaration.
mod where_clauses {
    pub struct S<T>(T);
    #[tfwrap::unsafe_target_feature("avx2")]
    impl<T> S<T>
    where
        T: Copy,
    {
        fn f(&self)
        where
            T: Clone,
        {
        }
    }
}

mod mut_receiver_wildcard {
    pub struct S;
    #[tfwrap::unsafe_target_feature("avx2")]
    impl S {
        fn f(&mut self, _: u8) {}
    }
}

// A by-value `mut self` keeps its `mut` only where the body is.
mod mut_self_by_value {
    pub struct S;
    #[tfwrap::unsafe_target_feature("avx2")]
    impl S {
        fn f(mut self, mut x: u8) {}
    }
}

// `#[inline]` goes to the implementation only.
mod method_attrs {
    pub struct S;
    #[tfwrap::unsafe_target_feature("avx2")]
    impl S {
        #[inline(always)]
        /// D
        fn f() {}
    }
}

// Raw names: the generated names drop `r#`.
mod raw_method_name {
    pub struct S;
    #[tfwrap::unsafe_target_feature("avx2")]
    impl S {
        fn r#type() {}
    }
}

// An already-unsafe method gains the feature in place; its typed receiver
// and its patterns are not examined.
mod unsafe_method {
    use std::rc::Rc;
    pub struct S;
    #[tfwrap::unsafe_target_feature("avx2")]
    impl S {
        #[must_use]
        unsafe fn f(self: Rc<Self>) {}
        unsafe extern "C" fn g(&self, (a, b): (u8, u8)) {}
    }
}
