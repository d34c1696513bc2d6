// The files edit mode works with: the watch that finds saves, the private copies of plug-in
// libraries, and the check of a project file before it is loaded.
#include "player/core/edit_check.h"
#include "player/core/edit_libraries.h"
#include "player/core/edit_watch.h"
#include "player/core/plugin_search.h"
#include "tests/core/edit_fixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Starts each test with a watcher that knows two written files and one path that does not exist
// yet.
class Watch : public ::testing::Test {
protected:
    // The watched paths are relative, so the folder has to be the working directory before Watch()
    // is called. The two files are written first because they belong to the state that later
    // changes are measured against.
    Watch() {
        dir.Chdir();
        dir.Write("demo.dmo", "one");
        dir.Write("data/model.3ds", "model");
        watcher.Watch({"demo.dmo", "plugins/gone.so"}, {"data"});
    }
    testing_support::TempDir dir;
    TFileWatcher watcher;
};

// The cases share one watcher and one folder and run in order, each starting from what the one
// before left. The texture is made in one case and rewritten in the next, which is noticed only if
// the new data/textures folder came under watch by itself.
TEST_F(Watch, EveryKindOfSaveIsAChangeAndNothingElseIs) {
    struct Case {
        const char* what;
        std::function<void(const testing_support::TempDir&)> change;
        bool changed;
    };
    const Case cases[] = {
        {"nothing", [](const auto&) {}, false},
        {"written in place", [](const auto& d) { d.Write("demo.dmo", "one two"); }, true},
        {"replaced by a rename",
         [](const auto& d) {
             // The rename puts another file under the watched name, so a watch tied to the old
             // file and not to the name would miss this save.
             d.Write("demo.new", "three");
             fs::rename(d / "demo.new", d / "demo.dmo");
         },
         true},
        {"a file nobody watches", [](const auto& d) { d.Write("notes.txt", "x"); }, false},
        {"a data file written", [](const auto& d) { d.Write("data/model.3ds", "model 2"); }, true},
        {"a data file made in a new folder",
         [](const auto& d) { d.Write("data/textures/wood.bmp", "BM"); }, true},
        {"a data file written in that folder",
         [](const auto& d) { d.Write("data/textures/wood.bmp", "BM2"); }, true},
        {"a data file removed", [](const auto& d) { fs::remove(d / "data/model.3ds"); }, true},
        {"a watched file that did not exist made",
         [](const auto& d) { d.Write("plugins/gone.so", "x"); }, true},
        {"the project file removed", [](const auto& d) { fs::remove(d / "demo.dmo"); }, true},
        {"the data folder removed", [](const auto& d) { fs::remove_all(d / "data"); }, true},
    };
    for (const Case& c : cases) {
        c.change(dir);
        EXPECT_EQ(watcher.Changed(), c.changed) << c.what;
        // The second look shows that Changed() takes what it found as the new state. Otherwise one
        // save would be reported again and spill into the next case.
        EXPECT_FALSE(watcher.Changed()) << c.what << ", looked at again";
    }
}

TEST_F(Watch, WatchingMoreIsNoChangeButAChangeBeforeItStillCounts) {
    dir.Write("plugins/fx.inf", "a\nb\n");
    watcher.Watch({"demo.dmo", "plugins/gone.so", "plugins/fx.inf"}, {"data"});
    EXPECT_FALSE(watcher.Changed());
    dir.Write("demo.dmo", "one two");
    // The save above falls between the last look and this call. Taking the present state as a
    // fresh baseline here would lose it, so what was known of demo.dmo has to be carried over to
    // the new list.
    watcher.Watch({"demo.dmo", "plugins/fx.inf"}, {"data"});
    EXPECT_TRUE(watcher.Changed());
}

// Links under a watched folder, and the folder itself when it is a link, are watched as names:
// what they lead to is never walked (a data/ that is a link to /usr costs one watch).
TEST(FolderWatch, LinksAreWatchedAsNamesNotWalked) {
    testing_support::TempDir dir;
    dir.Chdir();
    dir.Write("outside/m.3ds", "shared");
    dir.Write("data/model.3ds", "model");
    fs::create_directory_symlink(dir / "outside", dir / "data/shared");
    fs::create_directory_symlink(dir / "outside", dir / "linked");
    TFileWatcher watcher;
    // Nothing in this test writes demo.dmo, so it stays missing and adds no change of its own.
    watcher.Watch({"demo.dmo"}, {"data", "linked"});
    struct Case {
        const char* what;
        std::function<void()> change;
        bool changed;
    };
    // The order matters again: `linked` is removed, then made as a real folder, and only from then
    // on does a file written in it count.
    const Case cases[] = {
        {"a file written through a link under the folder",
         [&] { dir.Write("outside/m.3ds", "shared 2"); }, false},
        {"a file made through the folder that is a link",
         [&] { dir.Write("outside/new.3ds", "x"); }, false},
        {"the link under the folder replaced",
         [&] {
             // The new link points back at data, the folder it lies in, so a walk that followed
             // links would go round in a circle.
             fs::remove(dir / "data/shared");
             fs::create_directory_symlink(dir / "data", dir / "data/shared");
         },
         true},
        {"the folder that is a link removed", [&] { fs::remove(dir / "linked"); }, true},
        {"it made again as a folder", [&] { fs::create_directory(dir / "linked"); }, true},
        {"a file in it", [&] { dir.Write("linked/a.bmp", "BM"); }, true},
        {"folders made deep under the folder", [&] { dir.Write("data/a/b/c/m.3ds", "x"); }, true},
        {"a file written in the deepest", [&] { dir.Write("data/a/b/c/m.3ds", "yy"); }, true},
        {"a folder moved within, and a file written in it",
         [&] {
             // The rename carries data/a/b along and its old paths are gone. The next case writes
             // there once more, so the moved folders must still be under watch after the move was
             // reported.
             fs::rename(dir / "data/a", dir / "data/z");
             dir.Write("data/z/b/n.3ds", "x");
         },
         true},
        {"a file written in the moved folder", [&] { dir.Write("data/z/b/n.3ds", "xx"); }, true},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(watcher.Changed(), c.changed) << c.what;
        EXPECT_FALSE(watcher.Changed()) << c.what << ", looked at again";
    }
    EXPECT_EQ(watcher.Problem(), "");
}

TEST(LibraryCopies, EachSetLoadsTheFileAsItIsThenAndSharesItWithinTheSet) {
    testing_support::TempDir dir;
    dir.Chdir();
    dir.Write("plugins/fx.so", "first build");
    dir.Write("other/fx.so", "another plug-in");
    TLibraryCopies copies;
    std::string error;
    const int32_t one = copies.NewSet();
    const std::string first = copies.PathFor("plugins/fx.so", one, error);
    ASSERT_FALSE(first.empty()) << error;
    // Another spelling of the same path must find the copy already made: the loader would treat a
    // second copy as a second library with its own state.
    EXPECT_EQ(copies.PathFor("./plugins/fx.so", one, error), first) << "one library per set";
    const std::string other = copies.PathFor("other/fx.so", one, error);
    EXPECT_NE(other, first) << "same name, other folder";
    EXPECT_EQ(testing_support::ReadFile(other), "another plug-in");

    // The original is overwritten after set one took its copy. Set one has to keep the old bytes
    // while set two gets the new ones.
    dir.Write("plugins/fx.so", "second build");
    const int32_t two = copies.NewSet();
    const std::string second = copies.PathFor("plugins/fx.so", two, error);
    EXPECT_NE(second, first);
    EXPECT_EQ(testing_support::ReadFile(first), "first build");
    EXPECT_EQ(testing_support::ReadFile(second), "second build");

    copies.RemoveSet(one);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    // A name for the loader's own search is no file to copy.
    EXPECT_EQ(copies.PathFor("libm.so.6", two, error), "libm.so.6");
}

TEST(LibraryCopies, TheirFolderGoesWithThem) {
    testing_support::TempDir dir;
    dir.Chdir();
    dir.Write("fx.so", "x");
    std::string copy;
    {
        TLibraryCopies copies;
        std::string error;
        copy = copies.PathFor("fx.so", copies.NewSet(), error);
        ASSERT_TRUE(fs::exists(copy)) << error;
    }
    // The copy lies three levels below the folder its TLibraryCopies made, so three parents lead
    // from the file to that folder.
    EXPECT_FALSE(fs::exists(fs::path(copy).parent_path().parent_path().parent_path()));
}

// A run that ends without cleaning up (SIGKILL, SIGHUP, a plug-in's crash) leaves its copy
// folder; the next run removes it, and only folders that are provably a copy folder of a run
// that has ended: ours by name, user and owner file, with no living process holding it.
TEST(LibraryCopies, AFolderLeftByARunThatEndedIsRemovedByTheNext) {
    testing_support::TempDir dir;
    dir.Chdir();
    dir.Write("fx.so", "x");
    fs::create_directories(dir / "tmp");
    const char* saved = std::getenv("TMPDIR");
    // The text is copied now because setenv may overwrite or free what getenv returned. After that
    // `saved` is only compared with null.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);

    // A run killed while it had a copy.
    int report[2];
    // The child makes its copy in its own memory, so the path of its folder has to come back
    // through a pipe.
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves this block only by SIGKILL. That runs no destructors, which is what leaves
    // the copy folder behind, and it keeps the child from running the rest of the test.
    if (child == 0) {
        TLibraryCopies copies;
        std::string error;
        const std::string copy = copies.PathFor("fx.so", copies.NewSet(), error);
        const std::string folder = fs::path(copy).parent_path().parent_path().parent_path();
        (void)!::write(report[1], folder.data(), folder.size());
        ::raise(SIGKILL);
    }
    ::close(report[1]);
    std::string killedFolder(4096, '\0');
    // The parent has closed its own write end, so a child that died before writing gives end of
    // file here and not an endless wait.
    const ssize_t got = ::read(report[0], killedFolder.data(), killedFolder.size());
    ::close(report[0]);
    killedFolder.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // The wait has to come before more copies are made: until the child has ended, a living
    // process still holds its folder.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(fs::exists(killedFolder)) << killedFolder;

    // Look-alikes that are not provably ours, and a run that lives (this process).
    fs::create_directories(dir / "tmp/quorin-edit-nolock");
    // Each look-alike misses one proof: nolock has no owner file, linked is only a link to a
    // folder that has one, and toolong7 has the file but a longer ending than the other two, eight
    // characters against six.
    fs::create_directories(dir / "elsewhere");
    testing_support::WriteFile(dir / "elsewhere/owner.lock", "");
    fs::create_directory_symlink(dir / "elsewhere", dir / "tmp/quorin-edit-linked");
    fs::create_directories(dir / "tmp/quorin-edit-toolong7");
    testing_support::WriteFile(dir / "tmp/quorin-edit-toolong7/owner.lock", "");
    TLibraryCopies living;
    std::string error;
    const std::string livingCopy = living.PathFor("fx.so", living.NewSet(), error);
    ASSERT_FALSE(livingCopy.empty()) << error;

    // Both objects live in one process, so the hold on a folder has to be noticed between objects
    // and not just between processes.
    TLibraryCopies next;
    ASSERT_FALSE(next.PathFor("fx.so", next.NewSet(), error).empty()) << error;
    EXPECT_FALSE(fs::exists(killedFolder));
    EXPECT_TRUE(fs::exists(livingCopy));
    EXPECT_TRUE(fs::exists(dir / "tmp/quorin-edit-nolock"));
    // Cleaning through the link would have deleted this file, so the target is looked at as well
    // as the link.
    EXPECT_TRUE(fs::exists(dir / "elsewhere/owner.lock"));
    EXPECT_TRUE(fs::is_symlink(dir / "tmp/quorin-edit-linked"));
    EXPECT_TRUE(fs::exists(dir / "tmp/quorin-edit-toolong7/owner.lock"));

    // The variable belongs to the whole test process. One that was not set before is unset again
    // and not left empty.
    if (saved != nullptr) {
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

class Check : public DemoFolderTest {
protected:
    // Each run takes a new set, so the check works on the libraries as they are now and not on
    // copies from an earlier run.
    TProjectCheck Run() { return CheckProject("demo.dmo", copies, copies.NewSet()); }
    TLibraryCopies copies;
};

TEST_F(Check, AGoodProjectPassesAndNamesItsPluginFiles) {
    dir.Write("demo.dmo", TestProject("Good", {{"main", {"rec draw x"}}}));
    const TProjectCheck check = Run();
    // The text after << is built only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(check.Errors.empty()) << check.Errors.front();
    EXPECT_EQ(check.PluginFiles,
              (std::vector<std::string>{"plugins/recorder.so", "plugins/recorder.inf"}));
    // Nothing of the plug-in ran but its loading: no InitDLL.
    EXPECT_EQ(check.Held.size(), 1u);
}

TEST_F(Check, EveryProblemIsOneLineWithTheFileAndLine) {
    // `second` gets a library that loads but no method list, `broken` a method list but no library
    // that loads, so each fails for one reason.
    InstallPlugin("recorder", "second");
    std::filesystem::remove(dir / "plugins" / "second.inf");
    dir.Write("plugins/broken.so", "not a library");
    dir.Write("plugins/broken.inf", "a\nb\n");
    // The leading 3 is a last index, so four pairs follow: a, b, c and a again. Three libraries
    // are looked at, each with its .inf, which makes the six watched files below; `missing` is not
    // among them.
    const std::string instances = "3\na\nrecorder\nb\nsecond\nc\nbroken\na\nmissing\n";
    dir.Write("demo.dmo", "1\n0\n0\n\n\n\nplugins\\\n\nT\n-1\n" + instances);
    const TProjectCheck check = Run();
    ASSERT_EQ(check.Errors.size(), 2u);
    EXPECT_EQ(check.Errors[0], "demo.dmo:15: instance 'b': plug-in 'plugins\\second': its method "
                               "list cannot be read: cannot read plugins/second.inf: not found; "
                               "I/O error 2 (file not found)");
    // Only the start is compared, because what follows is the loader's own wording.
    EXPECT_EQ(check.Errors[1].rfind("demo.dmo:17: instance 'c': plug-in 'plugins\\broken' "
                                    "cannot be loaded: plugins/broken.so: ",
                                    0),
              0u)
        << check.Errors[1];
    // The second "a" is skipped by the load, so by the check too; every library named is
    // watched.
    EXPECT_EQ(check.PluginFiles.size(), 6u);
}

// A plug-in the demo's folder lacks passes when the load would take it from a fallback folder;
// that library and its method list are the files watched.
TEST_F(Check, FindsPluginsWhereTheLoadDoes) {
    // The fallback folders are shared by the whole process, so they are put back right after the
    // run for the tests that follow.
    const PluginFolders saved = PluginFallbacks();
    fs::create_directories(dir / "shelf");
    SetPluginFallbacks({{(dir / "shelf").string(), "QUORIN_PLUGIN_PATH"}});
    fs::rename(dir / "plugins/recorder.so", dir / "shelf/recorder.so");
    fs::rename(dir / "plugins/recorder.inf", dir / "shelf/recorder.inf");
    dir.Write("demo.dmo", TestProject("Shelf", {{"main", {"rec draw x"}}}));
    const TProjectCheck check = Run();
    SetPluginFallbacks(saved);
    EXPECT_TRUE(check.Errors.empty()) << check.Errors.front();
    EXPECT_EQ(check.PluginFiles, (std::vector<std::string>{(dir / "shelf/recorder.so").string(),
                                                           (dir / "shelf/recorder.inf").string()}));
}

TEST_F(Check, AFileThatDoesNotReadSaysWhereItStopped) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"missing", "", "cannot read demo.dmo: not found; I/O error 2 (file not found)"},
        {"header", "version2\n1\nseven\n",
         "demo.dmo:3: expected a whole number (the last index of the start-up commands), found "
         "\"seven\"; I/O error 106 (a malformed number)"},
        {"a block", "1\n0\n0\n\n\n\n\n\nT\n0\nmain\n-1\n0\n-1\n0\n1e3\n",
         "demo.dmo:16: expected a whole number (the end of a block of layer 'main', whose record "
         "begins on line 11), found \"1e3\"; I/O error 106 (a malformed number)"},
        {"the instance count", "1\n0\n0\n\n\n\n\n\nT\n-1\n\r\n  $1G  \r\n",
         "demo.dmo:12: expected a whole number (the last instance index), found \"  $1G  \"; I/O "
         "error 106 (a malformed number)"},
    };
    for (const Case& c : cases) {
        // An empty text stands for no file at all. Removing a file that is not there is no error.
        if (c.text.empty()) {
            std::filesystem::remove(dir / "demo.dmo");
        } else {
            dir.Write("demo.dmo", c.text);
        }
        const TProjectCheck check = Run();
        // Reading stops at the first value that is wrong, so there is one error and not a trail of
        // later ones.
        ASSERT_EQ(check.Errors.size(), 1u) << c.what;
        EXPECT_EQ(check.Errors[0], c.error) << c.what;
    }
}

} // namespace
