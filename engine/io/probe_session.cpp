/*
 * Keeps one flag per thread, so that only the outermost session clears it and drops the shared
 * HDF5 opens, once.
 */
#include "io/probe_session.hpp"

#include "io/hdf5_file.hpp"

namespace mdal {

namespace {

thread_local bool t_sessionActive = false;

}  // namespace

ProbeSession::ProbeSession() : owner_(!t_sessionActive) { t_sessionActive = true; }

void ProbeSession::end() {
  if (!owner_) return;
  owner_ = false;
  t_sessionActive = false;
  hdf5::forgetProbeOpens();
}

bool ProbeSession::active() { return t_sessionActive; }

}  // namespace mdal
