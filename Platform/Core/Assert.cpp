/*
 * Turns a failed check into a message and then an outcome. assertionFailed() builds the text and
 * the exception, throws at once when the throw flag is on, and otherwise acts on the handler's
 * choice. Handler and flag are process-wide atomics, so one thread may change them while another
 * is failing an assertion.
 */
#include "Platform/Core/Assert.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace platform {

namespace {

std::atomic<AssertionHandler> g_handler{nullptr};
std::atomic<bool> g_throw{false};

AssertionChoice defaultHandler(const std::string& message)
{
    std::fprintf(stderr, "Assertion failed: %s\n", message.c_str());
    return AssertionChoice::Terminate;
}

} // namespace

AssertionFailure::AssertionFailure(const std::string& message, std::string expression, std::string file, int line)
    : std::logic_error(message), m_expression(std::move(expression)), m_file(std::move(file)), m_line(line)
{}

AssertionHandler setAssertionHandler(AssertionHandler handler)
{
    return g_handler.exchange(handler);
}

void setAssertionsThrow(bool on)
{
    g_throw = on;
}

bool assertionsThrow()
{
    return g_throw;
}

std::string assertionText(const char* expression, const char* file, int line)
{
    const char* name = file ? file : "";
    if (const char* slash = std::strrchr(name, '/'))
        name = slash + 1;
    char buf[64];
    std::snprintf(buf, sizeof buf, "/%d", line);
    return std::string(expression ? expression : "") + " @ " + name + buf;
}

bool debuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // "TracerPid:" is 10 characters long; strtol skips the blank after it, and process id 0
        // means no tracer. If the status file cannot be opened, the loop never runs and the answer
        // is false.
        if (line.rfind("TracerPid:", 0) == 0)
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    }
    return false;
}

void assertionFailed(const char* expression, const char* file, int line)
{
    const std::string message = assertionText(expression, file, line);
    const char* shortFile = std::strrchr(file ? file : "", '/');
    AssertionFailure failure(
        message, expression ? expression : "", shortFile ? shortFile + 1 : (file ? file : ""), line);
    if (g_throw)
        throw failure;
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the handler in between.
    AssertionHandler handler = g_handler.load();
    switch ((handler ? handler : defaultHandler)(message)) {
    case AssertionChoice::Terminate: throw failure;
    case AssertionChoice::Break:
        // Without a debugger SIGTRAP would kill the process: carry on instead.
        if (debuggerAttached())
            std::raise(SIGTRAP);
        break;
    case AssertionChoice::Continue: break;
    }
}

} // namespace platform
