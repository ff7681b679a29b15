"""What a new user meets first: the README's code runs as written, against sample files that our
own script makes, and importing an unbuilt checkout says what to do."""

import importlib.util
import os
import pathlib
import re
import shutil

ROOT = pathlib.Path(__file__).resolve().parents[1]


def readme_blocks():
    return re.findall(r"^```python\n(.*?)^```", (ROOT / "README.md").read_text(), re.S | re.M)


def runnable_here(block):
    """Blocks that show an optional extra (xarray, matplotlib) run where the extra is installed."""
    extras = re.findall(r"^\s*import (xarray|matplotlib)\b", block, re.M)
    return all(importlib.util.find_spec(name) is not None for name in extras)


def test_readme_code_blocks_run_in_order(run_python, tmp_path):
    blocks = readme_blocks()
    assert len(blocks) >= 3
    # Run from a folder that sees examples/ as the repository root does, but not the source
    # package, which would shadow the module under test.
    os.symlink(ROOT / "examples", tmp_path / "examples")
    result = run_python("\n".join(block for block in blocks if runnable_here(block)), timeout=120)
    assert result.returncode == 0, result.stderr
    assert "['File examples/data/missing.2dm could not be found']" in result.stdout
    # The logging set-up of the last block shows the engine's error.
    assert "ERROR:zorvane:File examples/data/missing.2dm could not be found" in result.stderr


def test_shipped_sample_files_are_what_the_script_writes(tmp_path):
    module_spec = importlib.util.spec_from_file_location("make_data", ROOT / "examples" / "make_data.py")
    make_data = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(make_data)
    make_data.write(tmp_path)
    for name in make_data.FILES:
        assert (tmp_path / name).read_bytes() == (ROOT / "examples" / "data" / name).read_bytes(), name


def test_importing_an_unbuilt_checkout_says_to_build(run_python, tmp_path):
    package = tmp_path / "checkout" / "zorvane"
    package.mkdir(parents=True)
    shutil.copy(ROOT / "zorvane" / "__init__.py", package)
    result = run_python("import sys; sys.path.insert(0, %r); import zorvane" % str(package.parent))
    assert result.returncode != 0
    last_line = result.stderr.strip().splitlines()[-1]
    assert last_line.startswith("ImportError: zorvane's extension module is not built: run `make build` in")
    assert "circular import" not in result.stderr
