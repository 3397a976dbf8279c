#pragma once
// The movie fuzz_script plays: made by the fixtures' builder, so the input's
// action bytes are what its frames run (a test plays a seed through this and
// checks its trace).

#include "Tools/Fixtures/SwfBuilder.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

// A movie of version 4 to 8 (the input's first byte) whose first frame runs
// the rest of the input as a DoAction block and whose second frame runs it
// again; empty for an input without its first byte.
inline std::vector<std::uint8_t> scriptFuzzMovie(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return {};
    swf::SwfBuilder b(static_cast<std::uint8_t>(4 + data[0] % 5));
    b.stage(40, 30);
    for (int frame = 0; frame < 2; ++frame) {
        b.tag(12, std::span(data + 1, size - 1), true); // DoAction, the bytes as they are
        b.showFrame();
    }
    return b.bytes();
}

} // namespace fuzz
