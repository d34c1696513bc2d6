// The player's own cost per frame: a demo of 100 layers with 10 command lines each, every line
// addressed to an instance of benchnop, a plug-in whose exports do nothing.
//
// Series:
//   ours  the core of the player's frame (TDemo::RunFrame) without GL: sample the clock, send
//         the time to every instance, run every layer (block lookup, the interpreter,
//         ExecuteDLL and the method).
//   peer  the same plug-in calls made directly through function pointers: one setTimeDLL and,
//         per line, ExecuteDLL with the method name and the method with its argument.
// ours - peer is what the player adds per frame; the report sets it against the frame time of
// the cube field.
//
// One more case has no peer: 1,000 layers, every one active, each calling the next (a made-up
// project). A frame runs each layer's chain until the depth limit cuts it: 223,000 layer runs,
// each a name found in the layers' index and a constant-time check of the running chain.
#include "bench/bench_common.h"

#include "player/core/demo.h"
#include "quorin_plugin.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kLayers = 100;
constexpr int kLinesPerLayer = 10;
const char* const kLine = "nop tick 1";

// The project file: no data stack, 100 layers each covering positions 0 to 1,000,000 with ten
// lines, one instance "nop" of benchnop from the build's plug-in folder.
std::string ProjectText() {
    std::string text = "version2\n0\n-1\n0\n\n\n";
    text += (bench::BuildDir() / "plugins").string() + "/\n\nFrame benchmark\n";
    text += std::to_string(kLayers - 1) + "\n";
    for (int layer = 0; layer < kLayers; ++layer) {
        text += "layer" + std::to_string(layer) + "\n";
        text += std::to_string(kLinesPerLayer - 1) + "\n0\n-1\n";
        for (int line = 0; line < kLinesPerLayer; ++line) {
            text += std::string(kLine) + "\n";
        }
        text += "0\n1000000\n";
    }
    text += "0\nnop\nbenchnop\n";
    return text;
}

uint32_t MonotonicMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PlayerFrame(benchmark::State& state) {
    bench::ScratchDir scratch;
    const fs::path previous = fs::current_path();
    fs::current_path(scratch.Path());
    std::ofstream("demo.dmo") << ProjectText();

    auto demo = std::make_unique<TDemo>();
    demo->Platform.Ticks = MonotonicMilliseconds;
    demo->LoadProject("demo.dmo");
    if (demo->Layers->Count() != kLayers - 1 || !demo->Instances->Items(0).Plugin.Loaded()) {
        std::fprintf(stderr, "layers %d, plug-in loaded %d\n", demo->Layers->Count(),
                     demo->Instances->Items(0).Plugin.Loaded() ? 1 : 0);
        state.SkipWithError("the benchmark demo did not load");
        fs::current_path(previous);
        return;
    }
    demo->StartClock();
    demo->SetPosition(40); // inside every block, past the first 250 ms that run no layer
    // The music never starts here, so the frame keeps the position set above.
    for (auto _ : state) {
        benchmark::DoNotOptimize(demo->RunFrame());
    }
    state.counters["lines"] = kLayers * kLinesPerLayer;
    demo.reset();
    fs::current_path(previous);
}

// 1,000 layers L0 ... L999 covering positions 0 to 1,000,000, each with the one line "Call"
// the next; no plug-in.
void ChainFrame(benchmark::State& state) {
    constexpr int kChain = 1000;
    std::string text = "version2\n0\n-1\n0\n\n\n\n\nChain benchmark\n";
    text += std::to_string(kChain - 1) + "\n";
    for (int layer = 0; layer < kChain; ++layer) {
        text += "L" + std::to_string(layer) + "\n0\n0\n-1\nCall L" + std::to_string(layer + 1) +
                "\n0\n1000000\n";
    }
    text += "-1\n";
    bench::ScratchDir scratch;
    const fs::path previous = fs::current_path();
    fs::current_path(scratch.Path());
    std::ofstream("demo.dmo") << text;
    auto demo = std::make_unique<TDemo>();
    demo->Platform.Ticks = MonotonicMilliseconds;
    demo->LoadProject("demo.dmo");
    demo->StartClock();
    demo->SetPosition(40);
    for (auto _ : state) {
        benchmark::DoNotOptimize(demo->RunFrame());
    }
    state.counters["layers"] = kChain;
    demo.reset();
    fs::current_path(previous);
}

void DirectCalls(benchmark::State& state) {
    const std::string library = (bench::BuildDir() / "plugins" / "benchnop.so").string();
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        state.SkipWithError("benchnop.so did not load");
        return;
    }
    const auto setTime = reinterpret_cast<QuorinEntryPoint>(dlsym(handle, "setTimeDLL"));
    const auto execute = reinterpret_cast<QuorinEntryPoint>(dlsym(handle, "ExecuteDLL"));
    const auto tick = reinterpret_cast<QuorinEntryPoint>(dlsym(handle, "tick"));
    // The same texts the player passes; they are made once here, as a plug-in author calling
    // his own functions would.
    const char* time = "1000";
    const char* method = "tick";
    const char* argument = "1";
    for (auto _ : state) {
        setTime(time);
        for (int i = 0; i < kLayers * kLinesPerLayer; ++i) {
            execute(method);
            tick(argument);
        }
    }
    dlclose(handle);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("frame/ours/100 layers x 10 lines", PlayerFrame)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/peer/100 layers x 10 lines", DirectCalls)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/ours/1000 layers each calling the next", ChainFrame)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
