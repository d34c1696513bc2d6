// The way of a captured frame from the render thread to the disk: the render thread hands each
// frame over as soon as it is read back and goes on rendering, worker threads encode frames
// side by side, and one writer thread takes them strictly in the order they were handed over
// (to write files, and to feed a video encoder that needs them in order).
//
// At most `inFlight` frames are on their way at once: handing over more waits until the writer
// has finished one, so memory stays bounded however slow the disk or the encoder is. Pixel
// buffers go back to a free list and are handed out again, not reallocated.
//
// A frame that fails (its encoding or its commit) fails the pipeline at its turn, so every frame
// before it is still committed; nothing after it is: the frames still on their way are dropped,
// and Submit says so, so the render thread stops.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TPipelineFrame {
    int64_t index = 0;            // the frame's number, for the writer
    std::vector<uint8_t> pixels;  // as read back
    std::vector<uint8_t> encoded; // what the encoder made of them
    std::string error;            // why the encoder failed; the pipeline fails at its turn
};

class TFramePipeline {
public:
    // On a worker thread, any number at once: fills frame.encoded. False, with `error` set,
    // fails the pipeline when the frame's turn comes.
    using Encode = std::function<bool(TPipelineFrame& frame, std::string& error)>;
    // On the writer thread, one frame at a time, in order. False, with `error` set, fails the
    // pipeline.
    using Commit = std::function<bool(const TPipelineFrame& frame, std::string& error)>;

    // `workers` encoder threads (0, or an empty `encode`: frames go straight to the writer);
    // `inFlight` at least 1.
    TFramePipeline(int32_t workers, int32_t inFlight, Encode encode, Commit commit);
    // Finishes first when Finish was not called.
    ~TFramePipeline();
    TFramePipeline(const TFramePipeline&) = delete;
    TFramePipeline& operator=(const TFramePipeline&) = delete;

    // A buffer for the next frame's pixels, with the capacity of an earlier one when there is
    // one; waits while `inFlight` frames are on their way.
    std::vector<uint8_t> TakeBuffer();
    // Hands frame `index` over with its pixels. False once the pipeline has failed: the frame is
    // dropped, and no later one will be committed.
    bool Submit(int64_t index, std::vector<uint8_t> pixels);
    // Waits until every frame handed over is committed (or dropped after a failure) and stops
    // the threads. Returns false when the pipeline failed, with the first error in `error`.
    bool Finish(std::string& error);

    // Frames committed so far; any thread.
    int64_t Committed() const;

private:
    void EncodeLoop();
    void WriteLoop();
    // With mutex_ held: the pipeline fails with `error` (only the first one is kept).
    void FailLocked(const std::string& error);

    const Encode encode_;
    const Commit commit_;
    const int32_t inFlight_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;                         // anything below changed
    std::deque<std::pair<int64_t, TPipelineFrame>> toEncode_; // with their hand-over order
    std::map<int64_t, TPipelineFrame> toCommit_;              // by hand-over order
    std::vector<std::vector<uint8_t>> freeBuffers_;
    int64_t submitted_ = 0; // frames handed over
    int64_t committed_ = 0; // frames committed or dropped, in hand-over order
    int64_t written_ = 0;   // frames committed
    int32_t onTheWay_ = 0;  // buffers taken and not yet back
    bool finishing_ = false;
    bool failed_ = false;
    std::string error_;

    std::vector<std::thread> workers_;
    std::thread writer_;
};
