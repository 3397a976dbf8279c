// attachMovie finds a symbol by the name it is exported under in the movie
// itself or imported under from another movie of its folder; it, attachSound
// and BitmapData.loadBitmap match that name in any letter case.

#include "Player/Display/MovieImports.h"
#include "Player/PlayerCore.h"
#include "Player/Script/ScriptEngine.h"
#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/HostileScripts.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using flash::Value;

// The number of frames is what tells these otherwise empty sprites apart: a test reads it back as
// _totalframes to see which symbol was attached.
swf::Timeline frames(int n)
{
    swf::Timeline t;
    for (int i = 0; i < n; ++i)
        t.showFrame();
    return t;
}

// ExportAssets / ImportAssets bodies for one symbol.
std::vector<std::uint8_t> symbolList(std::uint16_t id, const std::string& name)
{
    // The list starts with a count of one and then the character id, both as 16-bit numbers with
    // the low byte first, so id 7 becomes 1, 0, 7, 0 before the zero-terminated name.
    std::vector<std::uint8_t> out{1, 0, static_cast<std::uint8_t>(id & 0xff), static_cast<std::uint8_t>(id >> 8)};
    for (const char ch : name)
        out.push_back(static_cast<std::uint8_t>(ch));
    out.push_back(0);
    return out;
}

TEST(AttachImported, SymbolsAttachByTheirExportedOrImportedName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    swf::SwfBuilder lib(6);
    lib.defineSprite(1, frames(2));
    lib.tag(56, symbolList(1, "libClip"));
    lib.showFrame();
    ASSERT_TRUE(lib.save(dir.filePath("lib.swf").toStdString()));

    swf::SwfBuilder b(6);
    // An ImportAssets body is the zero-terminated name of the other movie followed by the same
    // list an export has, so symbolList serves for both. The id 7 belongs to the importing movie
    // and need not match the 1 used in the library.
    std::vector<std::uint8_t> import{'l', 'i', 'b', '.', 's', 'w', 'f', 0};
    const auto list = symbolList(7, "libClip");
    import.insert(import.end(), list.begin(), list.end());
    b.tag(57, import);
    b.defineSprite(3, frames(3));
    b.tag(56, symbolList(3, "ownClip"));
    b.showFrame();
    const auto bytes = b.bytes();
    std::shared_ptr<const flash::Movie> movie = flash::Movie::parse(bytes);
    ASSERT_TRUE(movie);
    flash::PlayerOptions options;
    // The library must already be saved in the folder here, and the imports must go into the
    // options before the core is built from them.
    options.imports = flash::loadImports(*movie, dir.path());
    flash::PlayerCore core(movie, std::move(options));
    core.advanceFrame();
    flash::ScriptEngine& e = *core.engine();
    const Value root(e.clipObject(e.root()));

    struct Case {
        const char* symbol;
        double frames; // 0: nothing attached
    };
    // Each attached clip gets a depth of its own, since a second clip at the same depth would
    // replace the first.
    int depth = 1;
    for (const Case& c : {Case{"libClip", 2}, Case{"ownClip", 3}, Case{"nowhere", 0}}) {
        const std::string name = std::string("at_") + c.symbol;
        const Value made = e.callMethod(root, "attachMovie", {Value(c.symbol), Value(name), Value(depth++)});
        if (c.frames == 0) {
            EXPECT_TRUE(made.isUndefined()) << c.symbol;
            continue;
        }
        ASSERT_TRUE(made.isObject()) << c.symbol;
        EXPECT_EQ(e.toString(e.getMember(made, "_name")), name);
        EXPECT_EQ(e.toNumber(e.getMember(made, "_totalframes")), c.frames) << c.symbol;
    }
}

TEST(AttachImported, LinkageNamesMatchInAnyLetterCase)
{
    struct Case {
        const char* name;
        const char* script; // traces what it made of the symbol
        std::string expected;
    };
    // The scripts are postfix: arguments go on the stack last one first, then their count, the
    // object and the method name. For attachMovie that is depth 1, name 'h', the symbol, then 3.
    const std::vector<Case> cases = {
        {"attachMovie", "1 'h' 'highscore' 3 '_root' get 'attachMovie' callm pop 'h' get '_totalframes' getm trace",
            "2"},
        {"attachMovie, the name in its own case",
            "1 'h' 'HighScore' 3 '_root' get 'attachMovie' callm pop 'h' get '_totalframes' getm trace", "2"},
        {"attachMovie, a name nothing exports",
            "1 'h' 'HighScores' 3 '_root' get 'attachMovie' callm pop 'h' get typeof trace", "undefined"},
        {"attachSound", "'s' 0 'Sound' new set 'CLICK' 1 's' get 'attachSound' callm pop 's' get 'duration' getm trace",
            "100"},
        {"BitmapData.loadBitmap",
            "'gem' 1 'flash' get 'display' getm 'BitmapData' getm 'loadBitmap' callm 'width' getm trace", "6"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh version 8 movie exporting all three symbols in mixed case, while
        // the scripts mostly ask in another case.
        swf::SwfBuilder b(8);
        b.defineSprite(3, frames(2));
        b.tag(56, symbolList(3, "HighScore"));
        // Two bytes for each of the 4410 samples.
        const std::vector<std::uint8_t> silence(4410 * 2, 0);
        b.defineSound(4, 3, 3, true, false, 4410, silence); // 100 ms at 44 kHz
        b.tag(56, symbolList(4, "Click"));
        // Width and height differ, so a traced 6 can only be the width.
        b.defineBitsLossless(5, swf::LosslessImage::solid(6, 2, 0xff00ff00));
        b.tag(56, symbolList(5, "Gem"));
        b.doAction(swf::hostile::compile(c.script)).showFrame();
        EXPECT_EQ(playTraces(b), (std::vector<std::string>{c.expected})) << c.name;
    }
}

} // namespace
