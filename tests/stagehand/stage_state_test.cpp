// The GL state each stagehand method leaves: what it owns changes, everything else stays; and
// argument texts it cannot use, which change nothing and are told once.
#include "tests/stagehand/stage_fixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace stage_test {
namespace {

// Pins down which GL state stagehand's methods change and what they print when they refuse a
// command. The two large tables drive parametrised tests. A state row takes a snapshot, runs one
// command and compares a second snapshot, leaving out the entries the row owns, while a
// bad-argument row repeats one command and expects an untouched snapshot and a single line on
// standard error. Both build on the fixture that loads a new stagehand for each test, so reports
// already given in one test cannot swallow those of the next. The remaining tests cover the method
// list, the wording of reports and the limits of the matrix stack.
const char* const kMethods[] = {"camera",    "orbit",  "key",     "fly",     "push",  "pop",
                                "translate", "rotate", "spin",    "scale",   "color", "shine",
                                "clear",     "light",  "nolight", "ambient", "fog",   "nofog",
                                "clip",      "reset",  "fade"};

TEST_F(StageTest, HostFindsEveryMethod) {
    const TPlugin& plugin = stage_->Plugin();
    EXPECT_TRUE(plugin.HasExecute());
    EXPECT_TRUE(plugin.HasSetTime());
    // The index walks the plug-in's list in step with kMethods, so the order of the names matters
    // as well as their spelling: a method inserted in the middle of one list must go to the same
    // place in the other.
    int index = 0;
    for (const char* method : kMethods) {
        EXPECT_EQ(plugin.Method(index).MethodName, method);
        EXPECT_NE(plugin.Method(index).Address, nullptr) << method;
        ++index;
    }
    // The list may be full: a plug-in has room for MethodCapacity methods.
    if (index < TPlugin::MethodCapacity) {
        // An empty name marks the end of the list. This catches a method that the plug-in offers
        // but kMethods lacks, which the loop above would not notice.
        EXPECT_EQ(plugin.Method(index).MethodName, "");
    }
}

// A state with much switched on and nothing at its default, so that a method that touched
// what it does not own would show it; the projection matrix is the current one.
void BusyState() {
    // Starting from the player's state gives a known value to whatever is not set below, so the
    // result does not depend on what an earlier test left in the shared context.
    PlayerState();
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    glRotatef(30, 1, 0, 0);
    // Projection stays current on purpose. A method that used matrix calls without first selecting
    // the modelview matrix would alter the projection matrix, and one that did not put the mode
    // back would show in the matrix mode entry.
    glMatrixMode(GL_PROJECTION);
    for (const GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_FOG, GL_TEXTURE_2D, GL_TEXTURE_GEN_S,
                             GL_BLEND, GL_CULL_FACE, GL_ALPHA_TEST}) {
        glEnable(cap);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_START, 3);
    glFogf(GL_FOG_END, 4);
    const GLfloat fogColour[] = {0.9f, 0.8f, 0.7f, 0.6f};
    glFogfv(GL_FOG_COLOR, fogColour);
    glColor4f(0.3f, 0.6f, 0.9f, 0.8f);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    const GLfloat material[] = {0.5f, 0.4f, 0.3f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material);
    const GLfloat position[] = {7, 8, 9, 0};
    // GL multiplies a light position by the modelview matrix of the moment, whichever matrix mode
    // is current. With w = 0 the translation drops out and only the 30 degree turn about x counts,
    // so 7,8,9 is stored as about 7,2.43,11.79.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
}

struct StateCase {
    const char* method;
    const char* text;
    // A prefix counts from the start of the entry name: "on GL_LIGHT" covers GL_LIGHTING and all
    // eight lights, "fog" covers "fog colour" but not "on GL_FOG", and "colour" does not cover
    // "clear colour". An empty list means that nothing may change.
    std::vector<std::string> owned; // snapshot entries it may change (prefixes)
    // These run before the first snapshot, so their effects belong to the baseline and need not be
    // listed as owned.
    std::vector<std::pair<const char*, const char*>> before = {}; // calls that set it up
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StateCase; otherwise a failing row is shown as raw bytes.
void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.method << " " << c.text;
}

class StateLeftTest : public StageTest, public ::testing::WithParamInterface<StateCase> {};

// From the player's plain state and from a busy one: what the method owns may change (and in
// the busy state something it owns does), nothing else does.
TEST_P(StateLeftTest, ChangesWhatItOwnsAndNothingElse) {
    const StateCase& c = GetParam();
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy state" : "player state");
        // The time is chosen so that timed methods are caught midway: 5000 of 8000 ms per turn is
        // 5/8 of a turn, or 225 degrees, the path with keys at 1 and 9 seconds is at its middle,
        // and a fade from 0 to 10 is half done. A whole turn would leave the matrix as it was and
        // hide the effect.
        SetTime(5000);
        busy ? BusyState() : PlayerState();
        for (const auto& [method, text] : c.before) {
            Call(method, text);
        }
        const Snapshot before = TakeSnapshot();
        // Only the command under test runs inside the capture, so the check for silence below
        // concerns that command and not the calls that set it up.
        const std::string err = StderrOf([&] { Call(c.method, c.text); });
        const Snapshot after = TakeSnapshot();
        EXPECT_EQ(err, "");
        EXPECT_EQ(after.at("gl error")[0], 0) << "a GL error";
        ExpectUnchangedExcept(before, after, c.owned, std::string(c.method) + " " + c.text);
        // The player state is left out because a method may rightly find its work done there, as
        // nofog does when fog is already off. Rows that own nothing, such as key and fade, have no
        // change to look for.
        if (busy && !c.owned.empty()) {
            bool changed = false;
            for (const auto& [name, values] : before) {
                for (const std::string& prefix : c.owned) {
                    // One changed entry is enough, since a method may set some of its entries to
                    // the values they already had: light 1 is already on in the busy state, for
                    // instance. The rfind call with position 0 is a starts-with test.
                    changed = changed || (name.rfind(prefix, 0) == 0 && after.at(name) != values);
                }
            }
            EXPECT_TRUE(changed) << "nothing it owns changed";
        }
    }
}

// This does not cover "modelview depth", so a method that pushed a matrix and left it on the stack
// would fail its row.
const std::vector<std::string> kModelview = {"modelview matrix"};

// Commands count lights from 1 and GL from 0, so "8,1,2,3,0,0,1" owns light7 and nolight "3"
// switches off GL_LIGHT2. With three numbers fog may change only the colour; with five it may also
// switch fog on. The second reset row adds light1 and the projection matrix because its setup
// calls changed them.
INSTANTIATE_TEST_SUITE_P(
    Methods, StateLeftTest,
    ::testing::Values(
        StateCase{"camera", "0,1,5,0,0,0", kModelview},
        StateCase{"orbit", "0,0,0,5,1,8000", kModelview}, StateCase{"key", "p,1,0,0,5,0,0,0", {}},
        StateCase{"fly", "p", kModelview, {{"key", "p,1,0,0,5,0,0,0"}, {"key", "p,9,5,0,0,0,0,0"}}},
        StateCase{"push", "", {"modelview depth"}},
        StateCase{"pop",
                  "",
                  {"modelview depth", "modelview matrix"},
                  {{"push", ""}, {"translate", "1,1,1"}}},
        StateCase{"translate", "1,-2,3", kModelview}, StateCase{"rotate", "45,0,1,0", kModelview},
        StateCase{"spin", "0,1,0,8000", kModelview}, StateCase{"scale", "2", kModelview},
        StateCase{"scale", "1,2,3", kModelview},
        StateCase{"color", "1,0.5,0", {"colour", "material"}},
        StateCase{"color", "1,0.5,0,0.5", {"colour", "material"}},
        StateCase{"clear", "0.2,0.29,0.35", {"clear colour"}},
        StateCase{"light", "1,2,3", {"on GL_LIGHT", "on GL_NORMALIZE", "light0", "material"}},
        StateCase{
            "light", "1,2,3,1,0.5,0", {"on GL_LIGHT", "on GL_NORMALIZE", "light0", "material"}},
        StateCase{"light", "2,1,2,3", {"on GL_LIGHT", "on GL_NORMALIZE", "light1", "material"}},
        StateCase{
            "light", "8,1,2,3,0,0,1", {"on GL_LIGHT", "on GL_NORMALIZE", "light7", "material"}},
        StateCase{"nolight", "", {"on GL_LIGHT", "on GL_NORMALIZE"}},
        StateCase{"nolight", "3", {"on GL_LIGHT2"}, {{"light", "3,0,0,0"}}},
        StateCase{"ambient", "0.1,0.1,0.3", {"ambient light"}},
        StateCase{"shine", "32", {"material"}}, StateCase{"shine", "64,1,0.5,0", {"material"}},
        StateCase{"fog", "0.2,0.3,0.4,5,30", {"on GL_FOG", "fog"}},
        StateCase{"fog", "1,0.5,0", {"fog colour"}},
        StateCase{"clip", "0.5,100", {"projection matrix"}}, StateCase{"nofog", "", {"on GL_FOG"}},
        StateCase{"reset",
                  "",
                  {"on GL_TEXTURE", "on GL_LIGHT", "on GL_NORMALIZE", "on GL_FOG", "on GL_BLEND",
                   "colour", "material", "fog colour", "ambient light"}},
        StateCase{"reset",
                  "",
                  {"on GL_TEXTURE", "on GL_LIGHT", "on GL_NORMALIZE", "on GL_FOG", "on GL_BLEND",
                   "colour", "material", "fog colour", "ambient light", "light1",
                   "projection matrix"},
                  {{"clip", "0.5,100"}, {"ambient", "0,0,1"}, {"light", "2,0,0,0"}}},
        // The overlay changes pixels only: every state it touches comes back.
        StateCase{"fade", "1,0,0,0.5,0.5,0,10", {}}, StateCase{"fade", "1,0,0,1,0,0,10", {}}),
    [](const ::testing::TestParamInfo<StateCase>& info) {
        // The index keeps names unique where a method has several rows, giving names such as
        // camera_0 and orbit_1. The argument text cannot be used, as test names allow no commas or
        // dots.
        return std::string(info.param.method) + "_" + std::to_string(info.index);
    });

// An argument text a method cannot use: nothing changes, and one line names the method, the
// text and the problem, however many frames run the command.
struct BadCase {
    const char* method;
    const char* text;
    // Part of the expected message, searched for anywhere in the reported line, so a row needs to
    // quote only the words that matter to it.
    const char* problem;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.method << " \"" << c.text << "\"";
}

class BadArgumentsTest : public StageTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadArgumentsTest, DoNothingAndAreToldOnce) {
    const BadCase& c = GetParam();
    SetTime(5000);
    // With values away from their defaults, a command that applied some of its numbers before
    // refusing the rest would show up in the snapshot.
    BusyState();
    const Snapshot before = TakeSnapshot();
    const std::string err = StderrOf([&] {
        for (int frame = 0; frame < 3; ++frame) {
            Call(c.method, c.text);
        }
    });
    // The empty list exempts nothing, so every snapshot entry has to match, including the one for
    // GL errors.
    ExpectUnchangedExcept(before, TakeSnapshot(), {}, c.method);
    const std::vector<std::string> lines = QuorinLines(err);
    ASSERT_EQ(lines.size(), 1u) << err;
    // For the first row this gives: quorin: stagehand: camera "1,2,3": and the problem must follow
    // on the same line.
    const std::string head =
        std::string("quorin: stagehand: ") + c.method + " \"" + c.text + "\": ";
    EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.problem), std::string::npos) << lines[0];
}

// The field count in a key message leaves out the name, so "p,1,0,0,5" is reported as 4 fields,
// and an empty text counts as 0 fields, not one. For light the count decides the meaning: in
// "9,0,5,0" the first of four numbers is the light, so 9 is out of range. The pop row relies on
// BusyState pushing nothing.
INSTANTIATE_TEST_SUITE_P(
    Methods, BadArgumentsTest,
    ::testing::Values(
        BadCase{"camera", "1,2,3", "expects ex,ey,ez,tx,ty,tz (6 numbers), got 3 fields"},
        BadCase{"camera", "0,0,5,0,0,x", "\"x\" is not a number"},
        BadCase{"camera", "1,1,1,1,1,1", "the same point"},
        BadCase{"camera", "005000", "got 1 field (separate the numbers with commas"},
        BadCase{"orbit", "0,0,0,5,1,0", "msPerTurn must not be 0"},
        BadCase{"orbit", "0,0,0,0,0,1000", "the eye sits on the centre"},
        BadCase{"key", ",1,0,0,5,0,0,0", "the name is missing"},
        BadCase{"key", "p,1,0,0,5", "got 4 fields"},
        BadCase{"key", "p,1,2,2,2,2,2,2", "the same point"},
        BadCase{"fly", "nowhere", "no camera path of that name yet; give it keys first"},
        BadCase{"fly", "", "the name is missing"}, BadCase{"push", "1", "takes no arguments"},
        BadCase{"pop", "", "nothing was pushed"}, BadCase{"translate", "1,2", "got 2 fields"},
        BadCase{"translate", "1,2,3,4", "got 4 fields"},
        BadCase{"rotate", "90,0,0,0", "the axis is 0,0,0"},
        BadCase{"spin", "0,1,0,0", "msPerTurn must not be 0"},
        BadCase{"spin", "0,0,0,1000", "the axis is 0,0,0"},
        BadCase{"scale", "1,2", "expects s or sx,sy,sz (1 or 3 numbers), got 2 fields"},
        BadCase{"scale", "", "got 0 fields"},
        BadCase{"color", "1,0", "expects r,g,b[,a] (3 or 4 numbers)"},
        BadCase{"color", "red,0,0", "\"red\" is not a number"},
        BadCase{"clear", "0.5", "got 1 field"}, BadCase{"light", "1,2", "got 2 fields"},
        BadCase{"light", "1,2,3,4,5",
                "expects [n,]x,y,z[,r,g,b] (3, 4, 6 or 7 numbers), got 5 fields"},
        BadCase{"light", "9,0,5,0", "the light's number must be a whole number from 1 to 8"},
        BadCase{"light", "1.5,0,5,0,1,0,0", "from 1 to 8"},
        BadCase{"nolight", "x", "\"x\" is not a number"}, BadCase{"nolight", "0", "from 1 to 8"},
        BadCase{"nolight", "1,2", "got 2 fields"},
        BadCase{"ambient", "0.5,0.5", "expects r,g,b (3 numbers)"},
        BadCase{"shine", "129", "from 0 (matte) to 128"},
        BadCase{"shine", "-1,1,1,1", "from 0 (matte) to 128"},
        BadCase{"shine", "8,1", "expects exponent[,r,g,b] (1 or 4 numbers), got 2 fields"},
        BadCase{"clip", "0,100", "the near plane must lie in front of the eye"},
        BadCase{"clip", "10,10", "the far plane must lie beyond the near plane"},
        BadCase{"clip", "1", "expects near,far (2 numbers)"},
        BadCase{"fog", "0.5,0.5,0.5,10,5", "the end must lie beyond the start"},
        BadCase{"fog", "0.5,0.5,0.5,10", "got 4 fields"},
        BadCase{"nofog", "0", "takes no arguments"}, BadCase{"reset", "all", "takes no arguments"},
        BadCase{"fade", "0,0,0,1,0,5,1", "t1 lies before t0"},
        BadCase{"fade", "0,0,0,1,0,1", "got 6 fields"}),
    [](const ::testing::TestParamInfo<BadCase>& info) {
        return std::string(info.param.method) + "_" + std::to_string(info.index);
    });

// Distinct lines are each told once; a command that names no method of this plug-in is told.
TEST_F(StageTest, EachDistinctMistakeIsToldOnce) {
    const std::string err = StderrOf([&] {
        for (int frame = 0; frame < 3; ++frame) {
            Call("color", "1,0");
            Call("color", "1,1");
            // Execute is called directly here, because these two commands have no listed method to
            // go on to.
            stage_->Plugin().Execute("colour");
            stage_->Plugin().Execute("");
            Call("color", "1,1,1"); // fine
        }
    });
    // Twelve faulty commands, four in each of three frames, must shrink to four lines in the order
    // of their first appearance. The two lists of names repeat the order of kMethods, so a new
    // method has to be added here as well.
    EXPECT_EQ(
        QuorinLines(err),
        (std::vector<std::string>{
            R"(quorin: stagehand: color "1,0": expects r,g,b[,a] (3 or 4 numbers), got 2 fields)",
            R"(quorin: stagehand: color "1,1": expects r,g,b[,a] (3 or 4 numbers), got 2 fields)",
            "quorin: stagehand: no method \"colour\" (one of: camera, orbit, key, fly, push, "
            "pop, translate, rotate, spin, scale, color, shine, clear, light, nolight, ambient, "
            "fog, nofog, clip, reset, fade)",
            "quorin: stagehand: a command names no method (one of: camera, orbit, key, fly, "
            "push, pop, translate, rotate, spin, scale, color, shine, clear, light, nolight, "
            "ambient, fog, nofog, clip, reset, fade)"}))
        << err;
}

// A path name with a typing mistake: the line names the paths there are.
TEST_F(StageTest, UnknownPathNamesThePathsThereAre) {
    Call("key", "tour,0,0,0,5,0,0,0");
    Call("key", "intro,0,0,0,5,0,0,0");
    const std::vector<std::string> lines = QuorinLines(StderrOf([&] { Call("fly", "tuor"); }));
    ASSERT_EQ(lines.size(), 1u);
    // The paths are expected in alphabetical order, although tour was given its key before intro.
    EXPECT_NE(lines[0].find("(key tuor,seconds,ex,ey,ez,tx,ty,tz); paths so far: intro, tour"),
              std::string::npos)
        << lines[0];
}

// A push without its pop in a layer grows the stack every frame: at the top it stops, with one
// line, and pops then take it back down to the player's matrix and stop there.
TEST_F(StageTest, PushStopsAtAFullStackAndPopAtAnEmptyOne) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &most);
    // The stack starts at depth 1, so most - 1 pushes fit and the other 6 are refused. With a
    // limit of 32, that is 31 of 37 pushes, and the 6 refusals share one report.
    std::string err = StderrOf([&] {
        for (int i = 0; i < most + 5; ++i) {
            Call("push", "");
        }
    });
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, most);
    EXPECT_EQ(QuorinLines(err),
              (std::vector<std::string>{
                  R"(quorin: stagehand: push "": the matrix stack is full; is a pop missing?)"}));
    // The same sum holds on the way down: most - 1 pops succeed and 6 are refused. This also
    // leaves the context, which other tests share, with a stack of depth 1.
    err = StderrOf([&] {
        for (int i = 0; i < most + 5; ++i) {
            Call("pop", "");
        }
    });
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(QuorinLines(err).size(), 1u) << err;
    // GL records an overflow or underflow error when glPushMatrix or glPopMatrix goes past the end
    // of the stack, so a clear error flag indicates that the refused commands stopped before
    // reaching GL.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace stage_test
