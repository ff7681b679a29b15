"""A first look at zorvane: load a mesh, look at its arrays, build a new mesh and save it, write
results beside it and read them back."""

import pathlib
import tempfile

import numpy as np

import zorvane

HERE = pathlib.Path(__file__).resolve().parent


def show_arrays(mesh):
    for name in ("vertices", "faces", "edges"):
        array = getattr(mesh, name)
        print("  %-8s shape %-6s dtype %s" % (name, array.shape, array.dtype))


def main():
    print("MDAL", zorvane.version_string(), "with drivers", ", ".join(d.name for d in zorvane.drivers()))

    source = zorvane.Datasource(HERE / "data" / "small.ply")
    print("\nmeshes in", source.meshes)
    mesh = source.load()
    mesh.info()
    show_arrays(mesh)
    print("  first vertex", mesh.vertices[0], "first face", mesh.faces[0])
    for group in mesh.groups:
        print(
            "  group %r on %s: %d dataset(s), range %s, values %s"
            % (group.name, group.location.name, group.dataset_count, group.minmax, group.data(0)["U"])
        )

    # A new mesh from arrays: one quadrilateral over the unit square.
    vertices = np.array(
        [(0.0, 0.0, 1.0), (1.0, 0.0, 2.0), (1.0, 1.0, 3.0), (0.0, 1.0, 4.0)],
        dtype=[("X", "f8"), ("Y", "f8"), ("Z", "f8")],
    )
    faces = np.array(
        [(4, 0, 1, 2, 3)], dtype=[("Vertices", "u4"), ("V0", "u4"), ("V1", "u4"), ("V2", "u4"), ("V3", "u4")]
    )
    with tempfile.TemporaryDirectory() as directory:
        target = pathlib.Path(directory) / "square.ply"
        built = zorvane.Datasource(target).add_mesh()
        built.vertices = vertices
        built.faces = faces
        built.projection = "EPSG:4326"
        built.add_metadata("made by", "quickstart.py")
        built.save()

        # Results on the vertices: a water depth, written with the mesh (PLY keeps one time step).
        depth = built.add_group("Water Depth", file=str(target), driver="PLY")
        depth.add_data(np.array([(0.5,), (0.25,), (0.0,), (1.5,)], dtype=[("U", "f8")]), 0.0)
        depth.save()

        reloaded = zorvane.Datasource(target).load()
        print("\nsaved and reloaded", reloaded.uri)
        show_arrays(reloaded)
        print(
            "  same geometry:",
            reloaded == built,
            "| CRS:",
            reloaded.projection,
            "| made by:",
            reloaded.get_metadata("made by").strip(),
        )
        print("  groups:", [group.name for group in reloaded.groups], "| depth:", reloaded.group(1).data(0)["U"])

        # A time series of results in a file of its own, as hydraulic models write them: an
        # ASCII DAT file beside the mesh, read back onto another copy of the mesh.
        results = pathlib.Path(directory) / "square_velocity.dat"
        speed = built.add_group("speed", file=str(results), driver="ASCII_DAT")
        for hour in range(3):
            speed.add_data(np.array([(0.1 * hour,), (0.2,), (0.3,), (0.4 * hour,)], dtype=[("U", "f8")]), hour)
        speed.save()
        onto = zorvane.Datasource(target).load()
        [read] = onto.load_datasets(results)
        print(
            "\nresults read from",
            results.name,
            "-",
            read.dataset_count,
            "time steps at",
            read.times.tolist(),
            "hours; last:",
            read.data(2)["U"],
        )
        print("  every step at once:", read.values().shape, "(time steps x vertices)")


if __name__ == "__main__":
    main()
