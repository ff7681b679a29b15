"""Resources: loading, reading and closing meshes many times leaves the process's memory flat."""

import os

import pytest


# AddressSanitizer keeps freed memory in quarantine, so RSS grows there by design; LeakSanitizer
# checks that run for leaks instead.
@pytest.mark.skipif(bool(os.environ.get("ZORVANE_SANITIZED")), reason="RSS is not meaningful under AddressSanitizer")
def test_load_read_close_cycles_leave_rss_flat(square_ply, run_python):
    # Measured in a fresh interpreter: the first cycles warm caches up (NumPy, the interpreter's
    # free lists), so the growth between cycle 1,000 and cycle 10,000 is what a leak would show.
    result = run_python(
        """
        import zorvane

        def rss_kib():
            with open("/proc/self/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])

        def cycle():
            with zorvane.PyMesh(%r) as mesh:
                mesh.vertices, mesh.faces, mesh.edges, mesh.metadata, mesh.uri, mesh.projection
            other = zorvane.Datasource(%r).load()
            other.vertices["Z"].sum()
            del other

        for _ in range(1000):
            cycle()
        before = rss_kib()
        for _ in range(9000):
            cycle()
        print(rss_kib() - before)
    """
        % (square_ply, square_ply)
    )
    assert result.returncode == 0, result.stderr
    growth_kib = int(result.stdout.split()[-1])
    assert growth_kib < 2048, "RSS grew by %d KiB over 9,000 cycles" % growth_kib
