// The guard every C entry point runs its body in: no exception crosses the API.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "api/api_support.hpp"
#include "api_test_support.hpp"
#include "core/error.hpp"

namespace {

using mdal::api::guarded;
using zorvane_test::LogRecorder;

// One exception and the outcome the guard must turn it into. `raise` is a plain function pointer,
// so the lambdas that fill it cannot capture anything.
struct GuardCase {
  const char *name;
  void (*raise)();
  MDAL_Status status;
  const char *message;
};

class GuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardTest, RecordsTheExceptionAndReturnsTheFailureValue) {
  LogRecorder log(Error);
  MDAL_ResetStatus();
  // The trailing `return 1` gives the lambda its int result and would show up in place of -1 if
  // `raise` came back without throwing.
  const int result = guarded(-1, [] {
    GetParam().raise();
    return 1;
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(MDAL_LastStatus(), GetParam().status);
  EXPECT_EQ(log.lastMessage(), GetParam().message);
}

std::string guardCaseName(const ::testing::TestParamInfo<GuardCase> &info) { return info.param.name; }

// The last case throws an int, which has no `what()` to append, so the message stops at
// "Unexpected error"; the `out_of_range` case gets its text after the colon.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, GuardTest,
    ::testing::Values(GuardCase{"EngineError", [] { throw mdal::Error(Err_UnknownFormat, "Driver: X: broken header"); },
                                Err_UnknownFormat, "Driver: X: broken header"},
                      GuardCase{"OutOfMemory", [] { throw std::bad_alloc(); }, Err_NotEnoughMemory,
                                "Not enough memory"},
                      GuardCase{"StandardException", [] { throw std::out_of_range("index 7"); }, Err_InvalidData,
                                "Unexpected error: index 7"},
                      GuardCase{"Anything", [] { throw 42; }, Err_InvalidData, "Unexpected error"}),
    guardCaseName);

TEST(Guard, PassesResultsThroughAndLeavesTheStatusAlone) {
  MDAL_SetLoggerCallback(nullptr);
  // A status other than None is set first, so a guard that cleared it on success would be noticed.
  MDAL_SetStatus(Warn, Warn_InvalidElements, "earlier");
  EXPECT_EQ(guarded(-1, [] { return 7; }), 7);
  EXPECT_EQ(MDAL_LastStatus(), Warn_InvalidElements);
  bool ran = false;
  mdal::api::guardedVoid([&] { ran = true; });
  EXPECT_TRUE(ran);
  // With no return value to inspect, the status alone shows that the call failed.
  mdal::api::guardedVoid([] { throw std::bad_alloc(); });
  EXPECT_EQ(MDAL_LastStatus(), Err_NotEnoughMemory);
}

}  // namespace
