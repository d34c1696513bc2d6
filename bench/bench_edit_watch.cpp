// What edit mode's look at the demo's files costs per poll (every 200 ms, on the thread that
// renders), with a data/ folder of many files.
//
// Series:
//   ours  TFileWatcher::Changed() on the project file and a data/ folder of N files in 100
//         folders, nothing changed: the files are stat'ed, the folders' changes read from
//         inotify.
//   peer  a watcher that polls everything: walks data/ and stats every entry each time, which
//         is how the files were looked at before the folders were told by the kernel.
// At 100,000 files the peer's time is a frame's budget of 60 frames per second many times over.
#include "bench/bench_common.h"

#include "player/core/edit_watch.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 100;

// A demo folder with `files` empty files under data/, the working directory while it lives.
class DataFolder {
public:
    explicit DataFolder(int files) {
        std::ofstream(dir_.Path() / "demo.dmo") << "version2\n";
        for (int i = 0; i < files; ++i) {
            const fs::path folder = dir_.Path() / "data" / ("f" + std::to_string(i % kFolders));
            if (i < kFolders) {
                fs::create_directories(folder);
            }
            std::ofstream(folder / ("m" + std::to_string(i) + ".3ds"));
        }
        previous_ = fs::current_path();
        fs::current_path(dir_.Path());
    }
    ~DataFolder() { fs::current_path(previous_); }

private:
    bench::ScratchDir dir_;
    fs::path previous_;
};

void Ours(benchmark::State& state) {
    const DataFolder folder(static_cast<int>(state.range(0)));
    TFileWatcher watcher;
    watcher.Watch({"demo.dmo", "plugins/fx.so", "plugins/fx.inf"}, {"data"});
    for (auto _ : state) {
        benchmark::DoNotOptimize(watcher.Changed());
    }
}

// Every entry's state, as the polling watcher kept it.
size_t Poll() {
    size_t sum = 0;
    struct stat st {};
    for (const char* file : {"demo.dmo", "plugins/fx.so", "plugins/fx.inf"}) {
        sum += ::stat(file, &st) == 0 ? static_cast<size_t>(st.st_mtim.tv_nsec) : 0;
    }
    std::error_code code;
    for (fs::recursive_directory_iterator it("data", code), end; !code && it != end;
         it.increment(code)) {
        sum += ::stat(it->path().c_str(), &st) == 0 ? static_cast<size_t>(st.st_mtim.tv_nsec) : 0;
    }
    return sum;
}

void Peer(benchmark::State& state) {
    const DataFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Poll());
    }
}

} // namespace

BENCHMARK(Ours)->Name("edit_watch/ours")->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer)->Name("edit_watch/peer")->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
