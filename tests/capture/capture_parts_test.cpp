// The capture's pieces on their own: the names of its files and what it removes from a used
// folder, files that appear whole or not at all, the PNG encoding, the frame pipeline (order,
// bounded memory, failure), the split into ranges and the frames a time holds, and where a
// picture goes in a window.

#include "player/capture/capture.h"
#include "player/capture/capture_files.h"
#include "player/capture/capture_jobs.h"
#include "player/capture/capture_plan.h"
#include "player/capture/frame_pipeline.h"
#include "player/capture/png_encode.h"
#include "player/platform/offscreen.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Indices are padded with zeros to six digits and simply grow beyond that, so 42 gives 000042 and
// 1234567 keeps its seven digits. The parser has to take both forms, yet refuse a seven-digit
// number that starts with a zero.
TEST(CaptureFileNames, AreWrittenAndReadBackExactly) {
    EXPECT_EQ(FrameFileName(0), "frame_000000.png");
    EXPECT_EQ(FrameFileName(42), "frame_000042.png");
    EXPECT_EQ(FrameFileName(1234567), "frame_1234567.png");
    EXPECT_EQ(PartFileName(0, 149), "part_000000-000149.mp4");
    for (const int64_t index : {0LL, 42LL, 999999LL, 1234567LL}) {
        // Starts at a value no frame has, so a parser that reports success without setting the
        // index is caught.
        int64_t back = -1;
        EXPECT_TRUE(ParseFrameFileName(FrameFileName(index), back));
        EXPECT_EQ(back, index);
    }
    int64_t first = -1;
    int64_t last = -1;
    EXPECT_TRUE(ParsePartFileName("part_000150-000299.mp4", first, last));
    EXPECT_EQ(first, 150);
    EXPECT_EQ(last, 299);
    // Only the names a capture writes: anything else in the folder is someone else's.
    for (const char* name :
         {"frame_42.png", "frame_0000042.png", "frame_000042.png.bak", "frame_00004a.png",
          "Frame_000042.png", "frame_000042.PNG", "frame_-00042.png", "frame_.png"}) {
        int64_t index = -1;
        EXPECT_FALSE(ParseFrameFileName(name, index)) << name;
    }
    // A range that ends before it begins (300 to 299) is refused although both of its numbers are
    // well formed.
    for (const char* name : {"part_000300-000299.mp4", "part_000000_000001.mp4", "part_0-1.mp4",
                             "part_000000-000001.mkv"}) {
        EXPECT_FALSE(ParsePartFileName(name, first, last)) << name;
    }
}

// Lists what is directly in `folder`, subfolders included but not entered. A set is returned
// because directory_iterator visits entries in no specified order.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Each case fills a fresh folder with both lists, removes for its range of frames and compares
// everything that is left, so a file removed too many shows as surely as one removed too few.
TEST(CaptureFolder, AnotherCaptureRemovesOnlyWhatItReplaces) {
    // Near misses of the names a capture writes: too few digits, a further ending, another
    // container. They have to survive in both cases, even when the whole range is replaced.
    const std::vector<std::string> theirs = {
        "notes.txt", "frame_1.png",  "frame_000001.png.bak", "demo.mp4.old",
        "demo.mkv",  "part_1-2.mp4", "contact_sheet.png"};
    const std::vector<std::string> ours = {
        "frame_000000.png",       "frame_000009.png",       "frame_000010.png",
        "frame_000019.png",       "frame_000020.png",       "frame_1234567.png",
        "frame_000015.png.tmp",   "frame_000030.png.tmp",   "demo.mp4",
        "demo.mp4.tmp",           "demo.mp4.video.tmp",     "demo.mp4.parts.tmp",
        "part_000000-000009.mp4", "part_000005-000012.mp4", "part_000020-000029.mp4.tmp"};
    struct Case {
        int64_t first;
        int64_t last;
        std::set<std::string> left; // of ours
        const char* said;
    };
    // The texts count unfinished frames and parts with their own kind. In the first case six
    // frames and two frame .tmp files make 8 frames, two parts and one part .tmp make 3 part
    // videos, and the 3 unfinished files are the .tmp files of demo.mp4. In the second, frames 10
    // and 19 and the .tmp of 15 make 3, and of the parts only 5 to 12 reaches into 10 to 19.
    const Case cases[] = {
        // A whole capture: every one of its files goes.
        {0, INT64_MAX, {}, "8 frames, 3 part videos, demo.mp4 and 3 unfinished files"},
        // Frames 10 to 19: the frames and parts that overlap them, and the video made of them.
        {10,
         19,
         {"frame_000000.png", "frame_000009.png", "frame_000020.png", "frame_1234567.png",
          "frame_000030.png.tmp", "part_000000-000009.mp4", "part_000020-000029.mp4.tmp"},
         "3 frames, 1 part video, demo.mp4 and 3 unfinished files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        TempDir dir;
        for (const std::string& name : theirs) {
            dir.Write(name, "x");
        }
        for (const std::string& name : ours) {
            dir.Write(name, "x");
        }
        // A folder by a frame's name is not a frame; a link by the video's name goes, not what
        // it points to.
        fs::create_directory(dir / "frame_000011.png");
        // The plain file written by the loop above has to go first, as create_symlink fails on a
        // name that is taken.
        fs::remove(dir / "demo.mp4");
        dir.Write("precious.mp4", "keep");
        fs::create_symlink(dir / "precious.mp4", dir / "demo.mp4");

        TStaleFiles removed;
        std::string error;
        ASSERT_TRUE(RemoveStaleCaptureFiles(dir.Path(), c.first, c.last, removed, error)) << error;
        // demo.mp4 is in neither list of survivors, so the link must be gone, while the file it
        // pointed to and the folder with a frame's name must remain.
        std::set<std::string> expected(theirs.begin(), theirs.end());
        expected.insert(c.left.begin(), c.left.end());
        expected.insert({"frame_000011.png", "precious.mp4"});
        EXPECT_EQ(Names(dir.Path()), expected);
        EXPECT_EQ(removed.Describe(), c.said);
    }
}

// Kinds with a count of zero are left out of the text, which makes it empty when nothing was
// removed, and a count of one takes the singular.
TEST(CaptureFolder, NothingRemovedIsDescribedAsNothing) {
    EXPECT_EQ(TStaleFiles{}.Describe(), "");
    TStaleFiles one;
    one.frames = 1;
    EXPECT_EQ(one.Describe(), "1 frame");
}

TEST(CaptureFolder, AFileIsWrittenWholeOrNotAtAll) {
    TempDir dir;
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    std::string error;
    ASSERT_TRUE(WriteFileWhole(dir / "frame_000000.png", bytes.data(), bytes.size(), error));
    EXPECT_EQ(testing_support::ReadFile(dir / "frame_000000.png"), std::string("\1\2\3\4"));
    // Replaces what was there.
    ASSERT_TRUE(WriteFileWhole(dir / "frame_000000.png", bytes.data(), 2, error));
    EXPECT_EQ(testing_support::ReadFile(dir / "frame_000000.png"), std::string("\1\2"));
    // A write that cannot happen leaves nothing of the new file, and the old one as it was.
    fs::create_directory(dir / "frame_000000.png.tmp");
    EXPECT_FALSE(WriteFileWhole(dir / "frame_000000.png", bytes.data(), bytes.size(), error));
    EXPECT_NE(error.find("frame_000000.png"), std::string::npos) << error;
    EXPECT_EQ(testing_support::ReadFile(dir / "frame_000000.png"), std::string("\1\2"));
    EXPECT_FALSE(WriteFileWhole(dir / "no-such-folder" / "a.png", bytes.data(), 4, error));
    // The blocking folder is still there, and the failed write into a missing folder has not
    // created that folder.
    EXPECT_EQ(Names(dir.Path()),
              (std::set<std::string>{"frame_000000.png", "frame_000000.png.tmp"}));
}

// The rows of an RGB PNG with their filter bytes: IDAT inflated.
std::vector<uint8_t> InflatedRows(const std::vector<uint8_t>& png, size_t rowsBytes) {
    std::vector<uint8_t> compressed;
    // A PNG is an 8-byte signature followed by chunks: four bytes of length (highest first), four
    // of type, the data and four of checksum. A chunk therefore takes 12 bytes more than its
    // length says, and the loop ends when not even an empty chunk fits.
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 |
                              size_t{png[at + 2]} << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
            // The data of all IDAT chunks forms one zlib stream, which may be cut anywhere, so the
            // pieces are joined before inflating.
            compressed.insert(compressed.end(), png.begin() + static_cast<long>(at + 8),
                              png.begin() + static_cast<long>(at + 8 + length));
        }
        at += 12 + length;
    }
    std::vector<uint8_t> rows(rowsBytes);
    // uncompress reads the room in the buffer from `size` and writes the inflated length back. Too
    // many bytes make it fail; too few show only in the comparison of `size` below.
    uLongf size = rows.size();
    EXPECT_EQ(uncompress(rows.data(), &size, compressed.data(), compressed.size()), Z_OK);
    EXPECT_EQ(size, rows.size());
    return rows;
}

TEST(CapturePng, DecodesToThePixelsWithTheTopRowFirst) {
    // 3 x 2 pixels, odd width (no padding between rows), every byte different.
    constexpr int kWidth = 3;
    constexpr int kHeight = 2;
    std::vector<uint8_t> bottomUp(kWidth * kHeight * 3);
    for (size_t i = 0; i < bottomUp.size(); ++i) {
        // The 18 bytes run from 1 to 222 in steps of 13, so none wraps or repeats, and a swapped
        // row, pixel or colour channel changes the result.
        bottomUp[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    std::vector<uint8_t> topDown(bottomUp.size());
    // With two rows of 9 bytes, turning the picture over is just swapping them.
    std::memcpy(topDown.data(), bottomUp.data() + kWidth * 3, kWidth * 3);
    std::memcpy(topDown.data() + kWidth * 3, bottomUp.data(), kWidth * 3);

    // The same picture goes in once with each row order, and both have to decode to `topDown`.
    for (const bool fromBottom : {true, false}) {
        SCOPED_TRACE(fromBottom);
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(EncodePng(fromBottom ? bottomUp.data() : topDown.data(), kWidth, kHeight,
                              fromBottom, png, error))
            << error;
        png_image image;
        // libpng's simplified reader wants the struct zeroed and its version set before the first
        // call.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0);
        // The format is set between the two calls: beginning the read fills in the file's own, and
        // PNG_IMAGE_SIZE depends on the one chosen here.
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
        ASSERT_NE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr), 0);
        EXPECT_EQ(image.width, 3u);
        EXPECT_EQ(image.height, 2u);
        EXPECT_EQ(decoded, topDown);
        // Every row with the one cheap filter (2: UP), none searched for.
        const std::vector<uint8_t> rows = InflatedRows(png, kHeight * (1 + kWidth * 3));
        EXPECT_EQ(rows[0], 2);
        EXPECT_EQ(rows[1 + kWidth * 3], 2);
        // The same picture, the same bytes: ranges made apart compare equal.
        std::vector<uint8_t> again;
        ASSERT_TRUE(EncodePng(fromBottom ? bottomUp.data() : topDown.data(), kWidth, kHeight,
                              fromBottom, again, error));
        EXPECT_EQ(again, png);
    }
    std::vector<uint8_t> png;
    std::string error;
    // A picture without width is refused with false.
    EXPECT_FALSE(EncodePng(bottomUp.data(), 0, 2, true, png, error));
}

// Work that takes longer for earlier frames, so that workers finish them out of order.
uint32_t Churn(int64_t index, int64_t frames) {
    uint32_t value = static_cast<uint32_t>(index);
    // With 40 frames, frame 0 takes 800000 rounds and frame 39 only 20000. The result goes into
    // the encoded bytes, so the loop cannot be dropped as unused.
    for (int64_t i = 0; i < (frames - index) * 20000; ++i) {
        value = value * 1664525u + 1013904223u;
    }
    return value;
}

// This thread takes a buffer, fills it and submits it, forty times over, while four workers encode
// and the second callback commits. As later frames are cheaper to encode, the order of `committed`
// shows that the pipeline puts them back in line.
TEST(CapturePipeline, CommitsInOrderWithBoundedFramesOnTheWay) {
    constexpr int64_t kFrames = 40;
    constexpr int32_t kInFlight = 3;
    std::vector<int64_t> committed;
    // Raised here once TakeBuffer has returned and lowered in the commit, so the limit holds only
    // if TakeBuffer waits for a commit while three frames are under way.
    std::atomic<int32_t> onTheWay = 0;
    std::atomic<int32_t> mostOnTheWay = 0;
    {
        TFramePipeline pipeline(
            4, kInFlight,
            [](TPipelineFrame& frame, std::string&) {
                frame.encoded.assign(1, static_cast<uint8_t>(Churn(frame.index, kFrames)));
                // Carries the frame's first pixel along, which is its index, for the commit to
                // compare.
                frame.encoded.push_back(frame.pixels.at(0));
                return true;
            },
            [&](const TPipelineFrame& frame, std::string&) {
                // The pixels and what the encoder made of them arrive together.
                EXPECT_EQ(frame.encoded.at(1), static_cast<uint8_t>(frame.index));
                committed.push_back(frame.index);
                --onTheWay;
                return true;
            });
        for (int64_t i = 0; i < kFrames; ++i) {
            std::vector<uint8_t> pixels = pipeline.TakeBuffer();
            // Only this thread writes `mostOnTheWay`, so reading and storing it in two steps loses
            // nothing.
            mostOnTheWay = std::max<int32_t>(mostOnTheWay, ++onTheWay);
            pixels.assign(1000, static_cast<uint8_t>(i));
            ASSERT_TRUE(pipeline.Submit(i, std::move(pixels)));
        }
        std::string error;
        EXPECT_TRUE(pipeline.Finish(error)) << error;
        EXPECT_EQ(pipeline.Committed(), kFrames);
    }
    // `committed` has no lock of its own; it is read only here, after the pipeline's scope has
    // ended.
    std::vector<int64_t> inOrder(kFrames);
    for (int64_t i = 0; i < kFrames; ++i) {
        inOrder[static_cast<size_t>(i)] = i;
    }
    EXPECT_EQ(committed, inOrder);
    EXPECT_LE(mostOnTheWay, kInFlight);
}

TEST(CapturePipeline, AFailureStopsEveryLaterFrame) {
    struct Case {
        bool encodeFails; // else the commit of frame 5 fails
        int32_t workers;
    };
    // A failing commit and a failing encoder with two workers each, then a failing commit with no
    // workers, where `encode` stays an empty function.
    for (const Case c : {Case{false, 2}, Case{true, 2}, Case{false, 0}}) {
        SCOPED_TRACE(std::to_string(c.encodeFails) + " " + std::to_string(c.workers));
        std::vector<int64_t> committed;
        TFramePipeline::Encode encode;
        if (c.workers > 0) {
            encode = [&c](TPipelineFrame& frame, std::string& error) {
                if (c.encodeFails && frame.index == 5) {
                    error = "no memory for frame 5";
                    return false;
                }
                return true;
            };
        }
        TFramePipeline pipeline(c.workers, 2, encode,
                                [&](const TPipelineFrame& frame, std::string& error) {
                                    // When the encoder fails, frame 5 must not get this far: the
                                    // commit would set its own error, and the check of the message
                                    // below would notice.
                                    if (frame.index == 5) {
                                        error = "disk full at frame 5";
                                        return false;
                                    }
                                    committed.push_back(frame.index);
                                    return true;
                                });
        // The frame handed over once the failure is known is refused: two on the way at most.
        int64_t refusedAt = -1;
        for (int64_t i = 0; i < 20 && refusedAt < 0; ++i) {
            if (!pipeline.Submit(i, pipeline.TakeBuffer())) {
                refusedAt = i;
            }
        }
        // Frame 5 is still accepted, and with two on the way frame 6 may be too before the failure
        // is known, so the first refusal is at 6 or 7. If nothing is refused, the -1 fails here.
        EXPECT_GE(refusedAt, 6);
        EXPECT_LE(refusedAt, 7);
        std::string error;
        EXPECT_FALSE(pipeline.Finish(error));
        EXPECT_EQ(error, c.encodeFails ? "no memory for frame 5" : "disk full at frame 5");
        // Frames before the failing one are still committed, and nothing after it is, even if it
        // was already accepted.
        EXPECT_EQ(committed, (std::vector<int64_t>{0, 1, 2, 3, 4}));
        EXPECT_EQ(pipeline.Committed(), 5);
    }
}

// Ranges include both their ends. What does not divide evenly goes to the earlier ranges: 11
// frames among three give 4, 4 and 3. There are never more ranges than frames, so two frames among
// four give two ranges, and a last frame before the first gives none.
TEST(CaptureRanges, SplitInOrderAsEquallyAsCanBe) {
    using Ranges = std::vector<std::pair<int64_t, int64_t>>;
    EXPECT_EQ(SplitFrames(0, 9, 2), (Ranges{{0, 4}, {5, 9}}));
    EXPECT_EQ(SplitFrames(0, 10, 3), (Ranges{{0, 3}, {4, 7}, {8, 10}}));
    EXPECT_EQ(SplitFrames(100, 101, 4), (Ranges{{100, 100}, {101, 101}}));
    EXPECT_EQ(SplitFrames(7, 7, 1), (Ranges{{7, 7}}));
    EXPECT_EQ(SplitFrames(5, 4, 2), Ranges{});
}

TEST(CaptureRanges, AProcessThatCannotStartEndsTheCaptureWith71) {
    // 71 (the system refused), not 74: no frame failed to be written, and none is said to be.
    const TempDir dir;
    TCaptureSettings settings;
    settings.folder = dir.Path();
    settings.fps = 10;
    settings.video = false;
    // Has to begin before the run, as the messages checked below are read from stderr.
    testing::internal::CaptureStderr();
    const TCaptureFolder folder;
    const int exitCode =
        RunCaptureJobs((dir / "no-such-player").string(), settings, 5, 2, folder, "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, kCannotStartExitCode) << err;
    EXPECT_NE(err.find("cannot start a capture process: No such file or directory"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("0 frames written"), std::string::npos) << err;
    // A capture that never started a process leaves no file behind either.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(CaptureRanges, FramesBeforeATime) {
    // Frame k starts at k * 1000 / fps ms, rounded down.
    struct Case {
        int64_t ms;
        int32_t fps;
        int64_t frames;
    };
    // A frame counts when it starts before the time, not at it. At 30 a second frame 1 starts at
    // 33 ms, so 33 ms holds one frame and 34 ms two; at 10 a second frame 31 starts at 3100 ms,
    // which leaves frames 0 to 30. A time below zero holds none, and the last case needs 64 bits,
    // as ms times fps is 10^12.
    const Case cases[] = {{0, 30, 0},     {1, 30, 1},
                          {1000, 30, 30}, {1001, 30, 31},
                          {3000, 4, 12},  {3100, 10, 31},
                          {33, 30, 1},    {34, 30, 2},
                          {-5, 30, 0},    {1000000000, 1000, 1000000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(FramesBefore(c.ms, c.fps), c.frames) << c.ms << " ms at " << c.fps;
    }
}

TEST(OffscreenPicture, FitsTheWindowWithItsAspect) {
    struct Case {
        int32_t width, height, windowWidth, windowHeight;
        TPictureRect rect;
    };
    // The side that limits the picture fills the window and the other follows, centred: 1920x1080
    // in 800x600 is 800 * 1080 / 1920 = 450 high, with (600 - 450) / 2 = 75 above. A height that
    // rounds down to 0 is kept, at the middle of the window, and a window without width gives an
    // all-zero rectangle whatever its height.
    const Case cases[] = {
        {1920, 1080, 800, 600, {0, 75, 800, 450}},    // bars above and below
        {800, 600, 1920, 1080, {240, 0, 1440, 1080}}, // bars left and right
        {3840, 2160, 1920, 1080, {0, 0, 1920, 1080}}, // the same aspect
        {32768, 1, 1024, 768, {0, 384, 1024, 0}},     // thinner than a pixel
        {800, 600, 0, 600, {0, 0, 0, 0}},             // no window
    };
    for (const Case& c : cases) {
        const TPictureRect r = FitPicture(c.width, c.height, c.windowWidth, c.windowHeight);
        EXPECT_EQ(r.X, c.rect.X);
        EXPECT_EQ(r.Y, c.rect.Y);
        EXPECT_EQ(r.Width, c.rect.Width);
        EXPECT_EQ(r.Height, c.rect.Height);
    }
}

} // namespace
