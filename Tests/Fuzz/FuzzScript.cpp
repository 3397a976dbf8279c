// The virtual machine over arbitrary action bytes: a movie of version 4 to 8
// (the first input byte) whose first frame runs the rest of the input as a
// DoAction block and whose second frame runs it again, played for a few
// frames with a short time budget.

#include "Player/ScriptEngine.h"
#include "Player/PlayerCore.h"

#include "Tests/Fuzz/FuzzQtApp.h"

#include <cstdint>
#include <vector>

namespace {

void tag(std::vector<std::uint8_t>& out, int code, const std::uint8_t* data, std::size_t size)
{
    out.push_back(static_cast<std::uint8_t>((code << 6) | 0x3f));
    out.push_back(static_cast<std::uint8_t>(code >> 2));
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    out.insert(out.end(), data, data + size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const std::uint8_t version = static_cast<std::uint8_t>(4 + data[0] % 5);
    std::vector<std::uint8_t> body = {0x00, 0x19, 0x01, 0x00}; // empty stage rectangle, 25 fps
    body.push_back(2);
    body.push_back(0);
    for (int frame = 0; frame < 2; ++frame) {
        tag(body, 12, data + 1, size - 1);
        tag(body, 1, nullptr, 0);
    }
    tag(body, 0, nullptr, 0);
    std::vector<std::uint8_t> bytes = {'F', 'W', 'S', version, 0, 0, 0, 0};
    bytes.insert(bytes.end(), body.begin(), body.end());
    const std::size_t length = bytes.size();
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    auto movie = flash::Movie::parse(bytes);
    if (!movie)
        return 0;
    flash::PlayerOptions options;
    options.randomSeed = flash::kFixedRandomSeed; // the same run every time
    options.limits.frameBudgetMs = 50;
    options.limits.maxStringLength = std::size_t(1) << 20;
    options.limits.maxArrayLength = std::size_t(1) << 16;
    flash::PlayerCore core(movie, std::move(options));
    for (int i = 0; i < 4; ++i)
        core.advanceFrame();
    return 0;
}
