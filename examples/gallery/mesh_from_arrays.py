"""A mesh built from NumPy arrays: a ring of quadrilaterals around a round hole, with a result on
its faces added as a dataset group, saved to PLY and read back before it is drawn."""

import pathlib
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import zorvane  # noqa: E402

RINGS, SPOKES = 6, 48


def ring_mesh(path):
    radius = np.linspace(1.0, 3.0, RINGS)
    angle = np.linspace(0, 2 * np.pi, SPOKES, endpoint=False)
    r, a = np.meshgrid(radius, angle, indexing="ij")
    vertices = np.zeros(r.size, dtype=[("X", "f8"), ("Y", "f8"), ("Z", "f8")])
    vertices["X"], vertices["Y"] = (r * np.cos(a)).ravel(), (r * np.sin(a)).ravel()
    quads = []
    for ring in range(RINGS - 1):
        for spoke in range(SPOKES):
            a0, a1 = ring * SPOKES + spoke, ring * SPOKES + (spoke + 1) % SPOKES
            quads.append((4, a0, a1, a1 + SPOKES, a0 + SPOKES))
    faces = np.array(quads, dtype=[("Vertices", "u4")] + [("V%d" % k, "u4") for k in range(4)])

    mesh = zorvane.Datasource(path).add_mesh()
    mesh.vertices, mesh.faces = vertices, faces
    mesh.save()
    # A swirl on the faces: its angle around the centre, as a result on faces.
    centres_x = vertices["X"][faces[["V0", "V1", "V2", "V3"]].tolist()].mean(axis=1)
    centres_y = vertices["Y"][faces[["V0", "V1", "V2", "V3"]].tolist()].mean(axis=1)
    swirl = mesh.add_group("swirl", location=zorvane.DataOnFaces, file=str(path), driver="PLY")
    values = np.zeros(len(faces), dtype=[("U", "f8")])
    values["U"] = np.degrees(np.arctan2(centres_y, centres_x)) % 360
    swirl.add_data(values, 0.0)
    swirl.save()


def main(out_dir):
    with tempfile.TemporaryDirectory() as scratch:
        path = pathlib.Path(scratch) / "ring.ply"
        ring_mesh(path)
        mesh = zorvane.Datasource(path).load()
        figure, ax = plt.subplots(figsize=(5, 4.5), layout="constrained")
        zorvane.plot(mesh, "swirl", ax=ax, cmap="twilight")
    target = pathlib.Path(out_dir) / "mesh_from_arrays.png"
    figure.savefig(target, dpi=80)
    print("wrote", target)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
