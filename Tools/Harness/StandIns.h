#pragma once
// The stand-ins the corpus harness puts where a player meets the outside
// world: file dialogs and file transfers that answer as the corpus's tests
// expect their harness to, and the XMLSocket server a test's socket.json
// describes. Nothing here reaches the network.

#include "Player/Script/ScriptEngine.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace harness {

// Dialogs: an open dialog offering a filter described "debug-select-success"
// picks "test.txt" (13 bytes), or "test1.txt".."test3.txt" when several
// may be picked; a save dialog proposing a name that starts with
// "debug-success" takes it; every other dialog is cancelled.
// Transfers: an address asking for "debug-error-statuscode" answers HTTP
// 404, one asking for "debug-success" completes, every other fails to connect.
// The web: "http://HOST:PORT/PATH" is the file HOST/PATH of the test's
// folder, when there is one.
flash::OutsideWorld corpusOutsideWorld(const QString& testFolder);

// The server of a test's socket.json, on a loopback port of its own: it
// takes one connection and plays the steps in order (Receive: the bytes
// the movie must send; Send: bytes for the movie; Disconnect; and
// WaitForDisconnect), stopping at the first step that does not hold.
class SocketStandIn {
public:
    // No server when the file is missing or unreadable.
    explicit SocketStandIn(const QString& scriptPath);
    ~SocketStandIn();
    SocketStandIn(const SocketStandIn&) = delete;
    SocketStandIn& operator=(const SocketStandIn&) = delete;

    bool active() const { return m_listen >= 0; }
    int port() const { return m_port; }
    // Waits (a few seconds at most) until the server waits on the movie or
    // is done: what it sent by then is the movie's to read.
    void settle();

private:
    struct Step {
        enum Kind { Receive, Send, Disconnect, WaitForDisconnect } kind;
        std::string bytes;
    };
    void run();
    bool waitReadable(int fd);

    std::vector<Step> m_steps;
    int m_listen = -1;
    int m_port = 0;
    std::mutex m_lock;
    int m_waitingOn = -1; // the descriptor the server waits to read, -1 while it works
    bool m_finished = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace harness
