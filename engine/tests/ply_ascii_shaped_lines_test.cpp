// The usual vertex and face lines of an ASCII PLY body take readers of their own shape; every
// line, of that shape or not, must leave the sink and the problem exactly as the general,
// property after property, reading does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drivers/ply/ply_ascii_line.hpp"
#include "drivers/ply/ply_piece_sink.hpp"

namespace {

using namespace mdal::ply;

// Everything one reading writes to, so that two readings of a line share nothing. Members are
// initialised in the order they are declared: `mesh` has to stay before `body`, which is
// constructed from it, and `body` before `piece`.
struct Reading {
  mdal::Mesh mesh{"PLY"};
  BodySink body{mesh};
  PieceSink piece{body};
  BodyProblem problem;
  bool ok = false;
};

// The face shape under test: the index list is the only property, its length a UInt8 and its
// entries Int32, so whatever stands on a line after the list belongs to no property.
Element faceElement() {
  Element element;
  element.name = "face";
  element.count = 1;
  element.properties.push_back({"vertex_indices", true, Type::UInt8, Type::Int32});
  return element;
}

Element vertexElement(Type type) {
  Element element;
  element.name = "vertex";
  element.count = 1;
  for (const char *axis : {"x", "y", "z"}) element.properties.push_back({axis, false, Type::UInt8, type});
  return element;
}

// Plan i belongs to property i, so the targets must follow the order in which the element builders
// push their properties. An element by any other name than "face" is taken for a vertex and needs
// at least three properties.
std::vector<PropertyPlan> plansOf(const Element &element) {
  std::vector<PropertyPlan> plans(element.properties.size());
  if (element.name == "face") {
    plans[0].target = Target::FaceIndices;
  } else {
    plans[0].target = Target::X;
    plans[1].target = Target::Y;
    plans[2].target = Target::Z;
  }
  return plans;
}

// `line` read both ways, followed in memory by `after`, into sinks of their own.
void expectAsGeneral(const Element &element, const std::string &line, const std::string &after) {
  // The view ends with the line while `readable` marks the end of the whole buffer. For "3 0 1
  // 1001" followed by "\n12345678 90123456" the view holds 10 bytes and 28 are readable, so a
  // reader may load beyond the line but must not let those bytes change its result.
  const std::string buffer = line + after;
  const std::string_view view(buffer.data(), line.size());
  const char *readable = buffer.data() + buffer.size();
  const std::vector<PropertyPlan> plans = plansOf(element);
  Reading shaped, general;
  for (Reading *reading : {&shaped, &general}) {
    // Both meshes start from the same values, and no vertex line here contains -7: a coordinate
    // that only one reading stores differs from the -7 left in the other mesh.
    reading->mesh.coordinates.assign(3, -7.0);
    reading->mesh.faceOffsets.assign(2, 0);
  }
  // Both calls get the same arguments apart from sink and problem. The checks below ask for
  // agreement, not success: a line that both readings refuse passes if status, message and
  // everything left in the sinks match too.
  shaped.ok = parseAsciiElementLine(view, readable, 0, element, plans, shaped.piece, shaped.problem);
  general.ok = parseAsciiElementLineGenerally(view, readable, 0, element, plans, general.piece, general.problem);
  const std::string where = element.name + " line \"" + line + '"';
  EXPECT_EQ(shaped.ok, general.ok) << where;
  EXPECT_EQ(shaped.problem.status, general.problem.status) << where;
  EXPECT_EQ(shaped.problem.message, general.problem.message) << where;
  EXPECT_EQ(shaped.piece.faceIndices,
            std::vector<int>(general.piece.faceIndices.begin(), general.piece.faceIndices.end()))
      << where;
  EXPECT_EQ(shaped.piece.faceEnds, general.piece.faceEnds) << where;
  EXPECT_EQ(shaped.piece.badIndex, general.piece.badIndex) << where;
  EXPECT_EQ(shaped.piece.faceSizeMaximum, general.piece.faceSizeMaximum) << where;
  EXPECT_EQ(shaped.piece.largestFaceIndex, general.piece.largestFaceIndex) << where;
  // Compared as bytes, not with ==, which would take -0.0 for 0.0 and would call two equal NaNs
  // different. The lines "-0.0 0 -0" and "nan 1 2" depend on this.
  EXPECT_EQ(0, std::memcmp(shaped.mesh.coordinates.data(), general.mesh.coordinates.data(), 3 * sizeof(double)))
      << where;
}

// The empty context puts the end of the line at the end of readable memory, where no byte may be
// read ahead. The last one puts digits after the newline, which would alter a number if they were
// taken into it.
void expectEveryContextAsGeneral(const Element &element, const std::vector<std::string> &lines) {
  for (const std::string &line : lines)
    for (const char *after : {"", "\n", "\r\n", "\n12345678 90123456"}) expectAsGeneral(element, line, after);
}

TEST(PlyAsciiShapedLines, FaceLinesReadAsTheGeneralReadingReadsThem) {
  // Two faces on either side of a length of sixteen: `longest` becomes "16 0 1 ... 15" and
  // `tooLong` "17 0 1 ... 16". Each has as many indices as its count says, so only the length sets
  // them apart.
  std::string longest = "16", tooLong = "17";
  for (int k = 0; k < 17; ++k) {
    if (k < 16) longest += " " + std::to_string(k);
    tooLong += " " + std::to_string(k);
  }
  // Besides short, overfull and oddly spaced lists, these hold numbers chosen for their size:
  // 4294967296 is 2^32, which cut to 32 bits would pass for index 0, and the tokens of 20 and 21
  // digits do not fit in 64 bits.
  expectEveryContextAsGeneral(faceElement(), {"3 0 1 1001",
                                              "4 10 11 12 13",
                                              "0",
                                              "3 0 1",
                                              "3",
                                              "",
                                              "3 0 -1 2",
                                              "3 0 1 2 9 9",
                                              "+3 0 1 2",
                                              "3.0 0 1 2",
                                              "3 0 1.0 2",
                                              "3 0 1.5 2",
                                              "3 0 1e1 2",
                                              "-1 0",
                                              "x 0 1 2",
                                              "3 0 x 2",
                                              longest,
                                              tooLong,
                                              "  3\t0  1\v2 ",
                                              "3 99999999 1 2",
                                              "3 4294967296 1 2",
                                              "3 123456789012345678901 1 2",
                                              "3 0 1 2x",
                                              "99999999999999999999"});
}

TEST(PlyAsciiShapedLines, VertexLinesReadAsTheGeneralReadingReadsThem) {
  const std::vector<std::string> lines = {"1.5 2.5 3.5",
                                          "500000.000 4200000.000 10.0000",
                                          "1 2",
                                          "",
                                          "1e3 2 3",
                                          "nan 1 2",
                                          "+1 2 3",
                                          "1 2 3 4",
                                          "-0.0 0 -0",
                                          "0.30000000000000004 1 2",
                                          ".5 5. 5",
                                          "1.5x 2 3",
                                          "  1\t2  3 ",
                                          "12345678.5 1 2",
                                          "1.123456789 2 3",
                                          "3.4e39 1 2",
                                          "1 2 3e"};
  // The element type matters for the same text: 3.4e39 is an ordinary double but lies beyond the
  // largest float, about 3.4e38, and 0.30000000000000004 needs all the digits of a double.
  expectEveryContextAsGeneral(vertexElement(Type::Float64), lines);
  expectEveryContextAsGeneral(vertexElement(Type::Float32), lines);
  // Integral coordinates are not of the usual shape: read the general way throughout.
  expectEveryContextAsGeneral(vertexElement(Type::Int32), lines);
}

}  // namespace
