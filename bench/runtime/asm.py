#!/usr/bin/env python3
"""Compares functions' machine code in a binary, by demangled symbol name.

  asm.py BINARY show SYM           the normalised listing of SYM
  asm.py BINARY same SYM_A SYM_B   normalised listings of both; prints whether identical
  asm.py BINARY calls SYM [CALLEE...]  the calls and jumps out of SYM; fails if one reaches a CALLEE

Normalising drops addresses: a branch within the function becomes `SELF+offset`
(whatever symbol objdump names it by), RIP-relative displacements become
`rip+X` (the symbol they name is kept), and a crate name in a symbol
(kern_macro, kern_hand) becomes `CRATE`.
"""
import re
import subprocess
import sys


def symbols(binary):
    out = subprocess.run(["nm", "-C", "-S", binary], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in out.splitlines():
        parts = line.split(None, 3)
        if len(parts) == 4 and parts[2] in "tTwW":
            table.setdefault(parts[3], (int(parts[0], 16), int(parts[1], 16)))
    return table


def listing(binary, table, name):
    if name not in table:
        sys.exit(f"symbol not found: {name}\n  candidates: "
                 + ", ".join(s for s in table if name.split("::")[-1] in s))
    addr, size = table[name]
    out = subprocess.run(
        ["objdump", "-d", "-C", "--no-show-raw-insn", "-M", "intel",
         f"--start-address={addr:#x}", f"--stop-address={addr + size:#x}", binary],
        check=True, capture_output=True, text=True).stdout
    insns = []
    for line in out.splitlines():
        m = re.match(r"\s*([0-9a-f]+):\s+(.*)$", line)
        if m:
            insns.append((int(m.group(1), 16), m.group(2).strip()))
    return addr, insns


def normalise(addr, insns, size):
    def target(m):  # a branch target: an offset inside the function, else its symbol
        at = int(m.group(1), 16)
        return f"<SELF+{at - addr:#x}>" if addr <= at < addr + size else f"<{m.group(2)}>"

    lines = []
    for _, text in insns:
        text = re.sub(r"\b([0-9a-f]+) <([^>]*)>", target, text)       # branch/call targets
        text = re.sub(r"rip\+0x[0-9a-f]+", "rip+X", text)
        text = re.sub(r"#\s*[0-9a-f]+ <", "# <", text)                 # RIP-relative comments
        text = re.sub(r"\bkern_(macro|hand)\b", "CRATE", text)
        text = re.sub(r"<[^>]*::_impl_(\w+)\+(0x[0-9a-f]+)>", r"<SELF+\2>", text)
        text = re.sub(r"\s+", " ", text)
        lines.append(text)
    return lines


def main():
    binary, mode, *names = sys.argv[1:]
    table = symbols(binary)
    if mode == "show":
        (name,) = names
        lines = normalise(*listing(binary, table, name), table[name][1])
        print(f"{name}: {len(lines)} instructions")
        sys.stdout.writelines(f"  {l}\n" for l in lines)
        return 0
    if mode == "same":
        a, b = names
        la, lb = (normalise(*listing(binary, table, n), table[n][1]) for n in (a, b))
        same = la == lb
        print(f"{a}: {len(la)} instructions; {b}: {len(lb)} instructions")
        if table[a][0] == table[b][0]:
            print("  (one address: the linker or LLVM merged them)")
        print(f"machine code identical: {'yes' if same else 'no'}")
        if not same:
            import difflib
            sys.stdout.writelines(l + "\n" for l in difflib.unified_diff(la, lb, a, b, lineterm=""))
        return 0 if same else 1
    if mode == "calls":
        caller, *callees = names
        addr, insns = listing(binary, table, caller)
        size = table[caller][1]
        outgoing = []
        for at, text in insns:
            m = re.match(r"(call|jmp)\w*\s+([0-9a-f]+)\s+<([^>]*)>", text)
            indirect = re.match(r"(call|jmp)\w*\s+(?:QWORD PTR |\*|[a-z]+$)", text)
            if m and not addr <= int(m.group(2), 16) < addr + size:
                outgoing.append(f"{m.group(1)} {m.group(3)}")
            elif indirect:
                outgoing.append(text)
        print(f"{caller}: {len(insns)} instructions; outgoing calls/jumps: "
              + ("; ".join(outgoing) if outgoing else "none"))
        hits = [o for o in outgoing for c in callees if c in o]
        print(f"reaches {', '.join(callees)}: {'yes: ' + '; '.join(hits) if hits else 'no (inlined, no dispatch)'}")
        return 1 if hits else 0
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
