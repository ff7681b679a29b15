"""What the built libraries export: the module its init function only, libmdal.so the C API only.

Programs linked against MDAL must run on build/engine/libmdal.so unchanged, so it must export every
function of mdal.h and nothing that could clash with another library's symbols.
"""

import pathlib
import re
import shutil
import subprocess

import pytest

import zorvane.libzorvanepython as module

ROOT = pathlib.Path(__file__).resolve().parents[1]
MODULE_FILE = pathlib.Path(module.__file__)
# A development build lays the package out in <build>/python/zorvane.
BUILD_DIR = MODULE_FILE.parents[2]
LIBMDAL = BUILD_DIR / "engine" / "libmdal.so"

needs_nm = pytest.mark.skipif(shutil.which("nm") is None, reason="nm (binutils) is not installed")


def dynamic_symbols(path):
    out = subprocess.run(["nm", "-D", "--defined-only", str(path)], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.split() and line.split()[-2] in "TDBRVW"}


def header_functions():
    text = (ROOT / "engine" / "include" / "mdal.h").read_text()
    return set(re.findall(r"MDAL_EXPORT[^;]*?\b(MDAL_\w+)\s*\(", text))


@needs_nm
def test_module_exports_only_its_init_function():
    assert dynamic_symbols(MODULE_FILE) == {"PyInit_libzorvanepython"}


@needs_nm
@pytest.mark.skipif(not LIBMDAL.exists(), reason="libmdal.so is built by `make build`, not by pip")
def test_libmdal_exports_exactly_the_c_api():
    functions = header_functions()
    assert len(functions) == 84
    assert dynamic_symbols(LIBMDAL) == functions
