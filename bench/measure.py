"""The measuring pieces every group of benchmark figures uses: timed runs of a command, the
rounds they take turns in, and the table the ratios are printed in."""

import re
import subprocess

REPEATS = 5


class Report:
    """Collects (figure, measured, target) rows and prints them as one table."""

    def __init__(self):
        self.rows = []

    def ratio(self, name, ours, bound, target, unit="x"):
        value = ours / bound if bound > 0 else float("inf")
        self.rows.append((name, value, target, unit, f"ours {ours:.3f} s, bound {bound:.3f} s"))

    def value(self, name, value, target, unit, detail=""):
        self.rows.append((name, value, target, unit, detail))

    def peak_per_vertex(self, name, peak, fixed_peak, vertices):
        """The row of a run's peak memory per vertex above `fixed_peak` (a small mesh's run's): what
        the mesh itself takes, 64 bytes a vertex at most."""
        detail = f"peak {peak / 2**20:.0f} MiB, fixed {fixed_peak / 2**20:.0f} MiB"
        self.value(name, (peak - fixed_peak) / vertices, 64, " B", detail)

    def note(self, name, seconds, bound, detail):
        """A row without a target: what explains the figure above it."""
        self.rows.append((name, seconds / bound if bound > 0 else float("inf"), None, "x", detail))

    def print(self):
        print()
        print(f"{'figure':58} {'value':>9} {'target':>9}  verdict  detail")
        failed = counted = 0
        for name, value, target, unit, detail in self.rows:
            if target is None:
                print(f"{'  ' + name:58} {value:8.2f}{unit} {'':9}  {'':7}  {detail}")
                continue
            ok = value <= target
            counted += 1
            failed += not ok
            print(f"{name:58} {value:8.2f}{unit} {target:8.2f}{unit}  {'ok' if ok else 'OVER':7}  {detail}")
        print(f"\n{counted - failed} within target, {failed} over")


def run_measured(cmd):
    """Runs a command under GNU time; returns its stdout and its own peak RSS in bytes.

    os.wait4 on a child of this process would not do: a child starts as a copy of the benchmark
    (NumPy loaded) and its peak RSS keeps that size even after exec."""
    proc = subprocess.run(["/usr/bin/time", "-f", "maxrss_kb=%M", *cmd], capture_output=True, text=True)
    if proc.returncode:
        raise RuntimeError(f"{' '.join(cmd)} failed with exit status {proc.returncode}: {proc.stderr[-400:]}")
    peak_kb = int(re.findall(r"maxrss_kb=(\d+)", proc.stderr)[-1])
    return proc.stdout, peak_kb * 1024


def fields(line):
    return {k: v for k, v in re.findall(r"(\w+)=(\S+)", line)}


class Runs:
    """One timed run of a command: `seconds_of` picks the phases that count from its output line."""

    def __init__(self, cmd, seconds_of):
        self.cmd, self.seconds_of = cmd, seconds_of

    def __call__(self):
        out, rss = run_measured(self.cmd)
        return self.seconds_of(fields(out)), rss


def interleaved(*workloads):
    """Runs the workloads in turn, REPEATS rounds; the smallest time of each and the largest
    peak RSS of each. Taking turns lets a slow spell of a shared machine fall on a figure and its
    bound alike, instead of on whichever ran during it."""
    times = [[] for _ in workloads]
    peaks = [0] * len(workloads)
    for _ in range(REPEATS):
        for k, run in enumerate(workloads):
            seconds, rss = run()
            times[k].append(seconds)
            peaks[k] = max(peaks[k], rss)
    return [(min(t), peak) for t, peak in zip(times, peaks)]


def parsebound(tools, path):
    return Runs([tools["parsebound"], path], lambda f: float(f["read_s"]) + float(f["parse_s"]))


def geometry(tools, uri, meshbench="meshbench"):
    return Runs([tools[meshbench], "geometry", uri], lambda f: float(f["load_s"]) + float(f["read_s"]))


def values(tools, uri, dataset, meshbench="meshbench"):
    return Runs([tools[meshbench], "values", uri, dataset], lambda f: float(f["datasets_s"]) + float(f["read_s"]))


def counts(tools, uri):
    out, _ = run_measured([tools["meshbench"], "load", uri])
    found = fields(out)
    return int(found["vertices"]), int(found["faces"])


def binary_load_rows(report, name, target, ours, bound, checksum, load, peak, fixed_peak, vertices):
    """The rows of a binary mesh's load against numpy.fromfile: the figure, what meshbench's own loops
    and our load phase alone cost of it, and the peak memory per vertex."""
    report.ratio(f"{name} load + geometry / numpy.fromfile", ours, bound, target)
    report.note(
        "meshbench's checksum loops alone / the same bound",
        checksum,
        bound,
        f"{checksum:.3f} s over an in-memory engine",
    )
    report.note("our load phase alone / the same bound", load, bound, f"{load:.3f} s")
    report.peak_per_vertex(f"{name} peak memory per vertex", peak, fixed_peak, vertices)
