// The demo: its layers, instances, music, the data stack of start-up commands, the header texts,
// the timeline position and the clock; and the rules of a run: the start (load, music, clock)
// and the frame (clock, position, time to the plug-ins, Exit, layers). The platform reaches the
// demo through Start and RunFrame, and the demo reaches the platform through its hooks
// (platform.h).
//
// Time units: the clock is in milliseconds from the platform's tick counter; the position is in
// ticks of 6.25 ms (20 ticks every 125 ms while the music plays); layer blocks are in ticks and
// reach plug-ins in milliseconds.
#pragma once

#include "player/core/instances.h"
#include "player/core/layers.h"
#include "player/core/platform.h"
#include "player/core/project.h"
#include "player/core/sound.h"
#include "player/core/sync_demo.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The files of a demo folder, in the working directory.
inline constexpr char kMusicFileName[] = "music.mp3";

class TDemo;

// How a demo starts (TDemo::Start): the load, then the music and the clock.
struct TDemoStart {
    // What every plug-in's InitDLL receives: the window's handle as decimal text.
    std::string DeviceContext = "0";
    // False, for a check with no GL context for the plug-ins to work in: the libraries and method
    // lists are loaded, but no InitDLL is called and neither the start-up lines nor the data
    // stack run.
    bool StartPlugins = true;
    enum class TMusic {
        Play,     // the music file opened and played, the clock started at the start time
        OpenOnly, // the music file looked at but not played, the clock left stopped (a check)
        TakeOver, // the music of `Previous` taken over, with its time and position (a reload)
    } Music = TMusic::Play;
    // For TakeOver: the demo this one replaces; its clock is sampled once.
    TDemo* Previous = nullptr;
};

// What a frame asks of the platform when it is done.
enum class TFrameResult {
    Continue,
    Quit, // an Exit command asked to end the run: end it after this frame
};

class TDemo {
public:
    // An empty demo whose one layer is "Untitled" until a project's first layer takes its slot
    // and its name.
    explicit TDemo(TDemoPlatform platform = {});
    ~TDemo();
    TDemo(const TDemo&) = delete;
    TDemo& operator=(const TDemo&) = delete;

    // Set by the platform before the demo loads; the music reads it whenever it plays.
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
    // The project-file line of each data-stack entry (0: not read from a file).
    std::vector<int32_t> DataStackLines;
    // The project file Start loads (empty: the folder's, ProjectFileInFolder), and the one
    // LoadProject was given, for the places in messages: demo.dmo or demo.toml.
    std::string ProjectFile;
    std::unique_ptr<TDemoLayerCollection> Layers;
    std::unique_ptr<TDemoInstanceCollection> Instances;
    std::unique_ptr<TSound> Music;
    // The sync tracks: read at load (sync_demo.h), used by `$NAME` in command lines.
    std::unique_ptr<TDemoSync> Sync;
    bool StackUsed = false;
    bool ExitRequested = false;
    bool ClockRunning = false;
    uint32_t LastTick = 0;
    uint32_t StartTick = 0;
    int32_t TimeOffset = 0; // ms added to the clock time: the start time, moved by every seek
    // The index the next frame has for the plug-ins (QuorinHost.frame_index): frames drawn since
    // the start or the last seek. A capture of a range sets it to the range's first frame.
    int64_t FrameIndex = 0;
    bool ProjectLoaded = false;
    // Loading progress in percent; drives the loading bar.
    int32_t Progress = 0;
    // The plug-in name chosen by the last SelectPlugin command, for Create.
    std::string SelectedPlugin;

    // The run: Start once the window and its GL context exist, then RunFrame over and over.
    //
    // Start: `start.DeviceContext` becomes what every plug-in's InitDLL receives; then the full
    // load of ProjectFile (LoadProject), and the music as `start.Music` says: played from the
    // start time with the clock started and the position set to 0, only opened, or taken over
    // from the demo this one replaces. Does nothing when the project is loaded already. A file
    // that cannot be read throws TIOError, as in LoadProject. Play, capture, edit mode and the
    // check all start here.
    void Start(const TDemoStart& start);
    void Start(const std::string& deviceContext) { Start(TDemoStart{deviceContext}); }
    // One frame of the timeline:
    //   1. one clock sample: every reading of the time in this frame gives the same value;
    //   2. while the music plays, the position follows the clock: 20 ticks every full 125 ms;
    //   3. the time in ms to every instance (setTimeDLL);
    //   4. Platform.ClearScreen: the picture starts;
    //   5. an Exit from an earlier frame or the data stack makes the result Quit;
    //   6. above position 20 (from 250 ms on), every layer.
    // The frame is run in full either way; the platform ends the run after a Quit. A layer's
    // Create whose method list cannot be read throws TIOError.
    TFrameResult RunFrame();
    // RunFrame without its clock sample (steps 2 to 6), for a controller that samples the clock
    // and sets the time itself (player/core/edit_playback.h).
    TFrameResult RunSampledFrame();
    // Where the timeline and the music begin, in ms from their start. Before Start only.
    void SetStartTime(int32_t ms);

    // Header and data stack. `sourceLine`: where the line stands in the project file.
    void AddStackItem(const std::string& line, int32_t sourceLine = 0);
    void SetPluginPath(const std::string& path);
    // Header pre-read before the window exists: the header's texts are kept (the title), the
    // data stack is dropped; `fileName` becomes ProjectFile.
    void ReadSettings(const std::string& fileName);

    // The full load: the project read (project.h) with the loading screen drawn before and after
    // its header, then built (Load). A file that cannot be read, or a malformed number, throws
    // TIOError (text_file.h) with the place in its detail.
    void LoadProject(const std::string& fileName, bool startPlugins = true);
    // The demo built from `project`: header, layers, instances (their libraries loaded),
    // start-up lines, sound set-up, data stack; then a look over the whole demo for likely
    // mistakes (check.h), each told once on stderr with its place. `startPlugins` as in
    // TDemoStart.
    void Load(const TProject& project, bool startPlugins = true);
    // Only the first step of Load: the header, the data stack, the layers and the instances as
    // `project` has them, with nothing started and nothing told (tests and fuzzing).
    void Build(const TProject& project);
    void InitInstances();
    void RunDataStack();
    void DrawLoadingScreen();

    // Clock.
    void StartClock();
    void StopClock();
    void UpdateClock();
    int32_t CurrentTime() const;
    // Moves the clock so that CurrentTime() reads `ms` from now on, the way a start time does:
    // a running clock is sampled now and runs on from `ms`; a stopped one stays at `ms`. The
    // position and the plug-ins follow at the next frame.
    void SetCurrentTime(int32_t ms);
    void SetPosition(int32_t ticks) { Position = ticks; }
    // The platform's tick counter in ms (0 without one).
    uint32_t Ticks() const;

    // One command line.
    void RunCommand(const std::string& line);

    // Layers. RunAllLayers also looks, with Platform.MatrixDepths, at the matrix stacks the
    // frame's layers leave: when any is deeper than 1 at the end, the layer after whose run it
    // stayed deeper is told once (a push without its pop; the next frame starts from depth 1).
    void RunAllLayers();
    void RunLayerAtPosition(int32_t index);
    void RunLayerByName(const std::string& name);
    void RunLayerContent(int32_t index);
    // Every layer once at the start of each of its blocks, layer by layer in timeline order,
    // with the clock and the plug-ins' time set there: at the first position a frame reaches in
    // the block (a multiple of 20 ticks above 20), skipping blocks no frame reaches. What the
    // plug-ins say about their arguments is told now, with the line, rather than at that point
    // of the show (a check runs this after the load).
    void RunLayersAtTheirBlocks();

    // How deep Call and DoStack may nest: a layer running another layer is one level. Deeper
    // calls are dropped (one diagnostic line), so that no project can exhaust the stack: a level
    // takes under 1 KB of it (about 2 KB with AddressSanitizer). Real demos nest a few levels.
    static constexpr int32_t MaxLayerDepth = 256;

private:
    // True when layer `index` cannot run now: it is already running in the current chain of
    // Call / DoStack, or the chain is MaxLayerDepth deep. The first time for each, says so on
    // stderr. Constant time.
    bool CannotRun(int32_t index);

    // Marks a layer as running for the lifetime of the object.
    class TRunningLayer {
    public:
        TRunningLayer(TDemo& demo, int32_t index);
        ~TRunningLayer();
        TRunningLayer(const TRunningLayer&) = delete;
        TRunningLayer& operator=(const TRunningLayer&) = delete;

    private:
        TDemo& demo_;
        int32_t index_;
    };

    // Per layer, whether it is running in the current chain of Call / DoStack; the chain's
    // depth; the layers already reported as running themselves again; whether the depth limit
    // was reported.
    std::vector<uint8_t> running_;
    int32_t depth_ = 0;
    std::set<int32_t> reportedCycles_;
    bool reportedDepth_ = false;
    // Layer runs so far (Call and DoStack included), and the layers told as leaving matrices
    // pushed at the end of a frame.
    uint64_t layerRuns_ = 0;
    std::set<int32_t> reportedPushes_;
};
