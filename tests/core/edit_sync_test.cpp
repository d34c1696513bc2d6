// Edit mode's link to a sync editor, against a test editor on a local socket: the recorded
// session of a real editor replayed command by command, each seen to take effect in order, with
// the player's own bytes those of the recording; an editor that goes away and comes back; a
// reload; the player's own seeks and pauses. Every wait is for a condition, with a generous
// limit; the demo's clock is the test's, so no time passes unless the test says so.
#include "player/core/edit_hud.h"
#include "player/core/edit_sync.h"
#include "player/core/host_services.h"
#include "player/core/sync_files.h"
#include "tests/core/edit_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using testing_support::CorpusDir;

constexpr auto kPatience = std::chrono::seconds(30);

// Calls `step` until `done` holds; false when the limit passes first.
bool WaitFor(const std::function<bool()>& done, const std::function<void()>& step) {
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        step();
        std::this_thread::yield();
    }
    return true;
}

// An editor's end of the link: listens on a free port of 127.0.0.1 and takes one client at a
// time.
class TestEditor {
public:
    TestEditor() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~TestEditor() {
        Close();
        ::close(listener_);
    }
    uint16_t Port() const { return port_; }

    bool Accept(const std::function<void()>& step) {
        return WaitFor(
            [this] {
                client_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                return client_ != -1;
            },
            step);
    }
    // True when a client tries to connect now (without taking it).
    bool Knocking() const {
        pollfd ready{listener_, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }
    // Exactly `count` bytes from the client, or what came before the limit.
    std::string Read(size_t count, const std::function<void()>& step) {
        std::string bytes;
        WaitFor(
            [&] {
                char buffer[256];
                const ssize_t got =
                    ::recv(client_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
                if (got > 0) {
                    bytes.append(buffer, static_cast<size_t>(got));
                }
                return bytes.size() == count || got == 0;
            },
            step);
        return bytes;
    }
    // Everything the client sends until it closes the connection.
    std::string ReadToEnd() {
        std::string bytes;
        char buffer[256];
        for (;;) {
            pollfd ready{client_, POLLIN, 30000};
            if (::poll(&ready, 1, 30000) != 1) {
                return bytes + "<no end>";
            }
            const ssize_t got = ::recv(client_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return bytes;
            }
            bytes.append(buffer, static_cast<size_t>(got));
        }
    }
    void Write(const std::string& bytes) {
        ASSERT_EQ(::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    void Close() {
        if (client_ != -1) {
            ::close(client_);
            client_ = -1;
        }
    }

private:
    int listener_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
};

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

struct TRecorded {
    bool fromDemo;
    std::string bytes;
    std::string meaning;
};

std::vector<TRecorded> Transcript() {
    std::vector<TRecorded> entries;
    std::ifstream in(CorpusDir() / "rocket" / "editor-transcript.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string who;
        std::string hex;
        words >> who >> hex;
        const size_t hash = line.find('#');
        entries.push_back(
            {who == "demo", FromHex(hex), hash == std::string::npos ? "" : line.substr(hash + 2)});
    }
    return entries;
}

uint32_t U32At(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
}

// The tracks the recorded editor knows, by the numbers its commands give them.
const std::vector<std::string> kRecordedTracks = {"clear.r", "clear.g", "clear.b", "camera:rot.y",
                                                  "new.track"};

class EditSyncTest : public EditTest {
protected:
    EditSyncTest() { HostState().RunKind = QUORIN_RUN_EDIT; }
    ~EditSyncTest() override { HostState().RunKind = QUORIN_RUN_PLAY; }

    // The demo of the recording: the tracks it asked for, in that order, at 150 BPM.
    std::unique_ptr<TDemo> LoadDemo() {
        dir.Write("demo.dmo", TestProject("Sync",
                                          {{"main",
                                            {"rec draw $clear.r,$clear.g,$clear.b",
                                             "rec alpha $camera:rot.y,$new.track"}}},
                                          {"Tempo 150,8"}));
        dir.Write("music.mp3", "ID3");
        std::unique_ptr<TDemo> loaded = NewDemo();
        loaded->Start("7");
        loaded->SetPosition(40);
        return loaded;
    }

    void Frame() {
        sync->BeforeFrame(*demo, playback, now);
        playback.RunFrame(*demo);
        sync->AfterFrame(*demo, playback);
    }

    const TSyncTrack& Track(const std::string& name) {
        const int32_t handle = demo->Sync->Tracks.Find(name);
        EXPECT_NE(handle, -1) << name;
        return demo->Sync->Tracks.Track(std::max(handle, 0));
    }

    // What the layer's lines pass on at the demo's time (the first 250 ms run no layer).
    std::string Values() {
        return demo->Sync->Substitute("$clear.r,$clear.g,$clear.b $camera:rot.y,$new.track",
                                      demo->CurrentTime());
    }

    // The last draw(...) and alpha(...) lines the recorder logged.
    std::string LastLines() {
        std::istringstream log(TakeLog());
        std::string draw;
        std::string alpha;
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("draw(", 0) == 0) {
                draw = line;
            } else if (line.rfind("alpha(", 0) == 0) {
                alpha = line;
            }
        }
        return draw + " " + alpha;
    }

    // What shows that the editor's command `b` took effect in the demo.
    std::function<bool()> Effect(const std::string& b) {
        switch (static_cast<uint8_t>(b[0])) {
        case 0: { // SET_KEY
            const std::string name = kRecordedTracks.at(U32At(b, 1));
            const TSyncKey key{static_cast<int32_t>(U32At(b, 5)), 0, static_cast<uint8_t>(b[13])};
            const uint32_t bits = U32At(b, 9);
            TSyncKey expected = key;
            std::memcpy(&expected.Value, &bits, 4);
            return [=, this] {
                for (const TSyncKey& k : Track(name).Keys()) {
                    if (k == expected) {
                        return true;
                    }
                }
                return false;
            };
        }
        case 1: { // DELETE_KEY
            const std::string name = kRecordedTracks.at(U32At(b, 1));
            const auto row = static_cast<int32_t>(U32At(b, 5));
            return [=, this] {
                for (const TSyncKey& k : Track(name).Keys()) {
                    if (k.Row == row) {
                        return false;
                    }
                }
                return true;
            };
        }
        case 3: { // SET_ROW: the demo's time (and the music) at the row, 50 ms a row
            const int32_t ms = static_cast<int32_t>(U32At(b, 1)) * 50;
            return [=, this] { return demo->CurrentTime() == ms; };
        }
        case 4: { // PAUSE
            const bool paused = b[1] != 0;
            return [=, this] { return playback.Paused() == paused; };
        }
        case 5: // SAVE_TRACKS
            return [this] { return std::filesystem::exists(dir / "sync_new.track.track"); };
        default: // the greeting: what the demo sends next shows it was taken
            return [] { return true; };
        }
    }

    void Connect() {
        sync = std::make_unique<TEditSync>(TEditorAddress{"127.0.0.1", editor.Port()});
        ASSERT_TRUE(editor.Accept([this] { Frame(); }));
    }

    TestEditor editor;
    TPlayback playback;
    std::unique_ptr<TDemo> demo;
    std::unique_ptr<TEditSync> sync;
    const std::function<void()> step = [this] { Frame(); };
};

TEST_F(EditSyncTest, ARecordedEditorSessionHasEveryEffectInOrder) {
    QUORIN_REQUIRE_CORPUS();
    std::filesystem::copy_file(CorpusDir() / "rocket" / "rocket-rocket" / "example_bass.rocket",
                               dir / "sync.rocket");
    demo = LoadDemo();
    Connect();
    for (const TRecorded& entry : Transcript()) {
        SCOPED_TRACE(entry.meaning);
        if (entry.fromDemo) {
            EXPECT_EQ(editor.Read(entry.bytes.size(), step), entry.bytes);
            continue;
        }
        editor.Write(entry.bytes);
        EXPECT_TRUE(WaitFor(Effect(entry.bytes), step));
    }
    // At row 2, with the key at row 2 deleted again.
    Frame();
    EXPECT_EQ(demo->CurrentTime(), 100);
    EXPECT_EQ(Values(), "0.25,0,0 2,0");
    EXPECT_EQ(music.calls.back(), "pause");
    EXPECT_NE(std::find(music.calls.begin(), music.calls.end(), "seek 100"), music.calls.end());
    // The saved files hold what the editor sent.
    TSyncTrack red("clear.r");
    red.SetKeys({{0, 0.5f, 1}, {4, 0, 0}, {16, 0.5f, 1}, {20, 0, 0}});
    EXPECT_EQ(testing_support::ReadFile(dir / "sync_clear.r.track"), TrackBytes(red));
    EXPECT_EQ(testing_support::ReadFile(dir / "sync_camera-3arot.y.track").size(), 4u + 8 * 9);
    EXPECT_EQ(testing_support::ReadFile(dir / "sync_new.track.track"), TrackBytes(TSyncTrack()));
    // Nothing more than the recording shows came from the player.
    sync.reset();
    EXPECT_EQ(editor.ReadToEnd(), "");
}

TEST_F(EditSyncTest, AnEditorThatGoesAwayLeavesTheTracksAndOneThatComesBackIsGreetedAgain) {
    demo = LoadDemo();
    sync = std::make_unique<TEditSync>(TEditorAddress{"127.0.0.1", editor.Port()});
    EXPECT_EQ(sync->ConnectionLine(), "sync editor: none at 127.0.0.1:" +
                                          std::to_string(editor.Port()) + ", trying every second");
    ASSERT_TRUE(editor.Accept(step));
    const std::string hello = kEditorClientGreeting;
    EXPECT_EQ(editor.Read(hello.size(), step), hello);
    editor.Write(kEditorServerGreeting);
    std::string asked;
    for (const char* name : {"clear.r", "clear.g", "clear.b", "camera:rot.y", "new.track"}) {
        asked += GetTrackMessage(name);
    }
    EXPECT_EQ(editor.Read(asked.size() + 5, step), asked + SetRowMessage(0));
    EXPECT_EQ(sync->ConnectionLine(),
              "sync editor: connected to 127.0.0.1:" + std::to_string(editor.Port()));
    editor.Write(FromHex("0000000004000000003fc0000000")); // new.track row 0: 1.5, step
    ASSERT_TRUE(WaitFor([this] { return Track("new.track").Keys().size() == 1; }, step));

    editor.Close();
    ASSERT_TRUE(
        WaitFor([this] { return sync->ConnectionLine().find("sync editor: none at") == 0; }, step));
    Frame();
    EXPECT_EQ(Values(), "0,0,0 0,1.5"); // the tracks it had
    // Tried again a second after it went, not before.
    now += 999;
    Frame();
    EXPECT_FALSE(editor.Knocking());
    now += 1;
    ASSERT_TRUE(editor.Accept(step));
    EXPECT_EQ(editor.Read(hello.size(), step), hello);
    editor.Write(kEditorServerGreeting);
    EXPECT_EQ(editor.Read(asked.size() + 5, step), asked + SetRowMessage(20)); // at 1 s
}

TEST_F(EditSyncTest, TheEditorsKeysStayWithADemoLoadedAgainAndThePlayersMovesAreTold) {
    demo = LoadDemo();
    Connect();
    const std::string hello = kEditorClientGreeting;
    editor.Read(hello.size(), step);
    editor.Write(kEditorServerGreeting);
    std::string asked;
    for (const char* name : {"clear.r", "clear.g", "clear.b", "camera:rot.y", "new.track"}) {
        asked += GetTrackMessage(name);
    }
    EXPECT_EQ(editor.Read(asked.size() + 5, step), asked + SetRowMessage(0));
    editor.Write(FromHex("0000000000000000003f80000000")); // clear.r row 0: 1, step
    ASSERT_TRUE(WaitFor([this] { return Track("clear.r").Keys().size() == 1; }, step));

    // demo.dmo saved with one more track: only that one is asked for.
    dir.Write("demo.dmo",
              TestProject("Sync", {{"main", {"rec draw $clear.r,$more"}}}, {"Tempo 150,8"}));
    std::unique_ptr<TDemo> next = NewDemo();
    next->LoadProject("demo.dmo");
    next->StartClock();
    next->SetPosition(40);
    demo.swap(next);
    next.reset();
    playback.TakeOver(*demo);
    EXPECT_EQ(editor.Read(GetTrackMessage("more").size(), step), GetTrackMessage("more"));
    Frame();
    EXPECT_EQ(LastLines(), "draw(1,0) ");

    // The player's own seek and pause go to the editor.
    playback.SeekTo(*demo, 1000);
    Frame();
    EXPECT_EQ(editor.Read(5, step), SetRowMessage(20));
    playback.Pause(*demo);
    Frame();
    EXPECT_EQ(editor.Read(2, step), PauseMessage(true));
    // Playing on moves the row: told once for each row it reaches.
    playback.Resume(*demo);
    Frame();
    EXPECT_EQ(editor.Read(2, step), PauseMessage(false));
    now += 120;
    Frame();
    EXPECT_EQ(editor.Read(5, step), SetRowMessage(22));
    sync.reset();
    EXPECT_EQ(editor.ReadToEnd(), "");
}

TEST_F(EditSyncTest, TheHudShowsRowBeatBarAndTheEditor) {
    demo = LoadDemo();
    sync = std::make_unique<TEditSync>(TEditorAddress{"127.0.0.1", editor.Port()});
    playback.Pause(*demo);
    struct Case {
        int32_t ms;
        const char* line;
    } cases[] = {{0, "row 0   beat 0   bar 0"},
                 {1000, "row 20   beat 2   bar 0"},
                 {12345, "row 246   beat 30   bar 7"}};
    for (const Case& c : cases) {
        playback.SeekTo(*demo, c.ms);
        EXPECT_EQ(TEditSync::BeatLine(*demo), c.line);
    }
    THudFacts facts;
    facts.Sync = {TEditSync::BeatLine(*demo), sync->ConnectionLine()};
    const std::vector<THudLine> lines = HudLines(*demo, playback, facts);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3].Text, "row 246   beat 30   bar 7");
    EXPECT_EQ(lines[4].Text, "sync editor: none at 127.0.0.1:" + std::to_string(editor.Port()) +
                                 ", trying every second");
}

TEST(EditorProtocol, CommandsArriveWholeInAnyPiecesAndAddressesRead) {
    const std::string bytes = FromHex("0000000003000000104089999a00"
                                      "010000000000000002"
                                      "0300000102"
                                      "0401"
                                      "05");
    TEditorDecoder decoder;
    std::vector<TEditorCommand> commands;
    for (const char c : bytes) { // one byte at a time
        decoder.Feed(&c, 1);
        TEditorCommand command;
        while (decoder.Next(command) == TEditorDecoder::TResult::Command) {
            commands.push_back(command);
        }
    }
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0].Kind, TEditorCommandKind::SetKey);
    EXPECT_EQ(commands[0].Track, 3u);
    EXPECT_EQ(commands[0].Row, 16u);
    EXPECT_EQ(commands[0].Value, 4.3f);
    EXPECT_EQ(commands[0].Interpolation, 0);
    EXPECT_EQ(commands[1].Kind, TEditorCommandKind::DeleteKey);
    EXPECT_EQ(commands[1].Row, 2u);
    EXPECT_EQ(commands[2].Row, 258u);
    EXPECT_TRUE(commands[3].Paused);
    EXPECT_EQ(commands[4].Kind, TEditorCommandKind::SaveTracks);
    decoder.Feed("\x09", 1);
    TEditorCommand command;
    EXPECT_EQ(decoder.Next(command), TEditorDecoder::TResult::Bad);

    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    } cases[] = {{"localhost:1338", true, "localhost", 1338},
                 {"studio", true, "studio", 1338},
                 {":1400", true, "localhost", 1400},
                 {"[::1]:99", true, "::1", 99},
                 {"10.0.0.2:0", false, "", 0},
                 {"host:70000", false, "", 0},
                 {"host:x", false, "", 0},
                 {"a b:1", false, "", 0}};
    for (const Case& c : cases) {
        TEditorAddress address;
        EXPECT_EQ(ParseEditorAddress(c.text, address), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address.Host, c.host);
            EXPECT_EQ(address.Port, c.port);
        }
    }
}

} // namespace
