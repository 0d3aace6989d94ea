//! The README's expansions are this program's output. In README.md, a code
//! block whose introducing line ends with "(`tfwrap-expand` output):" must be
//! exactly what tfwrap-expand prints for the code block before it.

use std::io::Write;
use std::path::Path;
use std::process::{Command, Stdio};

const MARKER: &str = "(`tfwrap-expand` output):";

struct Block {
    line: usize,
    // The last non-empty line of prose before the block.
    intro: String,
    text: String,
}

fn code_blocks(markdown: &str) -> Vec<Block> {
    let mut blocks = Vec::new();
    let mut intro = String::new();
    let mut open: Option<Block> = None;
    for (n, line) in markdown.lines().enumerate() {
        let fence = line.trim_start().starts_with("```");
        match open.as_mut() {
            Some(_) if fence => blocks.extend(open.take()),
            Some(block) => {
                block.text.push_str(line);
                block.text.push('\n');
            }
            None if fence => {
                open = Some(Block {
                    line: n + 1,
                    intro: std::mem::take(&mut intro),
                    text: String::new(),
                })
            }
            None if !line.trim().is_empty() => intro = line.trim().to_string(),
            None => {}
        }
    }
    blocks
}

fn expand(source: &str) -> String {
    let mut child = Command::new(env!("CARGO_BIN_EXE_tfwrap-expand"))
        .arg("-")
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn()
        .expect("tfwrap-expand runs");
    child
        .stdin
        .take()
        .expect("stdin")
        .write_all(source.as_bytes())
        .expect("source written");
    let out = child.wait_with_output().expect("tfwrap-expand finishes");
    assert!(
        out.status.success(),
        "tfwrap-expand failed on:\n{}\n{}",
        source,
        String::from_utf8_lossy(&out.stderr)
    );
    String::from_utf8(out.stdout).expect("UTF-8 output")
}

#[test]
fn readme_expansions_are_the_tools_output() {
    let path = Path::new(env!("CARGO_MANIFEST_DIR")).join("../../README.md");
    let readme = std::fs::read_to_string(&path).expect("README.md");
    let blocks = code_blocks(&readme);
    let mut checked = 0;
    for pair in blocks.windows(2) {
        let (input, expected) = (&pair[0], &pair[1]);
        if !expected.intro.ends_with(MARKER) {
            continue;
        }
        assert_eq!(
            expand(&input.text),
            expected.text,
            "README.md:{}: the expansion of the block at line {} differs from tfwrap-expand's output \
             (left: the tool's, right: the README's)",
            expected.line,
            input.line
        );
        checked += 1;
    }
    assert!(checked > 0, "no block in README.md is marked {}", MARKER);
}
