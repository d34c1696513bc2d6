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

} // namespace
