"""Timing helpers shared by the build and expansion benchmarks: run a command
and take its wall time and CPU time (user + system of it and every descendant
it waited for) or its peak memory, medians, and the machine's description and load."""
import os
import platform
import statistics
import subprocess
import tempfile
import time


def run(cmd, cwd, env=None, capture=False):
    """Runs `cmd`; returns (wall seconds, cpu seconds, stderr text or None)."""
    wall, usage, err = run_usage(cmd, cwd, env, capture)
    return wall, usage.ru_utime + usage.ru_stime, err


def peak_memory(cmd, cwd, env=None):
    """Runs `cmd`; returns (wall seconds, peak resident bytes of it, as GNU
    time reports it). Not getrusage of our own child: Linux keeps a process's
    peak across exec, so a child forked from this Python process starts with
    Python's resident size (the generated sources: about 150 MiB), which hid
    any smaller peak. GNU time forks the command from its own small process."""
    with tempfile.NamedTemporaryFile("r", suffix=".maxrss") as out:
        wall, _, _ = run_usage(["/usr/bin/time", "-f", "%M", "-o", out.name, *cmd], cwd, env)
        return wall, int(out.read().split()[-1]) * 1024  # KiB


def run_usage(cmd, cwd, env=None, capture=False):
    """Runs `cmd`; returns (wall seconds, its resource usage, stderr text or None)."""
    full_env = dict(os.environ, **(env or {}))
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, env=full_env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE if capture else subprocess.DEVNULL, text=True)
    err = proc.stderr.read() if capture else None
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if proc.stderr:
        proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"failed ({os.waitstatus_to_exitcode(status)}): {' '.join(cmd)} in {cwd}\n{err or ''}")
    return wall, usage, err


def median(xs):
    return statistics.median(xs)


def machine():
    model = "unknown cpu"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    rustc = subprocess.run(["rustc", "--version"], capture_output=True, text=True).stdout.strip()
    return f"{model}, {os.cpu_count()} cpus, {platform.system()} {platform.release()}, {rustc}"


def load():
    """The load averages (1, 5, 15 minutes), as /proc/loadavg gives them."""
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "unknown"


def ratio(a, b):
    return a / b if b else float("nan")
