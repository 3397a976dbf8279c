#pragma once
// A loopback test server's accept loop, run on a thread of its own.

#include <httplib.h>

#include <thread>

namespace testsupport {

// Runs the accept loop of `server`, already bound to its port, and returns
// once the loop runs: a stop() that came before it would be lost and the
// join would wait for ever.
inline std::thread listenInBackground(httplib::Server& server)
{
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    return thread;
}

} // namespace testsupport
