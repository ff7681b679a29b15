"""Writes flume.2dm and its results, flume_depth.dat and flume_velocity_els.dat (a DAT
file of values on faces says so with _els in its name): a 100 m flume with a bump in its bed,
and a flood wave passing over it in four hourly steps.

The files in this folder were made by running this script; run it again to remake them.
"""

import pathlib

import numpy as np

import zorvane

HERE = pathlib.Path(__file__).resolve().parent
COLUMNS, ROWS = 41, 9  # vertices along and across the flume
LENGTH, WIDTH = 100.0, 20.0
HOURS = (0.0, 1.0, 2.0, 3.0)


def grid():
    x, y = np.meshgrid(np.linspace(0, LENGTH, COLUMNS), np.linspace(0, WIDTH, ROWS), indexing="xy")
    bed = 2.0 - 0.01 * x + 0.8 * np.exp(-((x - 45) ** 2 + (y - 10) ** 2) / 60)
    vertices = np.zeros(x.size, dtype=[("X", "f8"), ("Y", "f8"), ("Z", "f8")])
    vertices["X"], vertices["Y"], vertices["Z"] = x.ravel(), y.ravel(), np.round(bed.ravel(), 3)
    faces = []
    for row in range(ROWS - 1):
        for column in range(COLUMNS - 1):
            a = row * COLUMNS + column
            b, c, d = a + 1, a + COLUMNS + 1, a + COLUMNS
            faces += [(3, a, b, c), (3, a, c, d)]
    faces = np.array(faces, dtype=[("Vertices", "u4"), ("V0", "u4"), ("V1", "u4"), ("V2", "u4")])
    return vertices, faces


def water_level(x, hour):
    return 2.6 - 0.006 * x + 0.5 * np.exp(-((x - 25 * hour - 10) ** 2) / 800)


def main():
    vertices, faces = grid()
    mesh = zorvane.Datasource(HERE / "flume.2dm").add_mesh()
    mesh.vertices, mesh.faces = vertices, faces
    mesh.save()

    depth = mesh.add_group("Depth", file=str(HERE / "flume_depth.dat"), driver="ASCII_DAT")
    depth.reference_time = "2024-05-01T06:00:00"
    for hour in HOURS:
        values = np.maximum(water_level(vertices["X"], hour) - vertices["Z"], 0.0)
        depth.add_data(np.round(values, 4).astype([("U", "f8")]), hour)
    depth.save()

    corners = np.stack([faces["V0"], faces["V1"], faces["V2"]], axis=1)
    centre_x, centre_y = vertices["X"][corners].mean(axis=1), vertices["Y"][corners].mean(axis=1)
    velocity = mesh.add_group(
        "Velocity",
        file=str(HERE / "flume_velocity_els.dat"),
        driver="ASCII_DAT",
        location=zorvane.DataOnFaces,
        vector=True,
    )
    velocity.reference_time = "2024-05-01T06:00:00"
    for hour in HOURS:
        bump = np.exp(-((centre_x - 45) ** 2 + (centre_y - 10) ** 2) / 60)
        speed = 0.4 + 0.8 * np.exp(-((centre_x - 25 * hour - 10) ** 2) / 800)
        values = np.zeros(len(faces), dtype=[("U", "f8"), ("V", "f8")])
        values["U"] = np.round(speed * (1 + 0.5 * bump), 4)
        values["V"] = np.round(0.6 * bump * np.sign(centre_y - 10) * speed, 4)
        velocity.add_data(values, hour)
    velocity.save()


if __name__ == "__main__":
    main()
