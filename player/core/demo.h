// The demo: its layers, instances, music, the data stack of start-up commands, the header texts,
// the timeline position and the clock.
//
// Time units: the clock is in milliseconds from the platform's tick counter; the position is in
// ticks of 6.25 ms (20 ticks every 125 ms while the music plays); layer blocks are in ticks and
// reach plug-ins in milliseconds.
#pragma once

#include "player/core/instances.h"
#include "player/core/layers.h"
#include "player/core/sound.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TTextFile;

// Loading progress in percent; drives the loading bar.
extern int32_t Progress;
// The plug-in name chosen by the last SelectPlugin command, for Create.
extern std::string SelectedPlugin;

// What the platform layer supplies to the demo. Every member may stay empty.
struct TDemoPlatform {
    // The millisecond tick counter (wraps at 2^32). Empty: the clock never moves.
    std::function<uint32_t()> Ticks;
    // Draws and presents one loading screen with the current Progress. Empty, or no GL context
    // yet (the header pre-read): nothing is drawn.
    std::function<void()> DrawLoadingScreen;
    // Makes the loading screen's font again (after every data-stack command).
    std::function<void()> CreateTextFont;
};

class TDemo {
public:
    TDemo();
    ~TDemo();
    TDemo(const TDemo&) = delete;
    TDemo& operator=(const TDemo&) = delete;

    TDemoPlatform Platform;

    bool HeaderFlag = false;
    bool Active = true;
    int32_t StackLast = 0;
    int32_t Position = 0;
    std::string HeaderText1;
    std::string PluginPath;
    std::string HeaderText3;
    std::string Title;
    std::vector<std::string> DataStack; // always StackLast + 1 entries
    std::unique_ptr<TDemoLayerCollection> Layers;
    std::unique_ptr<TDemoInstanceCollection> Instances;
    std::unique_ptr<TSound> Music;
    bool StackUsed = false;
    bool ExitRequested = false;
    bool ClockRunning = false;
    uint32_t LastTick = 0;
    uint32_t StartTick = 0;
    int32_t TimeOffset = 0; // ms added to the clock time
    bool ProjectLoaded = false;

    // Header and data stack.
    void AddStackItem(const std::string& line);
    void SetPluginPath(const std::string& path);
    // Header pre-read before the window exists: the data stack is read and dropped.
    void ReadSettings(const std::string& fileName);
    // Reads the header from the file's position; `collect` keeps the data-stack lines.
    void ReadHeader(TTextFile& file, bool collect);

    // The full load: header, layers, instances, start-up lines, sound set-up, data stack.
    void LoadProject(const std::string& fileName);
    void InitInstances();
    void RunDataStack();
    void DrawLoadingScreen();

    // Clock.
    void StartClock();
    void StopClock();
    void UpdateClock();
    int32_t CurrentTime() const;
    void SetPosition(int32_t ticks) { Position = ticks; }

    // One command line.
    void RunCommand(const std::string& line);

    // Layers.
    void RunAllLayers();
    void RunLayerAtPosition(int32_t index);
    void RunLayerByName(const std::string& name);
    void RunLayerContent(int32_t index);

private:
    uint32_t Ticks() const;
    // True when layer `index` is already running in the current chain of Call / DoStack; the
    // first time for a layer, says so on stderr.
    bool AlreadyRunning(int32_t index);

    // Layers running in the current chain of Call / DoStack, and those already reported as
    // dropped by the recursion guard.
    std::vector<int32_t> running_;
    std::set<int32_t> reportedCycles_;
};
