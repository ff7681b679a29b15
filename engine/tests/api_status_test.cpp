/*
 * Checks how a status given to MDAL_SetStatus is recorded and when its message reaches the logger.
 * The level decides whether the status is kept, while the verbosity and the callback decide only
 * what is logged. The status, the verbosity and the callback outlive a single test, so tests that
 * depend on them set them first, through a LogRecorder or the API calls.
 */
#include <gtest/gtest.h>

#include "api_test_support.hpp"
#include "core/status.hpp"

namespace {

using zorvane_test::LogRecorder;

// Level and status are plain integers so that rows can hold values outside the enums. When logged
// is false, the last two fields are not looked at.
struct SetStatusCase {
  int level;
  int given;
  MDAL_Status expectedStatus;
  bool logged;
  MDAL_LogLevel loggedLevel;
  MDAL_Status loggedStatus;
};

class SetStatusTest : public ::testing::TestWithParam<SetStatusCase> {};

// The planted warning makes the reset visible: the Info row expects None where
// Warn_ElementNotUnique stood. Its log entry is cleared so that only the tested call is counted.
TEST_P(SetStatusTest, ResetsThenRecordsByLevel) {
  const SetStatusCase &c = GetParam();
  LogRecorder log(Debug);
  MDAL_SetStatus(Warn, Warn_ElementNotUnique, "earlier");
  LogRecorder::entries().clear();
  zorvane_test::setStatusBits(c.level, c.given, "message");
  EXPECT_EQ(MDAL_LastStatus(), c.expectedStatus);
  ASSERT_EQ(LogRecorder::entries().size(), c.logged ? 1u : 0u);
  if (c.logged) {
    EXPECT_EQ(LogRecorder::entries()[0].level, c.loggedLevel);
    EXPECT_EQ(LogRecorder::entries()[0].status, c.loggedStatus);
    EXPECT_EQ(LogRecorder::entries()[0].message, "message");
  }
}

// Info and Debug log their message but drop the status, so Err_FileNotFound at Info gives None.
// The unknown levels 7 and -1 clear the status and log nothing.
INSTANTIATE_TEST_SUITE_P(
    Levels, SetStatusTest,
    ::testing::Values(SetStatusCase{Error, Err_FileNotFound, Err_FileNotFound, true, Error, Err_FileNotFound},
                      SetStatusCase{Warn, Warn_InvalidElements, Warn_InvalidElements, true, Warn, Warn_InvalidElements},
                      SetStatusCase{Warn, Err_UnsupportedElement, Err_UnsupportedElement, true, Warn,
                                    Err_UnsupportedElement},
                      SetStatusCase{Info, Err_FileNotFound, None, true, Info, None},
                      SetStatusCase{Debug, Err_InvalidData, None, true, Debug, None},
                      SetStatusCase{7, Err_InvalidData, None, false, Error, None},
                      SetStatusCase{-1, Err_InvalidData, None, false, Error, None},
                      // A value that is no MDAL_Status is recorded as invalid data rather than kept.
                      SetStatusCase{Error, 42, Err_InvalidData, true, Error, Err_InvalidData}),
    [](const testing::TestParamInfo<SetStatusCase> &info) {
      return zorvane_test::caseName(
          info.index, "level " + std::to_string(info.param.level) + " status " + std::to_string(info.param.given));
    });

TEST(Logger, VerbosityFiltersMessagesButNeverStatuses) {
  LogRecorder log(Error);
  MDAL_SetStatus(Warn, Warn_NodeNotUnique, "w");
  EXPECT_EQ(MDAL_LastStatus(), Warn_NodeNotUnique);
  EXPECT_TRUE(LogRecorder::entries().empty());
  // With the limit at Warn the warning passes and the Info message does not, which leaves one
  // entry.
  MDAL_SetLogVerbosity(Warn);
  MDAL_SetStatus(Warn, Warn_NodeNotUnique, "w");
  MDAL_SetStatus(Info, None, "i");
  ASSERT_EQ(LogRecorder::entries().size(), 1u);
  EXPECT_EQ(LogRecorder::entries()[0].level, Warn);
}

TEST(Logger, VerbosityOutsideTheLevelsLogsNothingOrEverything) {
  LogRecorder log(Error);
  // At -1 even errors are filtered out, while 100 lets Debug through. The single entry at the end
  // is therefore the Debug one.
  zorvane_test::setLogVerbosityBits(-1);
  MDAL_SetStatus(Error, Err_InvalidData, "e");
  EXPECT_TRUE(LogRecorder::entries().empty());
  zorvane_test::setLogVerbosityBits(100);
  MDAL_SetStatus(Debug, None, "d");
  EXPECT_EQ(LogRecorder::entries().size(), 1u);
}

TEST(Logger, NullCallbackIsSilentButStatusesAreRecorded) {
  MDAL_SetLoggerCallback(nullptr);
  MDAL_SetStatus(Error, Err_FailToWriteToDisk, "x");
  EXPECT_EQ(MDAL_LastStatus(), Err_FailToWriteToDisk);
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_LastStatus(), None);
}

TEST(Logger, NullMessageIsLoggedAsEmptyText) {
  LogRecorder log(Debug);
  MDAL_SetStatus(Error, Err_InvalidData, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  ASSERT_EQ(LogRecorder::entries().size(), 1u);
  EXPECT_EQ(LogRecorder::entries()[0].message, "");
}

TEST(Logger, DefaultCallbackPrintsErrorsToStderrAndTheRestToStdout) {
  MDAL_SetLoggerCallback(mdal::defaultLoggerCallback());
  MDAL_SetLogVerbosity(Debug);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  MDAL_SetStatus(Error, Err_FileNotFound, "gone");
  MDAL_SetStatus(Warn, Warn_InvalidElements, "odd");
  MDAL_SetStatus(Info, None, "fyi");
  MDAL_SetStatus(Debug, None, "detail");
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Put back before the checks, so that later tests do not print through the default callback.
  MDAL_SetLogVerbosity(Error);
  MDAL_SetLoggerCallback(nullptr);
  // Errors and warnings show the status as a number, here 2 and 12; Info and Debug lines have
  // none.
  EXPECT_EQ(err, "ERROR: Status 2: gone\n");
  EXPECT_EQ(out, "WARN: Status 12: odd\nINFO: fyi\nDEBUG: detail\n");
}

TEST(Version, IsDottedDigits) { EXPECT_STREQ(MDAL_Version(), "1.3.1"); }

}  // namespace
