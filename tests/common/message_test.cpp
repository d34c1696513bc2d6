/*
 * Checks the places where a shown message can be seen: in a capture object, on stderr when no
 * capture is set up, and in the process-wide record of recent diagnostics.
 */
#include "common/message.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(Message, CaptureSeesTextAndCaption) {
    testing_support::MessageCapture capture;
    ShowMessage("Unsupported file version.", "Warning");
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0],
              (testing_support::ShownMessage{"Unsupported file version.", "Warning"}));
}

TEST(Message, HeadlessFallbackWritesOneLineToStderr) {
    testing::internal::CaptureStderr();
    ShowMessage("Unable to create window!", "Error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Unable to create window!\n");
}

TEST(Message, TheRecordKeepsTheLatestLinesAndCountsAll) {
    const uint64_t before = DiagnosticCount();
    testing::internal::CaptureStderr();
    for (size_t i = 0; i < kRecentDiagnostics + 5; ++i) {
        Diagnostic("line " + std::to_string(i));
    }
    ShowMessage("Couldn't load JPG - a.jpg", "BMP Unit");
    testing::internal::GetCapturedStderr();
    // The loop and the one message add kRecentDiagnostics + 6 entries; subtracting `before` leaves
    // out what earlier tests recorded.
    EXPECT_EQ(DiagnosticCount() - before, kRecentDiagnostics + 6);
    const std::vector<std::string> recent = RecentDiagnostics();
    ASSERT_EQ(recent.size(), kRecentDiagnostics);
    EXPECT_EQ(recent.front(), "quorin: line 6");
    EXPECT_EQ(recent[recent.size() - 2], "quorin: line " + std::to_string(kRecentDiagnostics + 4));
    EXPECT_EQ(recent.back(), "BMP Unit: Couldn't load JPG - a.jpg");
}

} // namespace
