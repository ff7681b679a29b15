"""Threaded figures for bench/run.py: the text readers at 1, 2, 4 and 8 threads, and how the 2DM
reader grows with the mesh at 4 threads.

Every figure is a ratio to the one-core parse bound of the same file (parsebound, on one CPU of
the set). The threaded runs get a set of CPUs picked as the one-CPU figures pick theirs (the last
of the allowed CPUs, so the bound's CPU is one of them) and ZORVANE_THREADS caps the engine's
threads at each count.
"""

import os
import subprocess
import sys

from measure import geometry, interleaved, parsebound, run_measured, values

THREAD_COUNTS = (1, 2, 4, 8)
# Ratio to the one-core bound each thread count must reach (None: printed without a target).
TARGETS = {1: 1.3, 2: None, 4: 0.35, 8: 0.22}
SCALING_SIDES = (500, 1000, 1414, 2000)  # 250k, 1M, 2M and 4M vertices
SCALING_THREADS = 4


def cpu_set(count):
    """The last `count` CPUs the benchmark was started on (fewer when it has fewer)."""
    return sorted(ALLOWED)[-count:]


ALLOWED = set(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else set()


class Threaded:
    """A run of `inner` (a bench Runs) on `threads` threads over the CPU set."""

    def __init__(self, inner, threads, cpus):
        self.inner, self.threads, self.cpus = inner, threads, cpus

    def __call__(self):
        saved = os.sched_getaffinity(0)
        os.environ["ZORVANE_THREADS"] = str(self.threads)
        try:
            os.sched_setaffinity(0, self.cpus)
            return self.inner()
        finally:
            os.sched_setaffinity(0, saved)
            del os.environ["ZORVANE_THREADS"]


def thread_figures(report, name, ours, bound):
    """`ours` and `bound` are bench Runs of one file; one row per thread count."""
    cpus = cpu_set(max(THREAD_COUNTS))
    # One thread runs on the bound's own CPU: the CPUs of a shared machine can differ by up to 2x
    # at a time, and the one-thread figure compares the same work on one core.
    runs = [Threaded(ours, threads, cpus if threads > 1 else cpu_set(1)) for threads in THREAD_COUNTS]
    results = interleaved(bound, *runs)
    (bound_s, _), timed = results[0], results[1:]
    for threads, (seconds, _) in zip(THREAD_COUNTS, timed):
        row = f"{name} at {threads} thread{'s' if threads > 1 else ''} / one-core parsebound"
        if TARGETS[threads] is None:
            report.note(row, seconds, bound_s, f"{seconds:.3f} s on {len(cpus)} CPUs")
        else:
            report.ratio(row, seconds, bound_s, TARGETS[threads])


def scaling_figures(report, tools, shared, data):
    """The 2DM reader at 4 threads from 250k to 4M vertices; the 4M figure at most 4.4x the 1M one."""
    perfgen = os.path.join(shared, "tools", "perfgen.py")
    cpus = cpu_set(SCALING_THREADS)
    runs = []
    for side in SCALING_SIDES:
        path = os.path.join(data, f"grid_{side}.2dm")
        if not os.path.exists(path):
            subprocess.run(
                [sys.executable, perfgen, data, str(side), str(side), str(side)], check=True, stdout=subprocess.DEVNULL
            )
        runs.append(Threaded(geometry(tools, path), SCALING_THREADS, cpus))
    # The sizes take turns, as a figure and its bound do: the table compares them with each other.
    seconds = {side: result[0] for side, result in zip(SCALING_SIDES, interleaved(*runs))}
    base, largest = SCALING_SIDES[1], SCALING_SIDES[-1]
    for side in SCALING_SIDES:
        report.note(
            f"2DM at 4 threads, {side * side / 1e6:.2f}M vertices / the {base * base / 1e6:g}M figure",
            seconds[side],
            seconds[base],
            f"{seconds[side]:.3f} s",
        )
    report.ratio(
        f"2DM at 4 threads: {largest * largest / 1e6:g}M vertices / {base * base / 1e6:g}M vertices",
        seconds[largest],
        seconds[base],
        4.4,
    )


def cpu_ticks(cpus):
    """(stolen, wanted) clock ticks of `cpus` so far from /proc/stat: the time the host ran something
    else on them while they had work, and that time plus what they ran (None where unknown)."""
    try:
        with open("/proc/stat") as stat:
            lines = stat.read().splitlines()
    except OSError:
        return None
    names = {f"cpu{cpu}" for cpu in cpus}
    stolen = wanted = 0
    for line in lines:
        name, *ticks = line.split()
        if name in names and len(ticks) >= 8:
            user, nice, system, _idle, _iowait, irq, softirq, steal = (int(t) for t in ticks[:8])
            stolen += steal
            wanted += user + nice + system + irq + softirq + steal
    return (stolen, wanted) if wanted else None


def stolen_time_row(report, before, after, cpus):
    """How much of the threaded CPUs' time the host took while the figures ran: on a shared virtual
    machine it slows the threaded runs (every thread of a batch waits for the slowest) far more
    than the one-core bound, and explains figures over target that the code did not cause."""
    if before is None or after is None or after[1] <= before[1]:
        return
    share = 100.0 * (after[0] - before[0]) / (after[1] - before[1])
    report.value(f"CPU time the host took from CPUs {cpus[0]}-{cpus[-1]} meanwhile", share, None, "%", "steal time")


def threaded_reader_figures(report, tools, shared, data, size, work):
    cpus = cpu_set(max(THREAD_COUNTS))
    before = cpu_ticks(cpus)
    grid = os.path.join(data, f"grid_{size}")
    for name, path in (("2DM", grid + ".2dm"), ("ASCII PLY", grid + "_ascii.ply")):
        thread_figures(report, name, geometry(tools, path), parsebound(tools, path))
    dat_mesh, ascii_dat = os.path.join(data, "grid_dat.2dm"), os.path.join(work, "ascii.dat")
    if not os.path.exists(ascii_dat):  # the DAT figures write it when they run first
        run_measured([tools["meshbench"], "writedat", dat_mesh, ascii_dat, "ASCII_DAT", "20"])
    thread_figures(report, "ASCII DAT", values(tools, dat_mesh, ascii_dat), parsebound(tools, ascii_dat))
    scaling_figures(report, tools, shared, data)
    stolen_time_row(report, before, cpu_ticks(cpus), cpus)
