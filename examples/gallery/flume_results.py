"""A 2DM mesh with DAT results: water depth over the flume bed, and the velocity on the faces
as a magnitude with arrows, at the last time step of the flood wave."""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import zorvane  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"


def main(out_dir):
    mesh = zorvane.Datasource(DATA / "flume.2dm").load()
    [depth] = mesh.load_datasets(DATA / "flume_depth.dat")
    [velocity] = mesh.load_datasets(DATA / "flume_velocity_els.dat")
    last = depth.dataset_count - 1

    figure, (top, bottom) = plt.subplots(2, 1, figsize=(8, 6), layout="constrained")
    zorvane.plot(mesh, depth, last, ax=top, cmap="Blues")
    zorvane.plot(mesh, velocity, last, ax=bottom, cmap="magma")
    target = pathlib.Path(out_dir) / "flume_results.png"
    figure.savefig(target, dpi=80)
    print("wrote", target)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
