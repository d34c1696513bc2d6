#include "player/core/demo.h"

#include "player/core/audio_file.h"

#include "common/message.h"
#include "player/core/check.h"
#include "player/core/host_services.h"
#include "player/core/project_toml.h"
#include "player/core/text_file.h"
#include "player/core/timeline.h"

#include <cassert>
#include <cmath>

TDemo::TDemo(TDemoPlatform platform)
    : Platform(std::move(platform)), DataStack(1), DataStackLines(1),
      Layers(std::make_unique<TDemoLayerCollection>()),
      Instances(std::make_unique<TDemoInstanceCollection>()),
      Music(std::make_unique<TSound>(Platform)), Sync(std::make_unique<TDemoSync>()) {
    Layers->AddLayer("Untitled");
}

TDemo::~TDemo() {
    // Music first, then the layers, then the instances (each unloads its library).
    Music.reset();
    // Left to themselves, members would be destroyed in reverse order of declaration, the
    // instances before the layers.
    Layers.reset();
    Instances.reset();
}

// The first line overwrites the placeholder at index 0 and leaves StackLast at 0; the second makes
// StackLast 1 and both vectors two long.
void TDemo::AddStackItem(const std::string& line, int32_t sourceLine) {
    if (StackUsed) {
        ++StackLast;
        DataStack.resize(static_cast<size_t>(StackLast) + 1);
    } else {
        StackUsed = true;
    }
    DataStackLines.resize(DataStack.size());
    DataStack[static_cast<size_t>(StackLast)] = line;
    DataStackLines[static_cast<size_t>(StackLast)] = sourceLine;
}

void TDemo::SetPluginPath(const std::string& path) {
    PluginPath = path;
    Instances->SetPluginPath(path);
}

void TDemo::ReadSettings(const std::string& fileName) {
    ProjectFile = fileName;
    TProject header;
    if (IsTomlProjectName(fileName)) {
        header = ReadTomlProject(fileName);
        DrawLoadingScreen();
    } else {
        std::unique_ptr<TTextFile> file = OpenProjectFile(fileName);
        DrawLoadingScreen();
        ReadProjectHeader(*file, header);
    }
    HeaderFlag = header.HeaderFlag;
    HeaderText1 = header.HeaderText1;
    SetPluginPath(header.PluginPath);
    HeaderText3 = header.HeaderText3;
    Title = header.Title;
    Progress = 25;
    DrawLoadingScreen();
}

void TDemo::LoadProject(const std::string& fileName, bool startPlugins) {
    Progress = 0;
    ProjectFile = fileName;
    if (IsTomlProjectName(fileName)) {
        // Read whole: nothing in it is counted, and nothing is worth showing between its parts.
        DrawLoadingScreen();
        const TProject project = ReadTomlProject(fileName);
        Progress = 25;
        DrawLoadingScreen();
        Load(project, startPlugins);
        return;
    }
    std::unique_ptr<TTextFile> file = OpenProjectFile(fileName);
    TProject project;
    DrawLoadingScreen();
    ReadProjectHeader(*file, project);
    Progress = 25;
    DrawLoadingScreen();
    ReadProjectBody(*file, project);
    file.reset();
    Load(project, startPlugins);
}

void TDemo::Build(const TProject& project) {
    ProjectFile = project.File.empty() ? ProjectFile : project.File;
    HeaderFlag = project.HeaderFlag;
    for (const TProjectLine& line : project.DataStack) {
        AddStackItem(line.Text, line.Line);
    }
    HeaderText1 = project.HeaderText1;
    SetPluginPath(project.PluginPath);
    HeaderText3 = project.HeaderText3;
    Title = project.Title;
    Progress = 20;
    Layers->AddLayers(project.Layers);
    Progress = 40;
    Instances->AddInstances(project.Instances, ProjectFile);
}

void TDemo::Load(const TProject& project, bool startPlugins) {
    Instances->StartPlugins = startPlugins;
    Build(project);
    HostState().Place.File = ProjectFile;
    Sync->Load(*this);
    Sync->BindHost();
    Progress = 60;
    DrawLoadingScreen();
    if (startPlugins) {
        InitInstances();
    }
    Progress = 80;
    DrawLoadingScreen();
    Music->Init();
    Progress = 100;
    DrawLoadingScreen();
    if (startPlugins) {
        RunDataStack();
    }
    Progress = 100;
    DrawLoadingScreen();
    ProjectLoaded = true;
    std::vector<TDemoWarning> warnings = CheckDemo(*this);
    for (TDemoWarning& warning : Sync->Check(*this)) {
        warnings.push_back(std::move(warning));
    }
    if (project.FirstUnreadLine > 0) {
        const int32_t unread = project.UnreadLines;
        warnings.push_back({project.FirstUnreadLine,
                            std::to_string(unread) +
                                (unread == 1 ? " line follows" : " lines follow") +
                                " the instance section and " + (unread == 1 ? "is" : "are") +
                                " never read: is a count one too low?"});
    }
    for (const TProjectWarning& warning : project.Warnings) {
        warnings.push_back({warning.Line, warning.Text});
    }
    for (const TDemoWarning& warning : warnings) {
        Diagnostic(Placed(ProjectFile, warning));
    }
}

void TDemo::InitInstances() {
    for (int32_t i = 0; i <= Instances->Count(); ++i) {
        RunCommand("Init " + Instances->Items(i).InstanceName);
    }
}

void TDemo::RunDataStack() {
    for (int32_t i = 0; i <= StackLast; ++i) {
        DrawLoadingScreen();
        const THostPlaceScope place(DataStackLines[static_cast<size_t>(i)]);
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
    // LastTick is not sampled here, so CurrentTime() needs an UpdateClock or SetCurrentTime first.
    // TimeOffset is kept, which lets an earlier SetStartTime take effect.
    StartTick = Ticks();
}

void TDemo::StopClock() {
    // LastTick keeps its last sample, so CurrentTime() stands still from here.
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
    // The tick difference is now 0, so CurrentTime() gives ms at once; a sample taken 40 ms later
    // gives ms + 40.
    StartTick = LastTick;
    TimeOffset = ms;
}

void TDemo::SetStartTime(int32_t ms) {
    assert(!ClockRunning && "SetStartTime after Start: the clock and the music would part");
    // The clock and the music start at the same point of the timeline.
    TimeOffset = ms;
    Music->SetStartOffset(ms);
}

void TDemo::Start(const TDemoStart& start) {
    if (ProjectLoaded) {
        return;
    }
    Instances->SetDeviceContext(start.DeviceContext);
    // The soundtrack is decoded and analysed beside the load: a plug-in that asks for the
    // analysis in the first frame waits for what is left of that work, not for all of it.
    if (start.Music != TDemoStart::TMusic::TakeOver) {
        Music->PrepareAnalysis(ChooseMusicFile());
    }
    LoadProject(ProjectFile.empty() ? ProjectFileInFolder() : ProjectFile, start.StartPlugins);
    switch (start.Music) {
    case TDemoStart::TMusic::Play:
        Music->OpenStream(ChooseMusicFile());
        Music->Play();
        StartClock();
        SetPosition(0);
        break;
    case TDemoStart::TMusic::OpenOnly:
        Music->OpenStream(ChooseMusicFile());
        break;
    case TDemoStart::TMusic::TakeOver:
        assert(start.Previous != nullptr && "a take-over start without the demo it replaces");
        // The music plays on; this demo takes it over at the time the one before has reached
        // now, the load included.
        Music->ContinueFrom(*start.Previous->Music);
        start.Previous->UpdateClock();
        StartClock();
        SetCurrentTime(start.Previous->CurrentTime());
        SetPosition(start.Previous->Position);
        break;
    }
}

TFrameResult TDemo::RunFrame() {
    assert(ProjectLoaded && "RunFrame before Start: no project is loaded");
    // One clock sample per frame: every reading of the time below sees the same value.
    UpdateClock();
    return RunSampledFrame();
}

TFrameResult TDemo::RunSampledFrame() {
    assert(ProjectLoaded && "RunSampledFrame before Start: no project is loaded");
    Sync->BindHost();
    if (Music->IsPlaying()) {
        SetPosition(PositionAt(CurrentTime()));
    }
    HostState().TimeMs = CurrentTime();
    HostState().FrameIndex = FrameIndex++;
    Instances->SetTime(CurrentTime());
    if (Platform.ClearScreen) {
        Platform.ClearScreen();
    }
    // An Exit run by this frame's layers is seen by the next frame, which is still drawn.
    const TFrameResult result = ExitRequested ? TFrameResult::Quit : TFrameResult::Continue;
    // Positions 0 and 20 (the first 250 ms) run no layer.
    if (LayersRunAt(Position)) {
        RunAllLayers();
    }
    return result;
}
