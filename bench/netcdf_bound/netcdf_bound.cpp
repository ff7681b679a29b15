/* netcdf_bound: the bound of the netCDF figures of `make bench`. Opens a file with the netCDF C
 * library and reads the named variables whole into fresh arrays (nc_get_var_double for floating
 * point variables, nc_get_var_int for integer ones), as any reader of those variables must.
 *
 *   netcdf_bound FILE VARIABLE...
 *
 * Prints one line: values read, a checksum (so no read can be skipped), and the seconds of the
 * open and of the reads. */
#include <netcdf.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

int fail(const char *what, int code) {
  std::fprintf(stderr, "netcdf_bound: %s: %s\n", what, nc_strerror(code));
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: netcdf_bound FILE VARIABLE...\n");
    return 2;
  }
  Clock::time_point t0 = Clock::now();
  int file = -1;
  if (int code = nc_open(argv[1], NC_NOWRITE, &file)) return fail(argv[1], code);
  const double open_s = since(t0);
  t0 = Clock::now();
  double sum = 0;
  long long count = 0;
  for (int i = 2; i < argc; ++i) {
    int variable = -1, dimensions = 0;
    nc_type type = NC_NAT;
    if (int code = nc_inq_varid(file, argv[i], &variable)) return fail(argv[i], code);
    nc_inq_vartype(file, variable, &type);
    nc_inq_varndims(file, variable, &dimensions);
    std::vector<int> ids(static_cast<size_t>(dimensions));
    nc_inq_vardimid(file, variable, ids.data());
    size_t size = 1;
    for (int id : ids) {
      size_t length = 0;
      nc_inq_dimlen(file, id, &length);
      size *= length;
    }
    if (type == NC_FLOAT || type == NC_DOUBLE) {
      std::vector<double> values(size);
      if (int code = nc_get_var_double(file, variable, values.data())) return fail(argv[i], code);
      for (double v : values) sum += v;
    } else {
      std::vector<int> values(size);
      if (int code = nc_get_var_int(file, variable, values.data())) return fail(argv[i], code);
      for (int v : values) sum += v;
    }
    count += static_cast<long long>(size);
  }
  const double read_s = since(t0);
  nc_close(file);
  std::printf("netcdf_bound values=%lld sum=%.9g open_s=%.4f read_s=%.4f\n", count, sum, open_s, read_s);
  return 0;
}
