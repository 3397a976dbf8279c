// Projectors with icons, enhanced projectors and autorun CD folders.

#include "Engine/ProjectorMaker.h"
#include "Engine/SWFParser.h"
#include "Tests/Engine/IconFixtures.h"
#include "Tests/Engine/MovieFixtures.h"

#include <array>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace swf;
using fixtures::TempFolder;
using testsupport::Bytes;

namespace {

std::string Str(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// A data folder whose templates have the runtime's shape: an ELF program,
// the resource image with the template's icon groups, zeros up to the size.
struct RuntimeData {
    TempFolder tmp;
    Bytes template5;
    Bytes template6;
    RuntimeData()
    {
        // The two pairs of group ids differ, so a test can tell from a finished projector which
        // template it was built on.
        template5 = Template(102, 118, TEMPLATE5_SIZE);
        template6 = Template(200, 608, TEMPLATE6_SIZE);
        tmp.write("Template5.bin", template5);
        tmp.write("Template6.bin", template6);
        tmp.write("EProjector.bin", iconfixtures::ElfWithImage(iconfixtures::TwoGroupExe(102, {1, 2}, 0, {}).bytes));
    }
    static Bytes Template(std::uint16_t g1, std::uint16_t g2, std::uint64_t size)
    {
        Bytes b = iconfixtures::ElfWithImage(iconfixtures::TwoGroupExe(g1, {1, 2}, g2, {3}).bytes);
        // Pads with zeros to the nominal size. The program and its image must be smaller than
        // that, because resize would otherwise cut the resources off.
        b.resize(size, 0);
        return b;
    }
};

Bytes Movie(std::uint8_t version, std::size_t padding = 100)
{
    fixtures::Header h;
    h.version = version;
    h.padding = padding;
    return fixtures::PlainMovie(h);
}

// Loads a test icon with the given number of images. A load failure is recorded here, but the icon
// is still returned, so the caller carries on with one that did not load.
pe::CIcon Icon(int images)
{
    pe::CIcon icon;
    EXPECT_TRUE(icon.LoadFromBytes(iconfixtures::StandardIcon(images)));
    return icon;
}

} // namespace

TEST(EnhancedSettingsText, Table)
{
    EnhancedSettings window;
    window.title = "clip";
    window.width = 550;
    window.height = 400;
    const std::string windowText = MakeSettingsText(window, "clip.exe");
    // The whole text is compared once, so that the table below can check endings alone. Lines end
    // in a bare line feed, and the last value has none after it, which the size of 115 confirms.
    EXPECT_EQ(windowText, "[Projector]\nFileName=clip.exe\n\n[Window]\nFullScreen=0\nTitle=clip\nBorder=1\nCenter=0\n"
                          "Top=0\nLeft=0\nWidth=550\nHeight=400");
    EXPECT_EQ(windowText.size(), 115u);

    struct Case {
        const char* what;
        std::function<void(EnhancedSettings&)> set;
        std::string tail;
    };
    const Case cases[] = {
        {"full screen 1152x864",
            [](EnhancedSettings& s) {
                s.fullScreen = true;
                s.changeResolution = true;
                // Index 3 selects 1152x864. Full screen drops the border, position and size lines,
                // and the requested resolution is written in their place.
                s.resolutionIndex = 3;
            },
            "FullScreen=1\nTitle=clip\nReqWidth=1152\nReqHeight=864"},
        {"full screen", [](EnhancedSettings& s) { s.fullScreen = true; }, "FullScreen=1\nTitle=clip"},
        {"borderless after resize",
            [](EnhancedSettings& s) {
                s.allowResize = true;
                // Borderless wins over resizable: with both set Border is 0, with resizing alone
                // 2, with neither 1.
                s.borderless = true;
            },
            "Border=0\nCenter=0\nTop=0\nLeft=0\nWidth=550\nHeight=400"},
        {"resizable centred",
            [](EnhancedSettings& s) {
                s.allowResize = true;
                s.center = true;
                s.top = 10;
                s.left = 20;
            },
            "Border=2\nCenter=1\nTop=10\nLeft=20\nWidth=550\nHeight=400"},
        {"line breaks in the title", [](EnhancedSettings& s) { s.title = "a\r\nFullScreen=1\n"; },
            "Title=aFullScreen=1\nBorder=1\nCenter=0\nTop=0\nLeft=0\nWidth=550\nHeight=400"},
    };
    for (const Case& c : cases) {
        // Every case changes a copy of the same base settings, so no case depends on the one
        // before it.
        EnhancedSettings s = window;
        c.set(s);
        const std::string text = MakeSettingsText(s, "clip.exe");
        EXPECT_TRUE(text.ends_with(c.tail)) << c.what << ": " << text;
        std::string name;
        const EnhancedSettings back = ParseSettingsText(text, &name);
        EXPECT_EQ(name, "clip.exe");
        // Reading the text back must give the same mode. In the line break case a surviving break
        // would put a second FullScreen line into the file; with the breaks removed, the words
        // stay part of the title.
        EXPECT_EQ(back.fullScreen, s.fullScreen) << c.what;
        // The resolution switch is written for full screen only, so that is the one mode in which
        // it can come back as true.
        EXPECT_EQ(back.changeResolution, s.fullScreen && s.changeResolution) << c.what;
        // Border and position are missing from a full-screen text, so there is nothing to compare
        // them with.
        if (!s.fullScreen) {
            EXPECT_EQ(back.borderless, s.borderless) << c.what;
            EXPECT_EQ(back.top, s.top) << c.what;
        }
    }
    // The length of 9 is needed because the literal holds a NUL, where the string would otherwise
    // end. Both the line feed and the NUL are dropped from the name. The 25 characters compared
    // are 12 for the section line, 9 for "FileName=" and 4 for "abc.".
    EXPECT_EQ(MakeSettingsText(window, std::string("a\nb\0c.exe", 9)).substr(0, 25), "[Projector]\nFileName=abc.");
}

// An ELF program of `size` bytes: its section table fills the last 64.
Bytes ElfProgram(std::size_t size)
{
    // The size must be at least 64, or size - 64 below wraps around. The identification bytes
    // declare a 64-bit little-endian file, which fixes the offsets of the fields that follow.
    Bytes b(size, 0);
    const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), b.begin());
    // Writes the section table's offset, lowest byte first. For 200000 bytes it is 199936, or
    // 0x30D00, stored as 00 0D 03 and zeros. One 64-byte entry from there ends at exactly 200000,
    // and that is how the program's length can be found from its header.
    for (int i = 0; i < 8; ++i)
        b[40 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((size - 64) >> (8 * i));
    b[52] = 64; // e_ehsize
    b[58] = 64; // e_shentsize
    b[60] = 1;  // e_shnum
    return b;
}

// A runtime that has outgrown the nominal size makes a larger template, and
// every projector made from it carries the whole runtime: its icon groups
// and the movie after it stay readable.
TEST(RuntimeTemplate, TheStubSizeFollowsTheRuntime)
{
    const pe::CIcon icon = Icon(2);
    const auto resources = MakeRuntimeResources(icon, {102, 118});
    ASSERT_TRUE(resources);
    struct Case {
        const char* what;
        std::size_t program;
        std::uint64_t stub;
    };
    // A program as large as the nominal size leaves no room for the resources, so the template
    // gains one growth step. In the last case 0x320000 is 3276800, which leaves 20568 bytes after
    // the program for resources and padding.
    const Case cases[] = {
        {"a runtime that fits", 200000, TEMPLATE5_SIZE},
        {"a runtime of the nominal size", TEMPLATE5_SIZE, TEMPLATE5_SIZE + TemplateGrowthStep},
        {"a runtime past it (an optimised build)", 3256232, 0x320000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto made = MakeRuntimeTemplate(ElfProgram(c.program), *resources, TEMPLATE5_SIZE);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->size(), c.stub);
        TempFolder data;
        data.write("Template5.bin", *made);
        ReadOnlyFile templateFile(data.path("Template5.bin"));
        // The size must be found again from the template file itself. The nominal size passed in
        // is the same for all three cases, yet the answers differ.
        EXPECT_EQ(TemplateStubSize(templateFile, TEMPLATE5_SIZE), c.stub);

        TempFolder work;
        // An uncompressed version 5 movie is built on Template5.bin, the one template this data
        // folder has.
        const Bytes movie = Movie(5);
        const auto moviePath = work.write("m.swf", movie);
        ASSERT_TRUE(MakeProjector(moviePath, work.path("plain.exe"), data.dir()));
        ASSERT_TRUE(CreateAdvancedProjector(moviePath, work.path("icon.exe"), data.dir(), &icon));
        const Bytes plain = testsupport::ReadFile(work.path("plain.exe"));
        // A projector is the template, the movie and 8 more bytes. Were the stub size taken too
        // small, the movie would land inside the runtime or its resources.
        ASSERT_EQ(plain.size(), c.stub + movie.size() + 8);
        EXPECT_TRUE(std::equal(made->begin(), made->end(), plain.begin()));
        // Both ways of building must give a projector whose movie comes out unchanged and whose
        // two icon groups can still be found.
        for (const char* projector : {"plain.exe", "icon.exe"}) {
            SCOPED_TRACE(projector);
            ASSERT_TRUE(ExtractSwfFromProjector(work.path(projector), work.path("back.swf")));
            EXPECT_EQ(testsupport::ReadFile(work.path("back.swf")), movie);
            const auto image = pe::ReadPeImage(work.path(projector));
            ASSERT_TRUE(image);
            EXPECT_TRUE(image->find(pe::RT_GROUP_ICON, 102));
            EXPECT_TRUE(image->find(pe::RT_GROUP_ICON, 118));
        }
    }
    // A template without a runtime in it (no ELF program) keeps the nominal size.
    TempFolder data;
    // The file is 70000 bytes longer than nominal but has no ELF header, so its length alone must
    // not raise the stub size.
    data.write("Template5.bin", Bytes(TEMPLATE5_SIZE + 70000, 0));
    ReadOnlyFile bare(data.path("Template5.bin"));
    EXPECT_EQ(TemplateStubSize(bare, TEMPLATE5_SIZE), TEMPLATE5_SIZE);
}

TEST(CreateAdvancedProjector, WithoutIconItIsMakeProjector)
{
    RuntimeData data;
    TempFolder work;
    // Version 5 and version 6 are built on different templates, so both are compared.
    for (const std::uint8_t version : std::array<std::uint8_t, 2>{5, 6}) {
        const auto movie = work.write("m.swf", Movie(version));
        ASSERT_TRUE(CreateAdvancedProjector(movie, work.path("a.exe"), data.tmp.dir(), nullptr));
        ASSERT_TRUE(MakeProjector(movie, work.path("b.exe"), data.tmp.dir()));
        EXPECT_EQ(testsupport::ReadFile(work.path("a.exe")), testsupport::ReadFile(work.path("b.exe")));
    }
    // 20 bytes are no movie; 21 are.
    Bytes tiny = Movie(6, 0);
    // The movie is cut to one byte below the limit and then gets a zero byte back. The content
    // stays meaningless, so the length alone decides between refusal and success.
    tiny.resize(20);
    ConvertStatus status;
    const pe::CIcon icon = Icon(1);
    EXPECT_FALSE(
        CreateAdvancedProjector(work.write("t.swf", tiny), work.path("t.exe"), data.tmp.dir(), &icon, &status));
    EXPECT_EQ(status.code, ConvertNotAMovie);
    // A refused movie must not leave a target behind.
    EXPECT_FALSE(fs::exists(work.path("t.exe")));
    tiny.push_back(0);
    EXPECT_TRUE(CreateAdvancedProjector(work.write("t.swf", tiny), work.path("t.exe"), data.tmp.dir(), &icon, &status));
}

TEST(CreateAdvancedProjector, TheIconGoesIntoTheStubGroups)
{
    RuntimeData data;
    TempFolder work;
    struct Case {
        std::uint8_t version;
        bool compressed;
        std::uint16_t group;
        std::uint16_t group2;
    };
    // Compression matters as well as the version: a compressed version 5 movie gets the groups of
    // Template6, 200 and 608, just as version 6 does.
    for (const Case& c : {Case{5, false, 102, 118}, Case{6, false, 200, 608}, Case{5, true, 200, 608}}) {
        const Bytes movie = c.compressed ? fixtures::Compress(Movie(c.version)) : Movie(c.version);
        const auto moviePath = work.write("m.swf", movie);
        const pe::CIcon icon = Icon(3);
        ASSERT_TRUE(CreateAdvancedProjector(moviePath, work.path("p.exe"), data.tmp.dir(), &icon));
        EXPECT_TRUE(ExtractSwfFromProjector(work.path("p.exe"), work.path("back.swf")));
        EXPECT_EQ(testsupport::ReadFile(work.path("back.swf")), movie);
        const auto image = pe::ReadPeImage(work.path("p.exe"));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->imageOffset, 512u);
        ReadOnlyFile f(work.path("p.exe"));
        // The source works on the descriptor of f, so f has to stay open for as long as src is
        // read.
        pe::PeFileSource src(f.fd(), f.size());
        pe::CIcon back;
        // The first group is turned back into an icon file and must hold the same images as the
        // icon that went in; the second group is just checked for being there. The cast makes the
        // version print as a number rather than as a character.
        ASSERT_TRUE(back.LoadFromBytes(pe::IconFileFromGroup(src, *image, c.group))) << int(c.version);
        EXPECT_EQ(back.Images, icon.Images);
        EXPECT_TRUE(image->find(pe::RT_GROUP_ICON, c.group2));
        EXPECT_EQ(fs::status(work.path("p.exe")).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    }
}

TEST(CreateAdvancedProjector, AFailedIconKeepsTheOldTarget)
{
    RuntimeData data;
    // A Template5 without the groups the icon needs.
    Bytes bare = iconfixtures::ElfWithImage(iconfixtures::TwoGroupExe(7, {1}, 0, {}).bytes);
    bare.resize(TEMPLATE5_SIZE, 0);
    data.tmp.write("Template5.bin", bare);
    TempFolder work;
    const auto old = work.write("p.exe", Bytes{'o', 'l', 'd'});
    const pe::CIcon icon = Icon(1);
    ConvertStatus status;
    EXPECT_FALSE(CreateAdvancedProjector(work.write("m.swf", Movie(5)), old, data.tmp.dir(), &icon, &status));
    EXPECT_EQ(status.code, ConvertIconFailed);
    EXPECT_EQ(Str(testsupport::ReadFile(old)), "old");
    // The movie and the old target are the whole folder: the failed build leaves no partial file.
    EXPECT_EQ(work.names(), (std::vector<std::string>{"m.swf", "p.exe"}));
}

TEST(BuildEnhancedProjector, CarriesSettingsAndTheStandardProjector)
{
    RuntimeData data;
    TempFolder work;
    const Bytes movie = Movie(6);
    const auto moviePath = work.write("clip.swf", movie);
    // The enhanced projector is built in two steps: first an ordinary projector around the movie,
    // then the host program with that projector and the settings added as resources.
    ASSERT_TRUE(MakeProjector(moviePath, work.path("clip.exe"), data.tmp.dir()));
    const std::string settings = "[Projector]\nFileName=clip.exe";
    const pe::CIcon icon = Icon(2);
    const auto target = work.path("clip_projected.exe");
    const EnhancedResult r =
        BuildEnhancedProjector(work.path("clip.exe"), target, data.tmp.path("EProjector.bin"), settings, &icon);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.iconFailed);

    const auto image = pe::ReadPeImage(target);
    ASSERT_TRUE(image);
    ReadOnlyFile f(target);
    pe::PeFileSource src(f.fd(), f.size());
    // Fetches one raw data resource and also checks that it is stored under language 1033. If the
    // resource is missing, the failure is recorded and an empty buffer returned, so the
    // comparisons below fail instead of reading through a null pointer.
    auto read = [&](std::uint16_t id) {
        const pe::PeResource* res = image->find(pe::RT_RCDATA, id);
        Bytes b(res ? res->size : 0);
        EXPECT_TRUE(res && res->language.id == 1033);
        if (res)
            src.read(*res->fileOffset, b.data(), b.size());
        return b;
    };
    EXPECT_EQ(Str(read(IDR_PROJECTOR_SETTINGS)), settings);
    // The resource is the complete projector file, runtime included, not just the movie.
    EXPECT_EQ(read(IDR_STANDARD_PROJECTOR), testsupport::ReadFile(work.path("clip.exe")));
    pe::CIcon back;
    ASSERT_TRUE(back.LoadFromBytes(pe::IconFileFromGroup(src, *image, ENHANCED_ICON_GROUP)));
    EXPECT_EQ(back.Images, icon.Images);
    // The suite classifies it and takes its movie out.
    EXPECT_EQ(TSWFParser(target).GetFileKind(), skEnhancedProjector);
    // The movie sits two layers deep, in a projector that is itself a resource, and must still
    // come out byte for byte.
    ASSERT_TRUE(ExtractSwfFromEnhancedProjector(target, work.path("out.swf")));
    EXPECT_EQ(testsupport::ReadFile(work.path("out.swf")), movie);
}

TEST(BuildEnhancedProjector, FailuresWriteNothing)
{
    RuntimeData data;
    TempFolder work;
    // A hundred filler bytes are enough here: the projector is carried as plain data, and the last
    // build below succeeds with it.
    const auto projector = work.write("p.exe", Bytes(100, 1));
    const auto old = work.write("t.exe", Bytes{'o', 'l', 'd'});
    // The host is looked for in the work folder, where it does not exist. The missing file has a
    // flag of its own, and the message names the file without its folder.
    EnhancedResult r = BuildEnhancedProjector(projector, old, work.path("EProjector.bin"), "x", nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.hostMissing);
    EXPECT_EQ(r.error, "Can't find file EProjector.bin");

    // A host whose resources cannot grow.
    testsupport::PeBuilt host = iconfixtures::TwoGroupExe(102, {1}, 0, {});
    // One byte after the resource section counts as an overlay, so the section cannot grow to take
    // the new resources and the commit is refused.
    host.bytes.push_back(0);
    const auto hostPath = work.write("host.bin", host.bytes);
    r = BuildEnhancedProjector(projector, old, hostPath, "x", nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(Str(testsupport::ReadFile(old)), "old");
    EXPECT_EQ(work.names(), (std::vector<std::string>{"host.bin", "p.exe", "t.exe"}));

    // An icon that cannot be set leaves the host's own icon.
    pe::CIcon fifty = Icon(60);
    r = BuildEnhancedProjector(projector, work.path("n.exe"), data.tmp.path("EProjector.bin"), "x", &fifty);
    EXPECT_TRUE(r.ok);
    // The build succeeds and reports the icon separately, so a caller has to look at both flags.
    EXPECT_TRUE(r.iconFailed);
}

TEST(CDPresentation, WritesTheThreeFiles)
{
    EXPECT_EQ(AutorunInfText("Show.exe"), "[autorun]\r\nopen=Show.exe\r\nicon=Icon.ico");
    // Three lines of 9, 13 and 13 characters with two CR LF pairs between them make 39; nothing
    // follows the last line.
    EXPECT_EQ(AutorunInfText("Show.exe").size(), 39u);

    RuntimeData data;
    TempFolder src;
    TempFolder cd;
    const auto icon = src.write("my.ico", iconfixtures::StandardIcon(1));
    ASSERT_TRUE(WriteCDPresentation(src.write("Show.SWF", Movie(6)), cd.dir(), icon, data.tmp.dir()));
    EXPECT_EQ(cd.names(), (std::vector<std::string>{"Icon.ico", "Show.exe", "autorun.inf"}));
    EXPECT_EQ(Str(testsupport::ReadFile(cd.path("autorun.inf"))), "[autorun]\r\nopen=Show.exe\r\nicon=Icon.ico");
    // The icon is copied unchanged, but under the fixed name that autorun.inf refers to.
    EXPECT_EQ(testsupport::ReadFile(cd.path("Icon.ico")), iconfixtures::StandardIcon(1));

    // A projector already in the folder is used as it is.
    const Bytes before = testsupport::ReadFile(cd.path("Show.exe"));
    // Source and target are the same file here, so copying it onto itself must not empty or alter
    // it.
    ASSERT_TRUE(WriteCDPresentation(cd.path("Show.exe"), cd.dir(), icon, data.tmp.dir()));
    EXPECT_EQ(testsupport::ReadFile(cd.path("Show.exe")), before);

    // A missing icon fails with 1051 after the projector is written.
    ConvertStatus status;
    TempFolder cd2;
    EXPECT_FALSE(WriteCDPresentation(cd.path("Show.exe"), cd2.dir(), src.path("none.ico"), data.tmp.dir(), &status));
    EXPECT_EQ(status.code, 1051);
    // The projector stays in the folder after the failure, and autorun.inf is not written.
    EXPECT_EQ(cd2.names(), std::vector<std::string>{"Show.exe"});
}

TEST(CDPresentation, TheProjectorNameReplacesTheMoviesExtension)
{
    const struct {
        const char* source;
        const char* projector;
    } cases[] = {
        {"Show.swf", "Show.exe"},
        {"Show.SWF", "Show.exe"},
        {"Show.final.swf", "Show.final.exe"},
        {"/cd/v1.2/Show.swf", "Show.exe"},
        {"Show.exe", "Show.exe"},
        {"Show", "Show"}, // a projector without an ending keeps its name
        {"/cd/v1.2/Show", "Show"},
        {"Go.bin", "Go.bin"},
    };
    // Just a final .swf, in either case, is replaced, and folders are dropped. The dot in "v1.2"
    // belongs to a folder and must not be taken for the start of an extension.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(CDProjectorName(c.source), c.projector);
    }

    // What autorun.inf opens is the file written, whatever the endings.
    RuntimeData data;
    TempFolder src;
    const auto icon = src.write("my.ico", iconfixtures::StandardIcon(1));
    const struct {
        const char* source;
        bool movie;
        const char* projector;
    } written[] = {
        {"a.b.swf", true, "a.b.exe"},
        {"Run", false, "Run"},
        {"Run.x86", false, "Run.x86"},
    };
    for (const auto& w : written) {
        SCOPED_TRACE(w.source);
        TempFolder cd;
        // Sources that are not movies get the bytes of a template, which stand for a finished
        // projector and are copied under their own name.
        const fs::path source =
            src.write(w.source, w.movie ? Movie(6) : testsupport::ReadFile(data.tmp.path("Template6.bin")));
        ASSERT_TRUE(WriteCDPresentation(source, cd.dir(), icon, data.tmp.dir()));
        // The name in autorun.inf and the name of the written file are checked against the same
        // value, because the disc would not start if they differed.
        EXPECT_EQ(Str(testsupport::ReadFile(cd.path("autorun.inf"))),
            std::string("[autorun]\r\nopen=") + w.projector + "\r\nicon=Icon.ico");
        EXPECT_TRUE(fs::exists(cd.path(w.projector)));
    }
}
