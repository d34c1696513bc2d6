// The version texts OpenGL reports, as the loading screen and the plug-ins read them.
#include "common/gl_version.h"

#include <gtest/gtest.h>

namespace {

TEST(GLVersion, ReadsTheFirstMajorMinorOfWhatDriversSay) {
    struct Case {
        const char* text;
        int major;
        int minor;
    };
    // A version needs digits on both sides of the dot: "4" and "4." give 0.0, keeping no major
    // from half a match, as do empty and null text.
    const Case cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
        {"1.4", 1, 4},
        {"OpenGL ES 3.2 Mesa 22.3.6", 3, 2},
        {"1.30", 1, 30}, // a shading-language version: the minor's digits whole
        {"4.60 NVIDIA", 4, 60},
        {"", 0, 0},
        {"Mesa", 0, 0},
        {"4", 0, 0},
        {"4.", 0, 0},
        {nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        const TGLVersion version = ParseGLVersion(c.text);
        EXPECT_EQ(version.Major, c.major) << (c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(version.Minor, c.minor) << (c.text != nullptr ? c.text : "(null)");
    }
}

TEST(GLVersion, AtLeastComparesMajorThenMinor) {
    const TGLVersion version = ParseGLVersion("1.5");
    EXPECT_TRUE(version.AtLeast(1, 5));
    EXPECT_TRUE(version.AtLeast(1, 4));
    EXPECT_FALSE(version.AtLeast(1, 6));
    // The minor counts only between equal majors: 5 against 0 does not lift 1.5 to 2.0, and 2.0
    // reaches 1.5 though its minor is smaller.
    EXPECT_FALSE(version.AtLeast(2, 0));
    EXPECT_TRUE(ParseGLVersion("2.0").AtLeast(1, 5));
    // Null text parses as 0.0, which is below 1.0, so an unknown version does not pass.
    EXPECT_FALSE(ParseGLVersion(nullptr).AtLeast(1, 0));
}

} // namespace
