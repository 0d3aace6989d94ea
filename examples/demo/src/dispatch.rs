//! What the demo runs each kernel through: the scalar reference, the table
//! of each copy that tfwrap lists for this CPU, and tfwrap's dispatching
//! module. tfwrap makes the tables and the CPU checks; nothing here decides
//! whether a copy can run.

use crate::kernels::scalar;

#[cfg(target_arch = "x86_64")]
use crate::kernels::kernels;

/// One way to call the kernels.
#[derive(Clone, Copy)]
pub enum Kernels {
    /// The plain-Rust reference, which runs everywhere.
    Scalar,
    /// A copy's table, which `kernels::tables()` hands out only when this
    /// CPU can run the copy.
    #[cfg(target_arch = "x86_64")]
    Copy(&'static kernels::Table),
    /// A copy that this CPU cannot run: only its name.
    Skipped(&'static str),
    /// The dispatching module, which calls the best copy on every call.
    #[cfg(target_arch = "x86_64")]
    Dispatched,
}

impl Kernels {
    pub fn name(self) -> &'static str {
        match self {
            Kernels::Scalar => "scalar",
            #[cfg(target_arch = "x86_64")]
            Kernels::Copy(t) => t.name(),
            Kernels::Skipped(name) => name,
            #[cfg(target_arch = "x86_64")]
            Kernels::Dispatched => "kernels",
        }
    }

    pub fn dot(self, a: &[f32], b: &[f32]) -> f32 {
        match self {
            #[cfg(target_arch = "x86_64")]
            Kernels::Copy(t) => (t.dot)(a, b),
            #[cfg(target_arch = "x86_64")]
            Kernels::Dispatched => kernels::dot(a, b),
            _ => scalar::dot(a, b),
        }
    }

    pub fn sum_sq(self, xs: &[f32]) -> f32 {
        match self {
            #[cfg(target_arch = "x86_64")]
            Kernels::Copy(t) => (t.sum_sq)(xs),
            #[cfg(target_arch = "x86_64")]
            Kernels::Dispatched => kernels::sum_sq(xs),
            _ => scalar::sum_sq(xs),
        }
    }

    pub fn count_byte(self, hay: &[u8], needle: u8) -> usize {
        match self {
            #[cfg(target_arch = "x86_64")]
            Kernels::Copy(t) => (t.count_byte)(hay, needle),
            #[cfg(target_arch = "x86_64")]
            Kernels::Dispatched => kernels::count_byte(hay, needle),
            _ => scalar::count_byte(hay, needle),
        }
    }
}

/// Scalar first, then every copy from the narrowest to the widest
/// instruction set (those this CPU cannot run as `Skipped`), then the
/// dispatching module.
pub fn all() -> Vec<Kernels> {
    let mut all = vec![Kernels::Scalar];
    #[cfg(target_arch = "x86_64")]
    {
        for (name, table) in kernels::tables() {
            all.push(table.map_or(Kernels::Skipped(name), Kernels::Copy));
        }
        all.push(Kernels::Dispatched);
    }
    all
}

/// The copy whose table `kernels::table()` holds: the one the dispatchers call.
pub fn chosen() -> &'static str {
    #[cfg(target_arch = "x86_64")]
    return kernels::table().name();
    #[cfg(not(target_arch = "x86_64"))]
    return Kernels::Scalar.name();
}

/// One line per table: its copy, its features, and the copy that its
/// functions report running (`copy` is one of the dispatched functions).
pub fn describe() -> Vec<String> {
    let mut lines = Vec::new();
    #[cfg(target_arch = "x86_64")]
    {
        for (name, table) in kernels::tables() {
            lines.push(match table {
                Some(t) => format!(
                    "kernels::tables(): {name:<17} features {:<9} holds {}",
                    t.features().join(","),
                    (t.copy)()
                ),
                None => format!("kernels::tables(): {name:<17} not on this CPU"),
            });
        }
        let t = kernels::table();
        lines.push(format!(
            "kernels::table():  {:<17} features {:<9} holds {}",
            t.name(),
            t.features().join(","),
            (t.copy)()
        ));
        lines.push(format!("dispatchers call:  {}", kernels::copy()));
    }
    #[cfg(not(target_arch = "x86_64"))]
    lines.push("no copies on this target: scalar only".to_string());
    lines
}
