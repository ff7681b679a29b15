"""python -m zorvane: the same command as the `zorvane` entry point."""

import sys

from zorvane.cli import main

sys.exit(main())
