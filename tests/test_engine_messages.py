"""The engine's own messages on the Python side: the note each status exception carries (the
message and the file or URI involved), and the records the logger "zorvane" receives."""

import logging
import threading

import pytest

import zorvane

# A 2DM mesh whose first triangle names a node the file does not have: loading it warns.
INVALID_NODE_2DM = "MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\nE3T 1 1 2 7 1\nE3T 2 1 2 3 1\n"


def notes_of(error):
    return getattr(error.value, "__notes__", [])


@pytest.fixture
def invalid_node_2dm(tmp_path):
    path = tmp_path / "invalid_node.2dm"
    path.write_text(INVALID_NODE_2DM)
    return str(path)


def test_missing_file_note_is_the_engine_message(tmp_path):
    path = str(tmp_path / "run1.2dm")
    with pytest.raises(ValueError) as error:
        zorvane.PyMesh(path)
    assert str(error.value) == "Err_FileNotFound"
    assert notes_of(error) == ["File %s could not be found" % path]


def test_unknown_format_note_names_the_file(tmp_path):
    path = tmp_path / "notes.txt"
    path.write_text("not a mesh\n")
    with pytest.raises(ValueError) as error:
        zorvane.PyMesh(str(path))
    assert str(error.value) == "Err_UnknownFormat"
    assert notes_of(error) == ["Unable to load mesh (null) (file %s)" % path]


def test_load_warning_note_and_log_record(invalid_node_2dm, caplog):
    with caplog.at_level(logging.WARNING, logger="zorvane"):
        with pytest.raises(ValueError) as error:
            zorvane.PyMesh(invalid_node_2dm)
    assert str(error.value) == "Warn_ElementWithInvalidNode"
    assert notes_of(error) == ["Driver: 2DM: found invalid node (file %s)" % invalid_node_2dm]
    records = [(r.name, r.levelname, r.getMessage()) for r in caplog.records]
    assert ("zorvane", "WARNING", "Driver: 2DM: found invalid node") in records


def test_uri_subject_and_datasource_path(tmp_path):
    path = tmp_path / "notes.txt"
    path.write_text("not a mesh\n")
    with pytest.raises(ValueError) as error:
        zorvane.PyMesh('PLY:"%s"' % path)
    assert str(error.value) == "Err_UnknownFormat"
    assert notes_of(error) == ['Driver: PLY: Invalid file format. (uri PLY:"%s")' % path]
    # A data source of a missing file lists no mesh: its own path is the one the note names.
    missing = str(tmp_path / "gone.2dm")
    with pytest.raises(ValueError) as error:
        zorvane.Datasource(missing).load()
    assert str(error.value) == "Err_FileNotFound"
    assert notes_of(error)[0].endswith("(file %s)" % missing)


def test_failed_save_and_group_notes(tmp_path, square_ply):
    mesh = zorvane.PyMesh(square_ply)
    target = str(tmp_path / "no" / "such" / "dir.2dm")
    with pytest.raises(ValueError) as error:
        mesh.save(target, zorvane.Driver("2DM"))
    assert str(error.value) == "Err_FailToWriteToDisk"
    assert notes_of(error) == ["Driver: 2DM: Could not open file %s" % target]
    # A mesh made in memory has no file to name.
    group = zorvane.PyMesh().add_group("depth")
    with pytest.raises(ValueError) as error:
        group.data(5)
    assert str(error.value) == "Err_IncompatibleDataset"
    assert notes_of(error) == ["Dataset is not valid (null)"]


def test_logger_levels_and_no_stale_notes(tmp_path, caplog):
    with caplog.at_level(logging.DEBUG, logger="zorvane"):
        with pytest.raises(ValueError):
            zorvane.PyMesh(str(tmp_path / "a.2dm"))
        mesh = zorvane.PyMesh()
        mesh.save(str(tmp_path / "empty.ply"))
    levels = {(r.levelname, r.getMessage()) for r in caplog.records if r.name == "zorvane"}
    assert ("ERROR", "File %s could not be found" % (tmp_path / "a.2dm")) in levels
    # The save records its target at debug level.
    assert ("DEBUG", str(tmp_path / "empty.ply")) in levels
    # Each call's note is its own message, never one an earlier call logged.
    with pytest.raises(ValueError) as error:
        zorvane.PyMesh(str(tmp_path / "b.2dm"))
    assert notes_of(error) == ["File %s could not be found" % (tmp_path / "b.2dm")]


def test_messages_of_another_thread_reach_the_logger(tmp_path, caplog):
    path = str(tmp_path / "threaded.2dm")
    errors = []

    def load():
        try:
            zorvane.PyMesh(path)
        except ValueError as error:
            errors.append(error)

    with caplog.at_level(logging.ERROR, logger="zorvane"):
        worker = threading.Thread(target=load)
        worker.start()
        worker.join()
    assert [str(e) for e in errors] == ["Err_FileNotFound"]
    assert errors[0].__notes__ == ["File %s could not be found" % path]
    assert any(r.threadName == worker.name and r.getMessage().endswith("could not be found") for r in caplog.records)


def test_no_handler_of_our_own_prints(run_python, tmp_path):
    # A library adds no handler but NullHandler: unconfigured programs print nothing extra.
    result = run_python(
        """
        import zorvane
        try:
            zorvane.PyMesh(%r)
        except ValueError as error:
            print(error.__notes__[0])
        """
        % str(tmp_path / "quiet.2dm")
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip().endswith("quiet.2dm could not be found")
    assert result.stderr == ""


def test_a_flood_of_messages_is_bounded(tmp_path):
    # Every unknown card of an ASCII DAT file is a debug message: past the queue's bound they are
    # counted, and the count is logged instead.
    mesh = tmp_path / "one.2dm"
    mesh.write_text("MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\nE3T 1 1 2 3 1\n")
    noise = ["NOISE %d" % i for i in range(10500)]
    lines = ["DATASET", 'OBJTYPE "mesh2d"', "BEGSCL", "ND 3", "NC 1", 'NAME "d"', *noise, "TS 0 0", "1", "2", "3"]
    dat = tmp_path / "noisy.dat"
    dat.write_text("\n".join(lines + ["ENDDS"]) + "\n")
    messages = []
    handler = logging.Handler(logging.DEBUG)
    handler.emit = lambda record: messages.append(record.getMessage())
    logger = logging.getLogger("zorvane")
    logger.addHandler(handler)
    level, logger.level = logger.level, logging.DEBUG
    try:
        [group] = zorvane.PyMesh(str(mesh)).load_datasets(str(dat))
    finally:
        logger.removeHandler(handler)
        logger.level = level
    assert group.dataset_count == 1
    assert len(messages) == 10001
    assert messages[0] == "Unknown card: NOISE 0"
    assert messages[-1] == "500 more engine messages were dropped"


def test_a_logger_the_program_installs_takes_the_messages_over(run_python, tmp_path):
    # Only a module linked against a shared MDAL shares its logger with the program: the bundled
    # engine is private to the module.
    result = run_python(
        """
        import ctypes, logging, sys
        import zorvane
        mapped = [line.split()[-1] for line in open("/proc/self/maps") if "libmdal.so" in line]
        if not mapped:
            print("no shared MDAL"); sys.exit(0)
        mdal = ctypes.CDLL(mapped[0])
        Callback = ctypes.CFUNCTYPE(None, ctypes.c_int, ctypes.c_int, ctypes.c_char_p)
        seen = []
        callback = Callback(lambda level, status, message: seen.append((level, status, message.decode())))
        mdal.MDAL_SetLoggerCallback(callback)
        records = []
        handler = logging.Handler()
        handler.emit = records.append
        logging.getLogger("zorvane").addHandler(handler)
        try:
            zorvane.PyMesh(%r)
        except ValueError as error:
            print(error, error.__notes__, seen, len(records))
        """
        % str(tmp_path / "own.2dm")
    )
    assert result.returncode == 0, result.stderr
    if result.stdout.strip() == "no shared MDAL":
        pytest.skip("the module links the bundled engine, whose logger the program cannot reach")
    path = str(tmp_path / "own.2dm")
    assert result.stdout.strip() == "Err_FileNotFound ['file %s'] [(0, 2, 'File %s could not be found')] 0" % (
        path,
        path,
    )
