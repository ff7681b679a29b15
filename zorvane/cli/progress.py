"""A progress bar on stderr when a person watches it (a terminal), and nothing otherwise."""

import contextlib
import sys


class _Silent:
    def update(self, count=1):
        pass

    def set_description(self, text):
        pass


@contextlib.contextmanager
def progress_bar(total, enabled=True, unit="time step"):
    """A tqdm bar over `total` steps on a terminal's stderr; a silent stand-in in a pipe, under
    --quiet, or where tqdm is not installed."""
    bar = None
    if enabled and total and sys.stderr.isatty():
        try:
            from tqdm import tqdm
        except ImportError:
            tqdm = None
        if tqdm is not None:
            bar = tqdm(total=total, unit=" " + unit, file=sys.stderr, leave=False, dynamic_ncols=True)
    if bar is None:
        yield _Silent()
        return
    with bar:
        yield bar
