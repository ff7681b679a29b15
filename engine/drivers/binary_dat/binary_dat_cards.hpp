// The card numbers of SMS binary dataset files. Every card is a 4-byte integer in host byte
// order, some followed by data.
#pragma once

#include <cstdint>

namespace mdal::binary_dat {

constexpr int32_t kVersion = 3000;
constexpr int32_t kObjectType = 100;  // int, 3 = mesh
constexpr int32_t kFloatSize = 110;   // int, 4
constexpr int32_t kFlagSize = 120;    // int, 1 or 4
constexpr int32_t kBeginScalar = 130;
constexpr int32_t kBeginVector = 140;
constexpr int32_t kVectorType = 150;     // int, 0
constexpr int32_t kObjectId = 160;       // int
constexpr int32_t kNumberOfData = 170;   // int, vertices
constexpr int32_t kNumberOfCells = 180;  // int, faces
constexpr int32_t kName = 190;           // 40 bytes
constexpr int32_t kTimeStep = 200;       // flag, float time, [flag per face], values
constexpr int32_t kEndDataset = 210;
constexpr int32_t kReferenceTime = 240;  // flag, double Julian day
constexpr int32_t kTimeUnits = 250;      // int code

constexpr int32_t kMeshObjectType = 3;
constexpr int32_t kNameSize = 40;
// TUFLOW stores the maxima of a run as a time step at this time.
constexpr float kMaximumsTime = 99999.0f;

// TIMEUNITS codes and the metadata words they are stored as.
constexpr int32_t kHoursCode = 0;
constexpr int32_t kMinutesCode = 1;
constexpr int32_t kSecondsCode = 2;
constexpr int32_t kDaysCode = 4;

}  // namespace mdal::binary_dat
