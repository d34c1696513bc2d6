// The client side of the GNU Rocket editor protocol, over TCP, never blocking.
//
// The client connects, sends "hello, synctracker!" and waits for "hello, demo!". Then it asks
// for every track it uses (GET_TRACK: its name; the editor answers with the track's keys and
// numbers the tracks in the order they were asked for) and says its row (SET_ROW). The editor
// sends SET_KEY, DELETE_KEY, SET_ROW, PAUSE and SAVE_TRACKS; the client sends SET_ROW and PAUSE
// when its row or pause changes. Every integer is big-endian, a value is a float's 32 bits.
//
// TEditorConnection is polled from the frame loop: each poll does what can be done at once
// (progress a connect, send what waits, read what has come) and returns. While no editor is
// there it tries again every kRetryMs. An editor that goes away is tried again the same way.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <sys/socket.h>

inline constexpr char kEditorClientGreeting[] = "hello, synctracker!";
inline constexpr char kEditorServerGreeting[] = "hello, demo!";
inline constexpr uint16_t kEditorDefaultPort = 1338;

enum class TEditorCommandKind : uint8_t {
    SetKey = 0,     // track u32, row u32, value f32, interpolation u8
    DeleteKey = 1,  // track u32, row u32
    GetTrack = 2,   // length u32, name (client to editor)
    SetRow = 3,     // row u32 (both ways)
    Pause = 4,      // flag u8 (both ways)
    SaveTracks = 5, // nothing
};

struct TEditorCommand {
    TEditorCommandKind Kind = TEditorCommandKind::SaveTracks;
    uint32_t Track = 0;
    uint32_t Row = 0;
    float Value = 0;
    uint8_t Interpolation = 0;
    bool Paused = false;
};

// The client's messages as bytes.
std::string GetTrackMessage(const std::string& name);
std::string SetRowMessage(uint32_t row);
std::string PauseMessage(bool paused);

// The editor's messages from bytes, which may arrive in any pieces.
class TEditorDecoder {
public:
    enum class TResult { Command, NeedMore, Bad };
    void Feed(const char* bytes, size_t count) { buffer_.append(bytes, count); }
    // The next whole command; Bad for a command byte the protocol does not have (the stream
    // cannot be followed after it).
    TResult Next(TEditorCommand& command);
    void Clear() { buffer_.clear(); }

private:
    std::string buffer_;
};

// Where the editor is: "HOST:PORT", "HOST" (port 1338) or ":PORT" (localhost).
struct TEditorAddress {
    std::string Host = "localhost";
    uint16_t Port = kEditorDefaultPort;
    std::string Text() const { return Host + ":" + std::to_string(Port); }
};
bool ParseEditorAddress(const std::string& text, TEditorAddress& address);

class TEditorConnection {
public:
    static constexpr uint32_t kRetryMs = 1000;

    enum class TState {
        NoAddress,  // the host name did not resolve: no connection is tried
        Waiting,    // no editor: the next try comes kRetryMs after the last
        Connecting, // a connect is under way
        Greeting,   // connected, waiting for the editor's greeting
        Connected,
    };

    // Resolves the host once, now (the author names it; localhost resolves at once).
    explicit TEditorConnection(TEditorAddress address);
    ~TEditorConnection();
    TEditorConnection(const TEditorConnection&) = delete;
    TEditorConnection& operator=(const TEditorConnection&) = delete;

    // Does what can be done without waiting. `nowMs`: the platform's tick counter.
    void Poll(uint32_t nowMs);
    // Sends what waits, without waiting (also part of Poll).
    void Flush();

    TState State() const { return state_; }
    const TEditorAddress& Address() const { return address_; }
    // True once for every connection that has been greeted.
    bool TakeGreeted();
    // Queued for the connected editor; dropped when none is connected.
    void Send(const std::string& bytes);
    // The next command the editor sent; false when none has come whole.
    bool NextCommand(TEditorCommand& command);

private:
    void StartConnect(uint32_t nowMs);
    void Drop(uint32_t nowMs, const std::string& why);
    void Receive(uint32_t nowMs);

    TEditorAddress address_;
    std::vector<sockaddr_storage> addresses_;
    std::vector<socklen_t> lengths_;
    size_t nextAddress_ = 0;
    TState state_ = TState::Waiting;
    int fd_ = -1;
    bool tried_ = false;
    uint32_t lastTry_ = 0;
    bool greeted_ = false;
    std::string greeting_;
    std::string outgoing_;
    TEditorDecoder decoder_;
    std::deque<TEditorCommand> commands_;
};
