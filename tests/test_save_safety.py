"""Saves that never surprise and statuses that belong to their caller: read-only files, links and
special files, a failed group save retried, faces without vertices, and statuses under threads."""

import os
import threading

import numpy as np
import pytest

import zorvane
from group_fixtures import make_mesh, scalar_values, square  # noqa: F401


def test_a_read_only_file_is_refused_and_kept(tmp_path, square):
    target = tmp_path / "kept.ply"
    target.write_text("old")
    target.chmod(0o444)  # refused for root too, whom the kernel would let replace it
    with pytest.raises(ValueError, match="^Err_FailToWriteToDisk$"):
        square.save(str(target), zorvane.Driver("PLY"))
    assert target.read_text() == "old"
    assert sorted(os.listdir(tmp_path)) == ["kept.ply"]


@pytest.mark.skipif(not os.path.exists("/dev/null"), reason="needs a device node")
def test_a_device_is_never_replaced(square):
    with pytest.raises(ValueError, match="^Err_FailToWriteToDisk$"):
        square.save("/dev/null", zorvane.Driver("PLY"))
    assert not os.path.isfile("/dev/null")


def test_a_symlink_is_followed_and_stays_a_link(tmp_path, square):
    real = tmp_path / "real.ply"
    real.write_text("old")
    link = tmp_path / "link.ply"
    link.symlink_to("real.ply")
    square.save(str(link), zorvane.Driver("PLY"))
    assert link.is_symlink()
    assert real.read_bytes().startswith(b"ply\n")
    assert zorvane.PyMesh(str(link)).vertex_count == 4


def test_a_failed_group_save_can_be_retried(tmp_path, square):
    target = tmp_path / "later" / "depth.dat"
    group = square.add_group("depth", file=str(target), driver="ASCII_DAT")
    group.add_data(scalar_values([1.0, 2.0, 3.0, 4.0]), 0.5)
    with pytest.raises(ValueError):
        group.save()
    assert group.edit_mode
    (tmp_path / "later").mkdir()
    group.save()
    assert target.read_text().startswith("DATASET\n")
    assert not group.edit_mode


def test_faces_whose_counts_add_up_to_nothing_are_faces_without_vertices(square):
    mesh = make_mesh(faces=(), edges=())
    mesh.faces = np.zeros((2, 3), dtype=np.int32)
    assert mesh.face_count == 2
    assert mesh.largest_face == 0


class _SlowLocation:
    """A location whose conversion lets other threads run: their MDAL calls happen in between."""

    def __init__(self, value):
        self.value = value

    def __int__(self):
        threading.Event().wait(0.0001)
        return self.value

    __index__ = __int__


def test_each_thread_sees_the_status_of_its_own_call(square):
    wrong = []

    def work(failing):
        mesh = make_mesh()
        for i in range(100):
            try:
                if failing:
                    mesh.add_group("x%d" % i, location=_SlowLocation(99), driver="NO_SUCH_DRIVER")
                else:
                    mesh.add_group("x%d" % i, location=_SlowLocation(zorvane.DataOnVertices))
            except ValueError:
                if not failing:
                    wrong.append(i)
            else:
                if failing:
                    wrong.append(i)

    threads = [threading.Thread(target=work, args=(t == 0,)) for t in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert wrong == []


@pytest.mark.parametrize("folder", ["a:b", "C:"])
def test_meshes_in_folders_with_colons_save_where_they_came_from(tmp_path, folder):
    victim = tmp_path / folder.split(":")[0]
    victim.write_text("unrelated")
    (tmp_path / folder).mkdir()
    path = tmp_path / folder / "mesh.ply"
    make_mesh().save(str(path), zorvane.Driver("PLY"))

    mesh = zorvane.Datasource(path).load()
    assert mesh.uri == 'PLY:"%s"' % path
    mesh.save()
    group = mesh.add_group("depth")
    group.add_data(scalar_values([1.0, 2.0, 3.0, 4.0]), 0.0)
    group.save()
    reloaded = zorvane.Datasource(path).load()
    assert [g.name for g in reloaded.groups] == ["Bed Elevation", "depth"]
    reloaded.save()
    assert victim.read_text() == "unrelated"
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted([victim.name, folder])


def test_quoted_uris_keep_their_colons_and_name_the_mesh_after_the_quote(square):
    square.uri = 'PLY:"run:1/mesh.ply":second:ignored'
    assert square.uri == 'PLY:"run:1/mesh.ply":second'
    square.uri = 'PLY:"C:/data/mesh.ply"'
    assert square.uri == 'PLY:"C:/data/mesh.ply":second'  # no name given: the previous one stays
    square.uri = "2DM:plain:name"  # unquoted texts keep the colon-split rule
    assert square.uri == 'PLY:"plain":name'
