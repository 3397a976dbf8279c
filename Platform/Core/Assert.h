#pragma once
// The debug assertion routine that stays in the shipped programs. A failed
// check shows "expression @ file/line" and lets the user end the operation
// (an AssertionFailure is thrown), carry on, or break into a debugger.
// Standard library only, so the engine can use it; the programs install a
// handler that asks through the dialogs service, and tests make every
// failure throw at once.

#include <stdexcept>
#include <string>

namespace platform {

class AssertionFailure : public std::logic_error {
public:
    AssertionFailure(const std::string& message, std::string expression, std::string file, int line);
    const std::string& expression() const { return m_expression; }
    const std::string& file() const { return m_file; }
    int line() const { return m_line; }

private:
    std::string m_expression;
    std::string m_file;
    int m_line;
};

enum class AssertionChoice { Terminate, Continue, Break };

// Asked for every failed assertion unless assertions throw. Called on the
// thread that failed.
using AssertionHandler = AssertionChoice (*)(const std::string& message);

// Returns the previous handler. nullptr restores the default, which writes
// the message to stderr and terminates the operation.
AssertionHandler setAssertionHandler(AssertionHandler handler);

// When on, a failed assertion throws without asking anyone (tests).
void setAssertionsThrow(bool on);
bool assertionsThrow();

// "expression @ file/line", the file without its folders.
std::string assertionText(const char* expression, const char* file, int line);

// True when a tracer (debugger) is attached to this process.
bool debuggerAttached();

void assertionFailed(const char* expression, const char* file, int line);

} // namespace platform

#define MZR_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::platform::assertionFailed(#expr, __FILE__, __LINE__))

// For checks whose shown text is not the expression itself ("FALSE" on an
// impossible branch).
#define MZR_ASSERT_TEXT(expr, text)                                                                                    \
    ((expr) ? static_cast<void>(0) : ::platform::assertionFailed(text, __FILE__, __LINE__))
