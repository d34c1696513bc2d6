/*
 * Moves frames through two queues guarded by one mutex: Submit fills toEncode_, EncodeLoop moves
 * frames to toCommit_, and WriteLoop takes them from there by hand-over number. The caller pairs
 * each TakeBuffer with one Submit and calls Finish after the last. All waits share the condition
 * variable changed_, so changes are announced with notify_all: waking a single thread could pick
 * one whose condition still does not hold.
 */
#include "player/capture/frame_pipeline.h"

#include <cassert>

TFramePipeline::TFramePipeline(int32_t workers, int32_t inFlight, Encode encode, Commit commit)
    : encode_(std::move(encode)), commit_(std::move(commit)), inFlight_(inFlight) {
    assert(inFlight_ >= 1 && "a pipeline needs room for one frame at least");
    assert(commit_ && "a pipeline without a writer would never let a frame go");
    if (encode_) {
        for (int32_t i = 0; i < workers; ++i) {
            workers_.emplace_back([this] { EncodeLoop(); });
        }
    }
    writer_ = std::thread([this] { WriteLoop(); });
}

TFramePipeline::~TFramePipeline() {
    if (writer_.joinable()) {
        std::string ignored;
        Finish(ignored);
    }
}

std::vector<uint8_t> TFramePipeline::TakeBuffer() {
    std::unique_lock lock(mutex_);
    // The place is taken here, not in Submit. A buffer that is never submitted keeps its place for
    // good, and with inFlight_ at 1 the next call would wait forever.
    changed_.wait(lock, [this] { return onTheWay_ < inFlight_; });
    ++onTheWay_;
    if (freeBuffers_.empty()) {
        return {};
    }
    std::vector<uint8_t> buffer = std::move(freeBuffers_.back());
    freeBuffers_.pop_back();
    return buffer;
}

bool TFramePipeline::Submit(int64_t index, std::vector<uint8_t> pixels) {
    std::lock_guard lock(mutex_);
    assert(!finishing_ && "Submit after Finish: the frame would never be committed");
    // The place taken in TakeBuffer is given back here, since the writer will never see this
    // frame.
    if (failed_) {
        freeBuffers_.push_back(std::move(pixels));
        --onTheWay_;
        changed_.notify_all();
        return false;
    }
    TPipelineFrame frame;
    frame.index = index;
    frame.pixels = std::move(pixels);
    // The writer counts on numbers without gaps, which `index` need not have, so frames are
    // ordered by this counter instead.
    const int64_t order = submitted_++;
    if (workers_.empty()) {
        toCommit_.emplace(order, std::move(frame));
    } else {
        toEncode_.emplace_back(order, std::move(frame));
    }
    changed_.notify_all();
    return true;
}

void TFramePipeline::EncodeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !toEncode_.empty() || finishing_; });
        if (toEncode_.empty()) {
            return; // finishing, and nothing left
        }
        auto [order, frame] = std::move(toEncode_.front());
        toEncode_.pop_front();
        // After a failure the frame only goes on to be dropped in order.
        if (!failed_) {
            // Encoding runs unlocked, or the workers would take turns. The frame has already left
            // the queue, so no other thread can reach it.
            lock.unlock();
            if (!encode_(frame, frame.error) && frame.error.empty()) {
                frame.error = "the frame could not be encoded";
            }
            lock.lock();
        }
        toCommit_.emplace(order, std::move(frame));
        changed_.notify_all();
    }
}

void TFramePipeline::WriteLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // If frame 2 is encoded before 0 and 1, it stays in the map while committed_ is 0.
        // Finishing alone does not end the loop: frames still with a worker keep committed_ below
        // submitted_.
        changed_.wait(lock, [this] {
            return toCommit_.count(committed_) != 0 || (finishing_ && committed_ == submitted_);
        });
        const auto next = toCommit_.find(committed_);
        if (next == toCommit_.end()) {
            return; // finishing, and every frame is through
        }
        TPipelineFrame frame = std::move(next->second);
        toCommit_.erase(next);
        if (!failed_ && !frame.error.empty()) {
            FailLocked(frame.error);
        } else if (!failed_) {
            lock.unlock();
            std::string error;
            const bool ok = commit_(frame, error);
            lock.lock();
            if (ok) {
                ++written_;
            } else {
                FailLocked(error);
            }
        }
        // Dropped frames advance the count as well; otherwise the writer would never reach
        // submitted_ and Finish would hang.
        ++committed_;
        freeBuffers_.push_back(std::move(frame.pixels));
        --onTheWay_;
        changed_.notify_all();
    }
}

bool TFramePipeline::Finish(std::string& error) {
    if (!writer_.joinable()) { // finished already
        std::lock_guard lock(mutex_);
        error = error_;
        return !failed_;
    }
    {
        // The lock ends with this block, before the joins: the threads need the mutex to see
        // finishing_ and return.
        std::lock_guard lock(mutex_);
        finishing_ = true;
        changed_.notify_all();
    }
    for (std::thread& worker : workers_) {
        worker.join();
    }
    writer_.join();
    workers_.clear();
    std::lock_guard lock(mutex_);
    error = error_;
    return !failed_;
}

int64_t TFramePipeline::Committed() const {
    std::lock_guard lock(mutex_);
    return written_;
}

void TFramePipeline::FailLocked(const std::string& error) {
    if (!failed_) {
        failed_ = true;
        error_ = error;
    }
}
