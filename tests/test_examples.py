"""The example `make demo` runs keeps working: it loads the shipped mesh, builds, saves and reloads,
writes results and reads them back."""

import pathlib

EXAMPLE = pathlib.Path(__file__).resolve().parents[1] / "examples" / "quickstart.py"


def test_quickstart_runs_end_to_end(run_python):
    result = run_python(f"import runpy; runpy.run_path({str(EXAMPLE)!r}, run_name='__main__')", timeout=120)
    assert result.returncode == 0, result.stderr
    assert "same geometry: True" in result.stdout
    assert "'Water Depth'" in result.stdout
    assert "3 time steps at [0.0, 1.0, 2.0] hours" in result.stdout
