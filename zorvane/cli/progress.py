"""A progress bar on stderr when a person watches it (a terminal), and nothing otherwise."""

import contextlib
import shutil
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
            # A terminal that reports no size (0 x 0) gets no bar from tqdm, which hides bars
            # below the screen's last row; shutil falls back to 80 x 24 there.
            columns, rows = shutil.get_terminal_size()
            bar = tqdm(total=total, unit=" " + unit, file=sys.stderr, leave=False, ncols=columns, nrows=rows)
    if bar is None:
        yield _Silent()
        return
    with bar:
        yield bar
