/*
 * Keeps up a TCP connection to a sync editor through repeated calls of Poll and turns the bytes it
 * sends into queued commands. Poll takes the state from Waiting through Connecting and Greeting to
 * Connected; on a failure Drop closes the socket and either starts on the host's next address or
 * goes back to waiting. Messages gather in outgoing_ and leave through Flush, while incoming bytes
 * go from Receive through TEditorDecoder into commands_, where NextCommand picks them up. Send and
 * Flush alone neither connect nor read, so the caller has to keep polling.
 */
#include "player/core/sync_editor.h"

#include "common/message.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Appends the highest byte first, whatever the host's byte order: 1338 becomes 00 00 05 3A.
void PutU32(std::string& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xFF);
    }
}

// The caller makes sure that four bytes stand at `at`. The cast to uint8_t keeps a byte of 0x80 or
// more from being sign-extended where char is signed, which would overwrite the higher bits.
uint32_t GetU32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
}

// The bytes of each command the editor sends, its command byte included.
size_t CommandSize(uint8_t kind) {
    switch (static_cast<TEditorCommandKind>(kind)) {
    case TEditorCommandKind::SetKey:
        // Command byte, track, row, value and interpolation: 1 + 4 + 4 + 4 + 1.
        return 14;
    case TEditorCommandKind::DeleteKey:
        return 9;
    case TEditorCommandKind::SetRow:
        return 5;
    case TEditorCommandKind::Pause:
        return 2;
    case TEditorCommandKind::SaveTracks:
        return 1;
    default:
        // Next takes 0 as an unknown command. GetTrack ends here too, since it only goes from
        // client to editor.
        return 0;
    }
}

} // namespace

std::string GetTrackMessage(const std::string& name) {
    std::string bytes(1, static_cast<char>(TEditorCommandKind::GetTrack));
    // The length counts bytes and no terminator follows: "cam" gives 02, 00 00 00 03 and three
    // letters, 8 bytes in all.
    PutU32(bytes, static_cast<uint32_t>(name.size()));
    return bytes + name;
}

std::string SetRowMessage(uint32_t row) {
    std::string bytes(1, static_cast<char>(TEditorCommandKind::SetRow));
    PutU32(bytes, row);
    return bytes;
}

std::string PauseMessage(bool paused) {
    return {static_cast<char>(TEditorCommandKind::Pause), static_cast<char>(paused ? 1 : 0)};
}

// Takes at most one command off the front of buffer_. NeedMore leaves the bytes for a later Feed;
// Bad leaves them too, so the caller has to Clear before it feeds another stream, as Drop does.
TEditorDecoder::TResult TEditorDecoder::Next(TEditorCommand& command) {
    if (buffer_.empty()) {
        return TResult::NeedMore;
    }
    const auto kind = static_cast<uint8_t>(buffer_[0]);
    const size_t size = CommandSize(kind);
    if (size == 0) {
        return TResult::Bad;
    }
    // A SetRow of which 3 bytes have come waits for the other 2. Past this check the fixed offsets
    // below lie within buffer_.
    if (buffer_.size() < size) {
        return TResult::NeedMore;
    }
    // Receive passes the same object each time, so without the reset a command would carry fields
    // of the one before.
    command = {};
    command.Kind = static_cast<TEditorCommandKind>(kind);
    switch (command.Kind) {
    case TEditorCommandKind::SetKey: {
        command.Track = GetU32(buffer_, 1);
        command.Row = GetU32(buffer_, 5);
        const uint32_t bits = GetU32(buffer_, 9);
        // Copies the bits instead of converting the number: 0x3F800000 is the value 1.0, not
        // 1065353216.
        std::memcpy(&command.Value, &bits, sizeof bits);
        command.Interpolation = static_cast<uint8_t>(buffer_[13]);
        break;
    }
    case TEditorCommandKind::DeleteKey:
        command.Track = GetU32(buffer_, 1);
        command.Row = GetU32(buffer_, 5);
        break;
    case TEditorCommandKind::SetRow:
        command.Row = GetU32(buffer_, 1);
        break;
    case TEditorCommandKind::Pause:
        command.Paused = buffer_[1] != 0;
        break;
    default:
        break;
    }
    buffer_.erase(0, size);
    return TResult::Command;
}

// `address` is written only on success. ":2000" keeps the default host and "box" the default port,
// while "box:", "box:0" and "box:70000" are refused.
bool ParseEditorAddress(const std::string& text, TEditorAddress& address) {
    const size_t colon = text.rfind(':');
    TEditorAddress parsed;
    // Without a colon rfind gives npos, and substr then takes the whole text as the host.
    std::string host = text.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = text.substr(colon + 1);
        uint32_t value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value == 0 ||
            value > 65535) {
            return false;
        }
        parsed.Port = static_cast<uint16_t>(value);
    }
    // An IPv6 literal in brackets: "[::1]:1338".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (!host.empty()) {
        parsed.Host = host;
    }
    if (parsed.Host.find_first_of(" \t/") != std::string::npos) {
        return false;
    }
    address = parsed;
    return true;
}

// The lookup may block, which is why it is done here and not in Poll. When it fails the state
// stays NoAddress for the object's life, as Poll returns at once in that state.
TEditorConnection::TEditorConnection(TEditorAddress address) : address_(std::move(address)) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address_.Port);
    const int error = getaddrinfo(address_.Host.c_str(), port.c_str(), &hints, &found);
    if (error != 0) {
        state_ = TState::NoAddress;
        Diagnostic("the sync editor's host '" + address_.Host + "' is not known (" +
                   gai_strerror(error) + "): no editor is connected");
        return;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        sockaddr_storage storage{};
        // Copied because freeaddrinfo releases the list. lengths_[i] belongs to addresses_[i], so
        // the two must grow together.
        std::memcpy(&storage, entry->ai_addr, entry->ai_addrlen);
        addresses_.push_back(storage);
        lengths_.push_back(entry->ai_addrlen);
    }
    freeaddrinfo(found);
}

TEditorConnection::~TEditorConnection() {
    if (fd_ != -1) {
        ::close(fd_);
    }
}

bool TEditorConnection::TakeGreeted() {
    const bool greeted = greeted_;
    greeted_ = false;
    return greeted;
}

void TEditorConnection::Send(const std::string& bytes) {
    // During Greeting outgoing_ already starts with the client's greeting, so anything queued now
    // goes out after it.
    if (state_ == TState::Connected || state_ == TState::Greeting) {
        outgoing_ += bytes;
    }
}

bool TEditorConnection::NextCommand(TEditorCommand& command) {
    if (commands_.empty()) {
        return false;
    }
    command = commands_.front();
    commands_.pop_front();
    return true;
}

// Starts a connect to the first address from nextAddress_ on that accepts one. nextAddress_ then
// points past that address, so that Drop can go on with the following one if the connect fails
// later.
void TEditorConnection::StartConnect(uint32_t nowMs) {
    tried_ = true;
    lastTry_ = nowMs;
    while (nextAddress_ < addresses_.size()) {
        const size_t index = nextAddress_++;
        const auto* address = reinterpret_cast<const sockaddr*>(&addresses_[index]);
        fd_ = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ == -1) {
            continue;
        }
        // Turns off the gathering of small packets, which could hold back messages as short as the
        // 5 bytes of a row.
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A connect that succeeds at once also goes through Connecting; Poll then finds the socket
        // writable.
        if (::connect(fd_, address, lengths_[index]) == 0 || errno == EINPROGRESS) {
            state_ = TState::Connecting;
            return;
        }
        ::close(fd_);
        fd_ = -1;
    }
    nextAddress_ = 0;
    state_ = TState::Waiting;
}

void TEditorConnection::Drop(uint32_t nowMs, const std::string& why) {
    // Read before state_ is overwritten: both the message and the choice of the next address
    // depend on it.
    const bool wasConnected = state_ == TState::Connected;
    if (fd_ != -1) {
        ::close(fd_);
        fd_ = -1;
    }
    // Half-sent or half-read bytes belong to the old stream and would garble the next one.
    // commands_ is kept, so whole commands already received can still be taken.
    outgoing_.clear();
    greeting_.clear();
    decoder_.Clear();
    state_ = TState::Waiting;
    if (!why.empty()) {
        Diagnostic("the sync editor at " + address_.Text() + " " + why +
                   (wasConnected ? "; the demo plays on with the tracks it has" : "") +
                   "; trying again every second");
    }
    // The other addresses of the host are tried at once; after the last, a second later.
    if (nextAddress_ != 0 && nextAddress_ < addresses_.size() && !wasConnected) {
        // This may put a new socket in fd_, so callers return right after Drop instead of going on
        // with the old stream.
        StartConnect(nowMs);
    } else {
        nextAddress_ = 0;
        lastTry_ = nowMs;
    }
}

void TEditorConnection::Flush() {
    while (fd_ != -1 && !outgoing_.empty() &&
           (state_ == TState::Connected || state_ == TState::Greeting)) {
        const ssize_t sent =
            ::send(fd_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent <= 0) {
            return; // full (the rest goes with a later poll) or broken (the next read tells)
        }
        // send may take only part, so just the bytes sent are removed and the loop offers the
        // rest.
        outgoing_.erase(0, static_cast<size_t>(sent));
    }
}

// Reads until the socket has nothing more. Needs an open fd_, which Poll checks.
void TEditorConnection::Receive(uint32_t nowMs) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0) {
            Drop(nowMs, state_ == TState::Connected ? "went away" : "closed the connection");
            return;
        }
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return;
            }
            Drop(nowMs, std::string("failed: ") + std::strerror(errno));
            return;
        }
        size_t used = 0;
        if (state_ == TState::Greeting) {
            // Takes no more than the greeting still lacks. If 17 bytes come at once, 12 complete
            // the greeting and the other 5 go to the decoder as the first command.
            const size_t want = std::strlen(kEditorServerGreeting) - greeting_.size();
            used = std::min(want, static_cast<size_t>(got));
            greeting_.append(buffer, used);
            if (greeting_.size() < std::strlen(kEditorServerGreeting)) {
                continue;
            }
            if (greeting_ != kEditorServerGreeting) {
                Drop(nowMs, "answered as no sync editor does");
                return;
            }
            state_ = TState::Connected;
            greeted_ = true;
            // Commands left from an earlier connection must not mix with those of this one.
            commands_.clear();
            Diagnostic("connected to the sync editor at " + address_.Text());
        }
        decoder_.Feed(buffer + used, static_cast<size_t>(got) - used);
        TEditorCommand command;
        for (;;) {
            const TEditorDecoder::TResult result = decoder_.Next(command);
            if (result == TEditorDecoder::TResult::NeedMore) {
                break;
            }
            if (result == TEditorDecoder::TResult::Bad) {
                Drop(nowMs, "sent a command this player does not know");
                return;
            }
            commands_.push_back(command);
        }
    }
}

void TEditorConnection::Poll(uint32_t nowMs) {
    switch (state_) {
    case TState::NoAddress:
        return;
    case TState::Waiting:
        // Unsigned subtraction survives the wrap of the tick counter: a last try at 4294967000 and
        // a `nowMs` of 704 are 1000 ms apart.
        if (!tried_ || nowMs - lastTry_ >= kRetryMs) {
            StartConnect(nowMs);
        }
        if (state_ != TState::Connecting) {
            return;
        }
        [[fallthrough]];
    case TState::Connecting: {
        pollfd ready{fd_, POLLOUT, 0};
        if (::poll(&ready, 1, 0) <= 0) {
            return;
        }
        // A failed connect makes the socket ready as well, so only SO_ERROR tells whether it
        // worked.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            // The empty reason keeps this silent; otherwise a message would come every second
            // while no editor runs.
            Drop(nowMs, "");
            return;
        }
        state_ = TState::Greeting;
        outgoing_ = kEditorClientGreeting;
        break;
    }
    default:
        break;
    }
    Flush();
    if (fd_ != -1) {
        Receive(nowMs);
    }
    // Sends what the first Flush could not, if there is room by now.
    Flush();
}
