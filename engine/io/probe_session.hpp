// The drivers' format probes of one file, one driver after another, open it once.
//
// With no driver named, a load asks every driver in turn whether it reads the file, and for an
// HDF5 file half of them look inside: the HDF5 drivers for their "File Type", the netCDF ones for
// their dimensions in the root group. Each open reads the superblock and the root group again,
// a fraction of a millisecond that an XMDF file paid six times before its own driver's turn.
// While a ProbeSession lives on a thread, every read-only HDF5 open of a file there shares one
// open of it. The session ends before a driver loads the file, so nothing a probe opened stays
// open beside the driver's own handles (a writer's read-write open in the same process would be
// refused while a read-only one lives).
#pragma once

namespace mdal {

class ProbeSession {
 public:
  ProbeSession();
  ~ProbeSession() { end(); }
  ProbeSession(const ProbeSession &) = delete;
  ProbeSession &operator=(const ProbeSession &) = delete;

  // Closes what the probes opened; later opens on this thread are their own again. A session
  // begun inside another is a no-op: the outer one owns what is shared.
  void end();

  // Whether a session lives on the calling thread.
  static bool active();

 private:
  bool owner_;
};

}  // namespace mdal
