"""A PLY file: its mixed triangles and quadrilaterals coloured by the bed elevation stored on the
vertices, with the mesh's edges drawn over it."""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import zorvane  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"


def main(out_dir):
    mesh = zorvane.Datasource(DATA / "small.ply").load()
    figure, ax = plt.subplots(figsize=(6, 4), layout="constrained")
    zorvane.plot(mesh, "Bed Elevation", ax=ax, cmap="terrain")
    vertices, faces = mesh.vertices, mesh.faces
    for face in faces:
        corners = [face["V%d" % k] for k in range(face["Vertices"])] + [face["V0"]]
        ax.plot(vertices["X"][corners], vertices["Y"][corners], color="black", linewidth=0.8)
    for edge in mesh.edges:
        ends = np.array([edge["START"], edge["END"]])
        ax.plot(vertices["X"][ends], vertices["Y"][ends], color="crimson", linewidth=2)
    target = pathlib.Path(out_dir) / "ply_mesh.png"
    figure.savefig(target, dpi=80)
    print("wrote", target)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
