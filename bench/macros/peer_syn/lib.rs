//! A conventional syn-based attribute macro doing the same wrapper expansion as
//! tfwrap for free functions (and the functions of a module), so that build and
//! expansion times can be compared with the usual way of writing such a macro.
//!
//! `#[peer_syn::unsafe_target_feature("avx2")] fn f(x: T) -> R { body }` becomes
//! `#[inline(always)] fn f(x: T) -> R { #[target_feature(enable = "avx2")]
//! unsafe fn _impl_f(x: T) -> R { body } unsafe { _impl_f(x) } }`.
use proc_macro::TokenStream;
use proc_macro2::TokenStream as TokenStream2;
use quote::{format_ident, quote};
use syn::punctuated::Punctuated;
use syn::spanned::Spanned;
use syn::{parse_macro_input, FnArg, Item, ItemFn, LitStr, Pat, PatIdent, PatType, Token};

const UNSUPPORTED: &str = "unsupported by #[unsafe_target_feature(...)]";

#[proc_macro_attribute]
pub fn unsafe_target_feature(attr: TokenStream, item: TokenStream) -> TokenStream {
    let features = parse_macro_input!(attr as LitStr);
    let item = parse_macro_input!(item as Item);
    match item {
        Item::Fn(func) => expand_fn(&features, func),
        Item::Mod(mut module) => match module.content.take() {
            Some((brace, items)) => {
                let items = items
                    .into_iter()
                    .map(|item| match item {
                        Item::Fn(func) => Item::Verbatim(expand_fn(&features, func)),
                        other => other,
                    })
                    .collect();
                module.content = Some((brace, items));
                quote!(#module)
            }
            None => syn::Error::new(module.span(), UNSUPPORTED).to_compile_error(),
        },
        other => syn::Error::new(other.span(), UNSUPPORTED).to_compile_error(),
    }
    .into()
}

fn expand_fn(features: &LitStr, func: ItemFn) -> TokenStream2 {
    let ItemFn { attrs, vis, sig, block } = func;
    if sig.constness.is_some()
        || sig.asyncness.is_some()
        || sig.abi.is_some()
        || sig.variadic.is_some()
    {
        return syn::Error::new(sig.span(), UNSUPPORTED).to_compile_error();
    }
    // An unsafe function only gains the attribute.
    if sig.unsafety.is_some() {
        return quote! { #(#attrs)* #[target_feature(enable = #features)] #vis #sig #block };
    }

    let mut outer_inputs: Punctuated<FnArg, Token![,]> = Punctuated::new();
    let mut call_args = Vec::with_capacity(sig.inputs.len());
    for (position, input) in sig.inputs.iter().enumerate() {
        let typed = match input {
            FnArg::Typed(typed) => typed,
            FnArg::Receiver(receiver) => {
                return syn::Error::new(receiver.span(), UNSUPPORTED).to_compile_error()
            }
        };
        let name = match &*typed.pat {
            Pat::Ident(pat) => pat.ident.clone(),
            Pat::Wild(wild) => {
                format_ident!("__arg_{}__", position, span = wild.underscore_token.span)
            }
            other => return syn::Error::new(other.span(), UNSUPPORTED).to_compile_error(),
        };
        outer_inputs.push(FnArg::Typed(PatType {
            attrs: Vec::new(),
            pat: Box::new(Pat::Ident(PatIdent {
                attrs: Vec::new(),
                by_ref: None,
                mutability: None,
                ident: name.clone(),
                subpat: None,
            })),
            colon_token: typed.colon_token,
            ty: typed.ty.clone(),
        }));
        call_args.push(name);
    }

    // `#[inline]` moves to the inner function; everything else stays on the wrapper.
    let (inline, outer_attrs): (Vec<_>, Vec<_>) =
        attrs.into_iter().partition(|a| a.path.is_ident("inline"));
    let name = &sig.ident;
    let inner = format_ident!("_impl_{}", name, span = name.span());
    let inner_inputs = &sig.inputs;
    let output = &sig.output;
    let (header, args, where_clause) = sig.generics.split_for_impl();
    let turbofish = args.as_turbofish();
    quote! {
        #[inline(always)]
        #(#outer_attrs)*
        #vis fn #name #header (#outer_inputs) #output #where_clause {
            #[target_feature(enable = #features)]
            #(#inline)*
            unsafe fn #inner #header (#inner_inputs) #output #where_clause #block
            unsafe { #inner #turbofish (#(#call_args),*) }
        }
    }
}
