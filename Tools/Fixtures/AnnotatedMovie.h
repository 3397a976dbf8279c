#pragma once
// A one-frame movie carrying `count` annotations ("Frame 1", "Frame 2", ...
// on frames 0, 1, ...), written through the annotator's own embedding:
// 60,000 of them make a 1.7 MB annotation stream. Answers the stream's size,
// 0 when the movie could not be written.

#include "Src/Drovane/SwfEmbed.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <cstddef>
#include <filesystem>
#include <string>

inline std::size_t writeAnnotatedMovie(const std::filesystem::path& path, int count)
{
    swf::SwfBuilder m(6);
    m.stage(200, 100);
    m.showFrame();
    if (!m.save(path))
        return 0;
    vcl::TMemoryStream stream;
    stream.WriteS32(count);
    for (int i = 0; i < count; ++i) {
        const std::string d = "Frame " + std::to_string(i + 1);
        stream.WriteS32(i);
        stream.WriteS32(static_cast<std::int32_t>(d.size()));
        stream.WriteString(d);
        stream.WriteS32(0);
        stream.WriteS32(0);
    }
    Vorlane::Mantaro::Drovane::TSwfEmbed embed;
    embed.SetMovie(path);
    vcl::TMemoryStream* s = embed.GetAnnotationStream();
    if (!s)
        return 0;
    s->WriteBytes(stream.Bytes().data(), stream.Bytes().size());
    return embed.Commit(true) ? stream.Bytes().size() : 0;
}
