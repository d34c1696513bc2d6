#!/usr/bin/env python3
"""A sync editor for the real-window test: speaks the editor's side of the GNU Rocket protocol
to one client. Told what to send on standard input, one command a line:
    key TRACK ROW VALUE INTERPOLATION | delete TRACK ROW | row ROW | pause 0|1 | save
and says on standard output what happens, one line each:
    port N (first: where it listens), connected, get NAME, row N, pause F (what the client
    sent), sent (after each command's bytes are on their way), closed.
Every wait is bounded by the time given as the first argument (seconds)."""
import socket
import struct
import sys
import threading


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        piece = connection.recv(count - len(data))
        if not piece:
            raise EOFError
        data += piece
    return data


def client_messages(connection):
    try:
        if read_exactly(connection, 19) != b"hello, synctracker!":
            say("bad greeting")
            return
        connection.sendall(b"hello, demo!")
        say("connected")
        while True:
            kind = read_exactly(connection, 1)[0]
            if kind == 2:
                length = struct.unpack(">I", read_exactly(connection, 4))[0]
                say("get " + read_exactly(connection, length).decode("latin-1"))
            elif kind == 3:
                say("row %d" % struct.unpack(">I", read_exactly(connection, 4))[0])
            elif kind == 4:
                say("pause %d" % read_exactly(connection, 1)[0])
            else:
                say("unknown %d" % kind)
                return
    except (EOFError, OSError):
        say("closed")


def main():
    bound = float(sys.argv[1]) if len(sys.argv) > 1 else 120
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(bound)
    say("port %d" % listener.getsockname()[1])
    connection, _ = listener.accept()
    connection.settimeout(None)
    threading.Thread(target=client_messages, args=(connection,), daemon=True).start()
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "key":
            message = struct.pack(">BIIfB", 0, int(words[1]), int(words[2]), float(words[3]),
                                  int(words[4]))
        elif words[0] == "delete":
            message = struct.pack(">BII", 1, int(words[1]), int(words[2]))
        elif words[0] == "row":
            message = struct.pack(">BI", 3, int(words[1]))
        elif words[0] == "pause":
            message = struct.pack(">BB", 4, int(words[1]))
        elif words[0] == "save":
            message = struct.pack(">B", 5)
        else:
            break
        connection.sendall(message)
        say("sent")
    connection.close()


if __name__ == "__main__":
    main()
