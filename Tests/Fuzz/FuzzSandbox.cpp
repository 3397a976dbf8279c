// The player's load sandbox over arbitrary addresses: the input is a movie's
// address, a newline, and the address a script asks for. A network movie may
// only reach its own scheme, host and port; a movie from disk only regular
// files inside its folder, whatever dots, encodings, links and schemes the
// address holds. A load that would break either rule aborts.

#include "Player/PlayerCore.h"
#include "Player/Script/ScriptEngine.h"

#include "Tests/Fuzz/FuzzSupport.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <QCoreApplication>
#define FUZZ_QT_APP QCoreApplication
#include "Tests/Fuzz/FuzzQtApp.h"
#include <QUrl>

#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr char kSecret[] = "TOPSECRET";

struct Sandbox {
    fs::path folder;
    std::unique_ptr<flash::PlayerCore> core;
    flash::ScriptEngine* engine = nullptr;
};

Sandbox& sandbox()
{
    static Sandbox s = [] {
        Sandbox made;
        const fs::path root = fuzz::scratchDir();
        made.folder = root / "movie";
        fs::create_directories(made.folder / "sub");
        std::ofstream(made.folder / "data.txt") << "a=1";
        std::ofstream(made.folder / "sub" / "x.txt") << "b=2";
        std::ofstream(root / "secret.txt") << kSecret;
        std::error_code ec;
        fs::create_symlink(root / "secret.txt", made.folder / "link.txt", ec);
        fs::create_directory_symlink(root, made.folder / "up", ec);
        swf::SwfBuilder b(8);
        b.showFrame();
        auto movie = flash::Movie::parse(b.bytes());
        fuzz::check(movie != nullptr);
        made.core = std::make_unique<flash::PlayerCore>(movie);
        made.engine = made.core->engine();
        made.engine->loadBaseFolder = made.folder.string();
        made.core->advanceFrame();
        return made;
    }();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 8192)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = input.find('\n');
    const std::string movieUrl = eol == std::string::npos ? std::string() : input.substr(0, eol);
    const std::string asked = eol == std::string::npos ? input : input.substr(eol + 1);

    const std::string address = flash::sameOriginAddress(movieUrl, asked);
    if (!address.empty()) {
        const QUrl base(QString::fromStdString(movieUrl)), to(QString::fromStdString(address));
        fuzz::check(to.isValid() && to.userInfo().isEmpty());
        fuzz::check(to.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0);
        fuzz::check(to.host().compare(base.host(), Qt::CaseInsensitive) == 0);
    }

    (void)flash::localNameOf(asked);
    Sandbox& s = sandbox();
    const std::string path = s.engine->sandboxedPath(asked);
    if (!path.empty()) {
        std::error_code ec;
        const fs::path real = fs::canonical(path, ec);
        const std::string inside = fs::canonical(s.folder).string() + "/";
        fuzz::check(!ec && real.string().compare(0, inside.size(), inside) == 0 && fs::is_regular_file(real));
    }
    s.engine->fetch(asked, [](flash::FetchResult& r) { fuzz::check(r.data.find(kSecret) == std::string::npos); });
    s.core->advanceFrame(); // hands the answer over
    return 0;
}
