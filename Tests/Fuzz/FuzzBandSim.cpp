// The bandwidth simulator's server over arbitrary requests, in memory: the
// request line, headers, ranges and body as the server reads them, and its
// answer. "{t}" in the input stands for the server's secret path prefix, so
// that requests reach the file checks. Nothing outside the movie's folder
// may ever be sent, whatever the request.

#include "Src/Mantaro/Dialogs/HttpServerThread.h"

#include "Tests/Fuzz/FuzzSupport.h"

#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// movies/ with the movie, a sub-folder and two links out; a secret beside it.
mantaro::THttpServerThread& server()
{
    static std::unique_ptr<mantaro::THttpServerThread> s = [] {
        const fs::path root = fuzz::scratchDir();
        const fs::path folder = root / "movies";
        fs::create_directories(folder / "sub");
        write(folder / "main.swf", std::string(9000, 'M'));
        write(folder / "sub" / "inner.swf", "inner");
        write(root / "secret.txt", "TOPSECRET");
        std::error_code ec;
        fs::create_symlink(root / "secret.txt", folder / "link.swf", ec);
        fs::create_directory_symlink(root, folder / "up", ec);
        auto made = std::make_unique<mantaro::THttpServerThread>(folder / "main.swf", 0);
        made->setSleeper([](std::chrono::milliseconds) { return true; });
        return made;
    }();
    return *s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    mantaro::THttpServerThread& s = server();
    std::string request(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = request.find("{t}"); at != std::string::npos; at = request.find("{t}", at))
        request.replace(at, 3, s.pathPrefix());
    const std::string answer = s.Answer(request);
    fuzz::check(answer.find("TOPSECRET") == std::string::npos);
    return 0;
}
