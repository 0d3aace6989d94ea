//! tfwrap-expand: prints what tfwrap's attributes expand to in a Rust source
//! file. The program is C++ (tools/tfwrap_expand.cpp, linked by build.rs);
//! this entry hands it the command line and exits with its status.

use std::ffi::CString;
use std::os::raw::{c_char, c_int};

extern "C" {
    fn tfwrap_expand_main(argc: c_int, argv: *mut *mut c_char) -> c_int;
}

fn main() {
    let args: Vec<CString> = std::env::args_os().map(arg_bytes).collect();
    let mut argv: Vec<*mut c_char> = args.iter().map(|a| a.as_ptr() as *mut c_char).collect();
    argv.push(std::ptr::null_mut());
    let argc = c_int::try_from(args.len()).expect("too many arguments");
    // SAFETY: `argv` holds `argc` NUL-terminated strings and a null pointer,
    // all alive for the call; the entry reads them and catches its exceptions.
    let status = unsafe { tfwrap_expand_main(argc, argv.as_mut_ptr()) };
    // `exit` flushes the C stdio buffers the program printed through.
    std::process::exit(status);
}

// An argument as the C++ side reads it: its bytes (a path need not be UTF-8).
fn arg_bytes(arg: std::ffi::OsString) -> CString {
    #[cfg(unix)]
    let bytes = std::os::unix::ffi::OsStringExt::into_vec(arg);
    #[cfg(not(unix))]
    let bytes = arg.to_string_lossy().into_owned().into_bytes();
    // An argument cannot hold a NUL on Unix; elsewhere it would cut the text short.
    CString::new(bytes).unwrap_or_else(|e| {
        let end = e.nul_position();
        CString::new(&e.into_vec()[..end]).expect("no NUL before the first")
    })
}
