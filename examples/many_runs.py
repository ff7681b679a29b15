"""The maximum depth of every face over every time step of many result files, on a Dask cluster.

A flood study runs one model many times (design storms, roughness variants, ...) and wants the
envelope: for each face, the deepest water any run reached at any time. Each run's results file is
opened lazily with the zorvane xarray backend, one time step per chunk; the runs are stacked along
a `run` dimension, and the maximum is computed by the workers of a LocalCluster, each worker process
reading the steps it was given from the files itself.

    python examples/many_runs.py [--runs 8] [--steps 12] [--size 50] [--workers 2] [--keep DIR]

The mesh (a size x size grid of quads, as a 2DM file) and the results (ASCII DAT files of depth on
the faces) are made first with zorvane itself, so the example needs nothing but xarray and
dask.distributed.
"""

import argparse
import pathlib
import tempfile
import time

import numpy as np
import xarray as xr
from distributed import Client, LocalCluster

import zorvane


def write_grid_mesh(path, size):
    """A size x size grid of unit quads as a 2DM file; returns its face count."""
    xs, ys = np.meshgrid(np.arange(size + 1, dtype="f8"), np.arange(size + 1, dtype="f8"))
    vertices = np.zeros(xs.size, dtype=[("X", "f8"), ("Y", "f8"), ("Z", "f8")])
    vertices["X"], vertices["Y"] = xs.ravel(), ys.ravel()
    vertices["Z"] = 0.1 * xs.ravel()  # a bed sloping along x
    corner = (np.arange(size)[None, :] + (size + 1) * np.arange(size)[:, None]).ravel()
    faces = np.zeros(corner.size, dtype=[("Vertices", "u4")] + [(f"V{k}", "u4") for k in range(4)])
    faces["Vertices"] = 4
    faces["V0"], faces["V1"], faces["V2"], faces["V3"] = corner, corner + 1, corner + size + 2, corner + size + 1
    mesh = zorvane.PyMesh("2DM")
    mesh.vertices = vertices
    mesh.faces = faces
    mesh.save(str(path))
    return len(faces)


def write_run(mesh_path, path, run, steps, rng):
    """One run's depth on the faces: a flood wave whose peak time and height vary between runs."""
    mesh = zorvane.PyMesh(str(mesh_path))
    faces = mesh.face_count
    group = mesh.add_group("depth", file=str(path), driver="ASCII_DAT", location=zorvane.DataOnFaces)
    peak_step, height = rng.uniform(0.3, 0.7) * steps, 1.0 + 0.25 * run
    spread = rng.uniform(0.5, 1.5, faces)
    for step in range(steps):
        depth = np.zeros(faces, dtype=[("U", "f8")])
        depth["U"] = height * spread * np.exp(-(((step - peak_step) / (0.2 * steps)) ** 2))
        group.add_data(depth, float(step))  # hourly steps
    group.reference_time = "2024-06-01T00:00:00"
    group.save()


def envelope_on_the_cluster(mesh_path, runs, workers):
    """max over runs and time of the depth of every face, computed by the cluster's workers."""
    with (
        LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None) as cluster,
        Client(cluster) as client,
    ):
        # A map over the result files: each opens lazily (no values read here), one step per chunk.
        per_run = [
            xr.open_dataset(mesh_path, engine="zorvane", datasets=[run], chunks={"time": 1})["depth"] for run in runs
        ]
        stacked = xr.concat(per_run, dim="run", coords="minimal", compat="override", join="override")
        envelope = stacked.max(["run", "time"])
        return client.compute(envelope, sync=True)


def envelope_in_numpy(mesh_path, runs):
    """The same envelope read with the module directly, run by run, to check the cluster's answer."""
    best = None
    for run in runs:
        mesh = zorvane.PyMesh(str(mesh_path))
        [depth] = mesh.load_datasets(str(run))
        for step in range(depth.dataset_count):
            values = depth.data(step)["U"]
            best = values if best is None else np.maximum(best, values)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=8)
    parser.add_argument("--steps", type=int, default=12)
    parser.add_argument("--size", type=int, default=50, help="grid side: size x size faces")
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--keep", type=pathlib.Path, help="write the files here and keep them")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        folder = args.keep or pathlib.Path(scratch)
        folder.mkdir(parents=True, exist_ok=True)
        mesh_path = folder / "floodplain.2dm"
        faces = write_grid_mesh(mesh_path, args.size)
        rng = np.random.default_rng(7)
        runs = [folder / f"run{k:03d}_els.dat" for k in range(args.runs)]  # ASCII DAT names face results *_els
        for k, path in enumerate(runs):
            write_run(mesh_path, path, k, args.steps, rng)
        print(f"{args.runs} runs of {args.steps} steps on {faces} faces in {folder}")

        started = time.perf_counter()
        envelope = envelope_on_the_cluster(str(mesh_path), [str(r) for r in runs], args.workers)
        seconds = time.perf_counter() - started
        print(
            f"envelope on {args.workers} worker processes in {seconds:.1f} s: "
            f"max depth {float(envelope.max()):.3f}, mean {float(envelope.mean()):.3f}"
        )
        agrees = np.array_equal(envelope.values, envelope_in_numpy(mesh_path, runs))
        print(f"same as numpy on the module's arrays: {agrees}")
        return 0 if agrees else 1


if __name__ == "__main__":
    raise SystemExit(main())
