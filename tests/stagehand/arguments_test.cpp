// Reading a stagehand method's argument text, and its reports.
#include "arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace stagehand;

// The whole field has to be a number: "1.5x" fails although it starts with one, and so does the
// empty field. A single leading plus is accepted, but no second sign may follow it. Words and
// hexadecimal are refused, and 1e999 fails as too large for a double instead of becoming infinity.
TEST(ReadNumberTest, TakesFiniteDecimalsOnly) {
    struct Case {
        const char* field;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"2", true, 2},     {"-0.5", true, -0.5}, {".25", true, 0.25},       {"4.", true, 4},
        {"+3", true, 3},    {"1e3", true, 1000},  {"-1.5E-2", true, -0.015}, {"", false, 0},
        {"+", false, 0},    {"-", false, 0},      {"+-3", false, 0},         {"++3", false, 0},
        {"1.5x", false, 0}, {"x1", false, 0},     {"1,5", false, 0},         {"inf", false, 0},
        {"nan", false, 0},  {"1e999", false, 0},  {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // None of the table's values is -99, so a failed read that stored 0, or the 1.5 it met at
        // the start of "1.5x", would show up.
        double value = -99;
        EXPECT_EQ(ReadNumber(c.field, value), c.ok) << '"' << c.field << '"';
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.field;
        } else {
            EXPECT_EQ(value, -99) << "a failed read leaves the value: " << c.field;
        }
    }
}

// There is one field more than there are commas, so ",1," gives three, two of them empty. Empty
// text is the exception with no fields at all, which is what lets a form without arguments accept
// "".
TEST(SplitFieldsTest, EveryCommaSplits) {
    EXPECT_TRUE(SplitFields("").empty());
    EXPECT_EQ(SplitFields("1"), (std::vector<std::string_view>{"1"}));
    EXPECT_EQ(SplitFields("1,,2"), (std::vector<std::string_view>{"1", "", "2"}));
    EXPECT_EQ(SplitFields(",1,"), (std::vector<std::string_view>{"", "1", ""}));
}

// The forms read and the lines written for their mistakes. Each line carries a text used once
// in this program, since every distinct line is reported only once per process.
struct FormCase {
    const char* text;
    bool ok;
    // Compared only when ok is true, as are the numbers; a failing case just fills the place.
    std::string name;
    std::vector<double> numbers;
    const char* report; // the whole line, without "quorin: stagehand: "
};

// The two counts are alternatives, not the ends of a range: kScale with 1 and 3 refuses two
// numbers. The flag before them says that a name comes first. The name is not counted, so a key
// has eight fields for its 7 numbers, and reports leave it out of "got" as well: "intro,2" is "got
// 1 field".
const TArgumentForm kColor{"color", "r,g,b[,a]", false, 3, 4};
const TArgumentForm kKey{"key", "name,seconds,ex,ey,ez,tx,ty,tz", true, 7, 7};
const TArgumentForm kFly{"fly", "name", true, 0, 0};
const TArgumentForm kPush{"push", "", false, 0, 0};
const TArgumentForm kScale{"scale", "s or sx,sy,sz", false, 1, 3};
const TArgumentForm kLight{"light", "[n,]x,y,z[,r,g,b]", false, 3, 6, true};

void Check(const TArgumentForm& form, const FormCase& c) {
    // All the cases run inside one test, so this trace is what ties a failure to its form and
    // text.
    SCOPED_TRACE(std::string(form.method) + " \"" + c.text + "\"");
    // A successful read has to overwrite this even when the form has no name: the color cases
    // expect an empty name afterwards.
    std::string name = "stale";
    std::vector<double> numbers;
    // The capture surrounds the one call only, so err holds exactly what that read wrote. A good
    // read must write nothing, and a bad one must write its single line and no more.
    testing::internal::CaptureStderr();
    const bool ok = ReadArguments(form, c.text, name, numbers);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.ok);
    // After a failed read neither name nor numbers is looked at, so these cases promise nothing
    // about what the two then hold.
    if (c.ok) {
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(err, "");
    } else {
        EXPECT_EQ(err, std::string("quorin: stagehand: ") + c.report + "\n");
    }
}

// Each form with the texts it reads, in the order they are read.
struct FormCheck {
    // Refers to one of the constants above. They are defined before the table in the same file, so
    // they are initialised before it and outlive it.
    const TArgumentForm& form;
    FormCase c;
};
// The failing texts also fix which mistake is named. The number of fields comes before their
// content: "0.2;0.3;0.4" is one field that is no number, yet the report is about the count. "1,0,"
// has the right count, so there the empty third field is named.
const FormCheck kFormChecks[] = {
    {kColor, {"1,0.5,0", true, "", {1, 0.5, 0}, ""}},
    {kColor, {"1,0.5,0,0.25", true, "", {1, 0.5, 0, 0.25}, ""}},
    {kColor,
     {"1,0", false, "", {}, R"(color "1,0": expects r,g,b[,a] (3 or 4 numbers), got 2 fields)"}},
    {kColor,
     {"1,0,0,0,1",
      false,
      "",
      {},
      R"(color "1,0,0,0,1": expects r,g,b[,a] (3 or 4 numbers), got 5 fields)"}},
    {kColor,
     {"1,red,0",
      false,
      "",
      {},
      R"(color "1,red,0": "red" is not a number; expects r,g,b[,a] (3 or 4 numbers))"}},
    {kColor,
     {"1,0,",
      false,
      "",
      {},
      R"(color "1,0,": "" is not a number; expects r,g,b[,a] (3 or 4 numbers))"}},
    {kColor, {"", false, "", {}, R"(color "": expects r,g,b[,a] (3 or 4 numbers), got 0 fields)"}},
    {kScale, {"2", true, "", {2}, ""}},
    {kScale, {"1,2,3", true, "", {1, 2, 3}, ""}},
    {kScale,
     {"1,2",
      false,
      "",
      {},
      R"(scale "1,2": expects s or sx,sy,sz (1 or 3 numbers), got 2 fields)"}},
    // A numbered form takes one number more before either count.
    {kLight, {"0,5,0", true, "", {0, 5, 0}, ""}},
    {kLight, {"2,0,5,0", true, "", {2, 0, 5, 0}, ""}},
    {kLight, {"0,5,0,1,0,0", true, "", {0, 5, 0, 1, 0, 0}, ""}},
    {kLight, {"2,0,5,0,1,0,0", true, "", {2, 0, 5, 0, 1, 0, 0}, ""}},
    {kLight,
     {"2,0,5,0,1",
      false,
      "",
      {},
      R"(light "2,0,5,0,1": expects [n,]x,y,z[,r,g,b] (3, 4, 6 or 7 numbers), got 5 fields)"}},
    {kLight,
     {"2,0,5,0,1,0,0,0",
      false,
      "",
      {},
      R"(light "2,0,5,0,1,0,0,0": expects [n,]x,y,z[,r,g,b] (3, 4, 6 or 7 numbers), got 8 fields)"}},
    {kKey, {"intro,1.5,0,1,5,0,0,0", true, "intro", {1.5, 0, 1, 5, 0, 0, 0}, ""}},
    {kKey, {"2,1.5,0,1,5,0,0,0", true, "2", {1.5, 0, 1, 5, 0, 0, 0}, ""}},
    {kKey,
     {",1.5,0,1,5,0,0,0",
      false,
      "",
      {},
      R"(key ",1.5,0,1,5,0,0,0": the name is missing; expects name,seconds,ex,ey,ez,tx,ty,tz (a name and 7 numbers))"}},
    {kKey,
     {"intro,1.5,0,1,5",
      false,
      "",
      {},
      R"(key "intro,1.5,0,1,5": expects name,seconds,ex,ey,ez,tx,ty,tz (a name and 7 numbers), got 4 fields)"}},
    {kFly, {"intro", true, "intro", {}, ""}},
    {kFly, {"", false, "", {}, R"(fly "": the name is missing; expects name (a name))"}},
    {kFly, {"intro,2", false, "", {}, R"(fly "intro,2": expects name (a name), got 1 field)"}},
    {kPush, {"", true, "", {}, ""}},
    {kPush, {"1", false, "", {}, R"(push "1": takes no arguments, got 1 field)"}},
    {kColor,
     {"0.2;0.3;0.4",
      false,
      "",
      {},
      R"(color "0.2;0.3;0.4": expects r,g,b[,a] (3 or 4 numbers), got 1 field (separate the numbers with commas: the player removes spaces))"}},
};

TEST(ReadArgumentsTest, ReadsEachFormAndNamesEveryMistake) {
    for (const FormCheck& check : kFormChecks) {
        Check(check.form, check.c);
    }
}

// The result tells whether the line was written, and the prefix and line end are added by
// ReportOnce itself.
TEST(ReportOnceTest, EachDistinctLineOnce) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ReportOnce("once-test a"));
    EXPECT_FALSE(ReportOnce("once-test a"));
    EXPECT_TRUE(ReportOnce("once-test b"));
    // Another line has come between by now, so remembering just the latest line would not be
    // enough to pass here.
    EXPECT_FALSE(ReportOnce("once-test a"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quorin: stagehand: once-test a\nquorin: stagehand: once-test b\n");
}

} // namespace
