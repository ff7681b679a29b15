// Everything a load gives a program through the C API, as one text: statuses, logged messages,
// geometry, metadata, groups and every dataset value, with doubles written bit for bit ("%a"),
// so two loads compare with one string comparison.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/status.hpp"
#include "mdal.h"

namespace zorvane_test {

// Turns a load into text by walking the C API in a fixed order: status, then mesh data, then the
// groups with their datasets. Both public functions go through load, which fills the text of a
// fresh dump; the status is written before the handle is tested, so a failed load also gives text.
// After each dataset file the groups are written again in full, earlier ones included. Messages
// reach the text through one static pointer shared by the process, so only withoutMessagesOf can
// run on several threads at once.
class MeshDump {
 public:
  // Loads `meshUri`, then each of `datasetFiles` onto the mesh, writing down all of it.
  static std::string of(const std::string &meshUri, const std::vector<std::string> &datasetFiles = {}) {
    // Logger and verbosity belong to the whole process. They are switched for this one load and
    // then set to the default logger and Error, whatever they were before.
    MDAL_SetLoggerCallback(&MeshDump::logged);
    MDAL_SetLogVerbosity(Debug);
    std::string text = load(meshUri, datasetFiles, true);
    MDAL_SetLogVerbosity(Error);
    MDAL_SetLoggerCallback(mdal::defaultLoggerCallback());
    return text;
  }

  // The same without the logged messages, which go to the process's one logger: for several
  // threads loading at once (each reads its own status).
  static std::string withoutMessagesOf(const std::string &meshUri, const std::vector<std::string> &datasetFiles = {}) {
    return load(meshUri, datasetFiles, false);
  }

 private:
  static std::string load(const std::string &meshUri, const std::vector<std::string> &datasetFiles, bool messages) {
    MeshDump dump;
    // Messages go into the dump's own text while it is being written, so each one lands among the
    // lines of the calls that caused it.
    if (messages) log() = &dump.text_;
    MDAL_ResetStatus();
    MDAL_MeshH mesh = MDAL_LoadMesh(meshUri.c_str());
    dump.status("load status ");
    if (mesh != nullptr) {
      dump.mesh(mesh);
      for (const std::string &file : datasetFiles) {
        MDAL_ResetStatus();
        MDAL_M_LoadDatasets(mesh, file.c_str());
        dump.status("datasets " + file + " status ");
        dump.groups(mesh);
      }
      MDAL_CloseMesh(mesh);
    }
    // dump is destroyed on return, so the pointer to its text has to be cleared first; a later
    // message would otherwise be added to a dead string.
    if (messages) log() = nullptr;
    return dump.text_;
  }

  // A function-local static gives the header one pointer without a definition in a source file.
  // The reference lets load set it, and the callback, which gets no context argument, finds its
  // target here.
  static std::string *&log() {
    static std::string *target = nullptr;
    return target;
  }
  static void logged(MDAL_LogLevel level, MDAL_Status status, const char *message) {
    if (log() != nullptr)
      *log() += "log " + std::to_string(level) + " " + std::to_string(status) + " " + message + "\n";
  }

  void line(const std::string &text) { text_ += text + "\n"; }
  void status(const std::string &what) { line(what + std::to_string(MDAL_LastStatus())); }
  void number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " %a", value);
    text_ += buffer;
  }
  void integer(long long value) {
    text_ += ' ';
    text_ += std::to_string(value);
  }

  void mesh(MDAL_MeshH mesh) {
    const int vertices = MDAL_M_vertexCount(mesh);
    line("vertices " + std::to_string(vertices) + " faces " + std::to_string(MDAL_M_faceCount(mesh)) + " edges " +
         std::to_string(MDAL_M_edgeCount(mesh)) + " max " + std::to_string(MDAL_M_faceVerticesMaximumCount(mesh)));
    line(std::string("projection ") + MDAL_M_projection(mesh));
    for (int i = 0; i < MDAL_M_metadataCount(mesh); ++i) {
      const std::string key = MDAL_M_metadataKey(mesh, i);
      line("metadata " + key + "=" + MDAL_M_metadataValue(mesh, i));
    }

    // The extra 3 keep the buffer non-empty for a mesh without vertices. Writing follows the count
    // returned, so a short read changes the text.
    std::vector<double> xyz(3 * static_cast<size_t>(vertices) + 3);
    MDAL_MeshVertexIteratorH vi = MDAL_M_vertexIterator(mesh);
    const int read = MDAL_VI_next(vi, vertices, xyz.data());
    MDAL_VI_close(vi);
    text_ += "xyz";
    for (int i = 0; i < 3 * read; ++i) number(xyz[i]);
    line("");

    const int maximum = MDAL_M_faceVerticesMaximumCount(mesh);
    // Room for 256 faces of the largest size, so a full batch fits. A maximum of 0 counts as 1 to
    // keep the buffer non-empty.
    std::vector<int> offsets(256), indices(256 * static_cast<size_t>(maximum > 0 ? maximum : 1));
    MDAL_MeshFaceIteratorH fi = MDAL_M_faceIterator(mesh);
    text_ += "faces";
    while (int n = MDAL_FI_next(fi, 256, offsets.data(), static_cast<int>(indices.size()), indices.data())) {
      // offsets[i] is where face i ends in indices and the next one begins: sizes 4 and 3 give
      // offsets 4 and 7, so the faces are entries 0 to 3 and 4 to 6. Each batch starts again from
      // 0.
      for (int i = 0, begin = 0; i < n; begin = offsets[i++]) {
        text_ += " |";
        for (int k = begin; k < offsets[i]; ++k) integer(indices[k]);
      }
    }
    MDAL_FI_close(fi);
    line("");

    const int edges = MDAL_M_edgeCount(mesh);
    std::vector<int> start(static_cast<size_t>(edges) + 1), end(static_cast<size_t>(edges) + 1);
    MDAL_MeshEdgeIteratorH ei = MDAL_M_edgeIterator(mesh);
    const int edgesRead = edges > 0 ? MDAL_EI_next(ei, edges, start.data(), end.data()) : 0;
    MDAL_EI_close(ei);
    text_ += "edges";
    for (int i = 0; i < edgesRead; ++i) {
      integer(start[i]);
      integer(end[i]);
    }
    line("");
    groups(mesh);
  }

  void groups(MDAL_MeshH mesh) {
    for (int g = 0; g < MDAL_M_datasetGroupCount(mesh); ++g) {
      MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh, g);
      // Each text is copied at once: the C API hands them out in one shared buffer.
      const std::string name = MDAL_G_name(group), driver = MDAL_G_driverName(group), uri = MDAL_G_uri(group);
      const std::string reference = MDAL_G_referenceTime(group);
      line("group " + name + " location " + std::to_string(MDAL_G_dataLocation(group)) + " scalar " +
           std::to_string(MDAL_G_hasScalarData(group)) + " driver " + driver + " uri " + uri + " reference " +
           reference);
      for (int i = 0; i < MDAL_G_metadataCount(group); ++i) {
        const std::string key = MDAL_G_metadataKey(group, i);
        line("  metadata " + key + "=" + MDAL_G_metadataValue(group, i));
      }
      double minimum = 0, maximum = 0;
      MDAL_G_minimumMaximum(group, &minimum, &maximum);
      text_ += "  range";
      number(minimum);
      number(maximum);
      line("");
      for (int d = 0; d < MDAL_G_datasetCount(group); ++d) dataset(MDAL_G_dataset(group, d));
    }
  }

  void dataset(MDAL_DatasetH dataset) {
    const bool scalar = MDAL_G_hasScalarData(MDAL_D_group(dataset));
    const int count = MDAL_D_valueCount(dataset);
    text_ += "  dataset time";
    number(MDAL_D_time(dataset));
    text_ += " valid " + std::to_string(MDAL_D_isValid(dataset)) + " count " + std::to_string(count) + " volumes " +
             std::to_string(MDAL_D_volumesCount(dataset)) + " values";
    // Room for two numbers per value, as a vector needs; the 2 more keep it non-empty when count
    // is 0.
    std::vector<double> values(static_cast<size_t>(count) * 2 + 2);
    const int got =
        count > 0 ? MDAL_D_data(dataset, 0, count, scalar ? SCALAR_DOUBLE : VECTOR_2D_DOUBLE, values.data()) : 0;
    // got counts values, not numbers: 3 vectors read are 6 doubles, x and y in turn.
    for (int i = 0; i < got * (scalar ? 1 : 2); ++i) number(values[i]);
    if (MDAL_D_hasActiveFlagCapability(dataset)) {
      // Active flags belong to faces, so their count comes from the mesh and not from the
      // dataset's value count.
      const int faces = MDAL_M_faceCount(MDAL_G_mesh(MDAL_D_group(dataset)));
      std::vector<int> active(static_cast<size_t>(faces) + 1);
      const int flags = faces > 0 ? MDAL_D_data(dataset, 0, faces, ACTIVE_INTEGER, active.data()) : 0;
      text_ += " active";
      for (int i = 0; i < flags; ++i) integer(active[i]);
    }
    const int volumes = MDAL_D_volumesCount(dataset);
    if (volumes > 0) {
      std::vector<double> volumeValues(static_cast<size_t>(volumes) + 1);
      const int volumesRead = MDAL_D_data(dataset, 0, volumes, SCALAR_VOLUMES_DOUBLE, volumeValues.data());
      text_ += " volume values";
      for (int i = 0; i < volumesRead; ++i) number(volumeValues[i]);
    }
    double minimum = 0, maximum = 0;
    MDAL_D_minimumMaximum(dataset, &minimum, &maximum);
    text_ += " range";
    number(minimum);
    number(maximum);
    line("");
  }

  std::string text_;
};

}  // namespace zorvane_test
