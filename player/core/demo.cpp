#include "player/core/demo.h"

#include "player/core/text_file.h"

#include <cassert>
#include <cmath>

TDemo::TDemo()
    : DataStack(1), Layers(std::make_unique<TDemoLayerCollection>()),
      Instances(std::make_unique<TDemoInstanceCollection>()),
      Music(std::make_unique<TSound>(Platform)) {}

TDemo::~TDemo() {
    // Music first, then the layers, then the instances (each unloads its library).
    Music.reset();
    Layers.reset();
    Instances.reset();
}

void TDemo::AddStackItem(const std::string& line) {
    if (StackUsed) {
        ++StackLast;
        DataStack.resize(static_cast<size_t>(StackLast) + 1);
    } else {
        StackUsed = true;
    }
    DataStack[static_cast<size_t>(StackLast)] = line;
}

void TDemo::SetPluginPath(const std::string& path) {
    PluginPath = path;
    Instances->SetPluginPath(path);
}

void TDemo::ReadSettings(const std::string& fileName) {
    std::unique_ptr<TTextFile> file = OpenProjectFile(fileName);
    ReadHeader(*file, false);
}

void TDemo::ReadHeader(TTextFile& file, bool collect) {
    DrawLoadingScreen();
    HeaderFlag = (ReadInteger(file) & 0xFF) != 0;
    const int32_t stackLast = ReadInteger(file);
    ReadInteger(file); // read and ignored
    for (int64_t i = 0; i <= stackLast && MoreEntries(file, i); ++i) {
        const std::string line = ReadTextLine(file);
        if (collect) {
            AddStackItem(line);
        }
    }
    ReadTextLine(file); // read and ignored
    HeaderText1 = ReadTextLine(file);
    SetPluginPath(ReadTextLine(file));
    HeaderText3 = ReadTextLine(file);
    Title = ReadTextLine(file);
    Progress = 25;
    DrawLoadingScreen();
}

void TDemo::LoadProject(const std::string& fileName) {
    Progress = 0;
    std::unique_ptr<TTextFile> file = OpenProjectFile(fileName);
    ReadHeader(*file, true);
    Progress = 20;
    Layers->LoadFromText(*file);
    Progress = 40;
    Instances->LoadFromText(*file);
    Progress = 60;
    DrawLoadingScreen();
    InitInstances();
    Progress = 80;
    file.reset();
    DrawLoadingScreen();
    Music->Init();
    Progress = 100;
    DrawLoadingScreen();
    RunDataStack();
    Progress = 100;
    DrawLoadingScreen();
    ProjectLoaded = true;
}

void TDemo::InitInstances() {
    for (int32_t i = 0; i <= Instances->Count(); ++i) {
        RunCommand("Init " + Instances->Items(i).InstanceName);
    }
}

void TDemo::RunDataStack() {
    for (int32_t i = 0; i <= StackLast; ++i) {
        DrawLoadingScreen();
        RunCommand(DataStack[static_cast<size_t>(i)]);
        // 0/0 has no value: a stack of one line leaves the bar empty.
        Progress =
            StackLast == 0
                ? 0
                : static_cast<int32_t>(std::nearbyint(static_cast<double>(i) / StackLast * 100));
        if (Platform.CreateTextFont) {
            Platform.CreateTextFont();
        }
    }
}

void TDemo::DrawLoadingScreen() {
    if (Platform.DrawLoadingScreen) {
        Platform.DrawLoadingScreen(Progress);
    }
}

uint32_t TDemo::Ticks() const {
    return Platform.Ticks ? Platform.Ticks() : 0;
}

void TDemo::StartClock() {
    ClockRunning = true;
    StartTick = Ticks();
}

void TDemo::StopClock() {
    ClockRunning = false;
}

void TDemo::UpdateClock() {
    if (ClockRunning) {
        LastTick = Ticks();
    }
}

int32_t TDemo::CurrentTime() const {
    // Modulo 2^32, so a wrap of the tick counter during a run does no harm.
    return static_cast<int32_t>(LastTick - StartTick + static_cast<uint32_t>(TimeOffset));
}

void TDemo::SetCurrentTime(int32_t ms) {
    if (ClockRunning) {
        LastTick = Ticks();
    }
    StartTick = LastTick;
    TimeOffset = ms;
}

void TDemo::SetStartTime(int32_t ms) {
    assert(!ClockRunning && "SetStartTime after Start: the clock and the music would part");
    // The clock and the music start at the same point of the timeline.
    TimeOffset = ms;
    Music->SetStartOffset(ms);
}

void TDemo::Start(const std::string& deviceContext) {
    if (ProjectLoaded) {
        return;
    }
    Instances->SetDeviceContext(deviceContext);
    LoadProject(kProjectFileName);
    Music->OpenStream(kMusicFileName);
    Music->Play();
    StartClock();
    SetPosition(0);
}

TFrameResult TDemo::RunFrame() {
    assert(ProjectLoaded && "RunFrame before Start: no project is loaded");
    // One clock sample per frame: every reading of the time below sees the same value.
    UpdateClock();
    return RunSampledFrame();
}

TFrameResult TDemo::RunSampledFrame() {
    assert(ProjectLoaded && "RunSampledFrame before Start: no project is loaded");
    if (Music->IsPlaying()) {
        SetPosition(20 * (CurrentTime() / 125));
    }
    Instances->SetTime(CurrentTime());
    if (Platform.ClearScreen) {
        Platform.ClearScreen();
    }
    // An Exit run by this frame's layers is seen by the next frame, which is still drawn.
    const TFrameResult result = ExitRequested ? TFrameResult::Quit : TFrameResult::Continue;
    // Positions 0 and 20 (the first 250 ms) run no layer.
    if (Position > 20) {
        RunAllLayers();
    }
    return result;
}
