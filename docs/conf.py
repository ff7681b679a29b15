"""Sphinx configuration of the zorvane documentation site (`make docs`)."""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "_ext"))

project = "zorvane"
copyright = "the zorvane developers"
extensions = ["sphinx.ext.autodoc", "stub_signatures"]

# The site's own pages; other files kept in docs/ (project notes) are not part of it.
root_doc = "index"
include_patterns = ["index.rst", "quickstart.rst", "formats.rst", "cli.rst", "api.rst", "gallery.rst"]
templates_path = []
html_theme = "alabaster"
html_static_path = []
html_title = "zorvane"

autodoc_member_order = "bysource"
autodoc_default_options = {"members": True, "undoc-members": True}
# Signatures come from the type stubs (stub_signatures); the signature line that opens a
# docstring is dropped from the text.
autodoc_docstring_signature = True
stub_file = str(HERE.parent / "zorvane" / "libzorvanepython.pyi")
