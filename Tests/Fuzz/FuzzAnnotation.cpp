// The annotation readers over arbitrary bytes. An even first byte hands the
// rest to the annotation stream reader (every object kind, property and font
// block, picture data); an odd one stores the rest as a movie file and reads
// its annotation tag, then the stream it holds.
//
// Damaged data must end in the readers' own errors; anything else (a crash,
// a failed assertion, another exception) is a find.

#include "Src/Drovane/FlashAnnotation.h"
#include "Src/Drovane/SwfEmbed.h"

#include "Tests/Fuzz/FuzzSupport.h"

#include "Platform/Core/Assert.h"

#include <QGuiApplication>

#include <cstdint>

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libfreetype\n";
}

namespace {

using namespace Vorlane;

class FuzzHost : public vcl::IGraphicHost {
public:
    vcl::TPoint GetParentClientSize() const override { return {400, 300}; }
    vcl::TCanvas* GetCanvas() const override { return nullptr; }
};

void ReadQueue(vcl::TMemoryStream& stream)
{
    static FuzzHost host;
    Mantaro::Drovane::TFlashAnnotationQueue queue;
    queue.GraphicManager = &host;
    try {
        queue.LoadFromStream(stream);
    } catch (const vcl::EStreamError&) {
        return;
    } catch (const Mantaro::Drovane::EAnnotationError&) {
        return;
    }
    // What was read can be written again.
    vcl::TMemoryStream out;
    queue.SaveToStream(out);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    platform::setAssertionsThrow(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if ((data[0] & 1) == 0) {
        vcl::TMemoryStream stream(std::span<const std::uint8_t>(data + 1, size - 1));
        ReadQueue(stream);
        return 0;
    }
    static fuzz::MemoryFile movie("annotated.swf");
    movie.replace(data + 1, size - 1);
    Mantaro::Drovane::TSwfEmbed embed;
    embed.SetMovie(movie.path());
    embed.Prepare();
    if (vcl::TMemoryStream* stream = embed.GetAnnotationStream())
        ReadQueue(*stream);
    embed.Commit(false);
    return 0;
}
