/*
 * Moves raw bytes to and from files, stores annotation data in a movie through TSwfEmbed, and
 * fills a list with one object per type from GOT_FIRST to GOT_LAST. The objects are built by
 * replaying mouse input rather than by setting coordinates. The host, list and temporary directory
 * belong to the caller.
 */
#pragma once
// Annotations with objects of every kind, and movies to store them in.

#include "Tests/Vcl/GraphicManager/TestHost.h"

#include "Src/Drovane/FlashAnnotation.h"
#include "Src/Drovane/SwfEmbed.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace drovanetest {

using namespace gmtest;
using namespace Vorlane::Mantaro::Drovane;

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadFile(const std::filesystem::path& p)
{
    // A file that cannot be opened yields an empty vector, just as an empty file does.
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& p, const Bytes& b)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// One object of each of the nine kinds, drawn on a 400 x 300 parent.
// `data` stored as the movie's annotations through the real save; what the
// save said of a copy it kept goes to `keptCopyFault`.
inline bool SaveAnnotations(const std::filesystem::path& movie, const Bytes& data, std::string* keptCopyFault = nullptr)
{
    TSwfEmbed e;
    const TSaveFault fault = e.WriteAnnotations(movie, data);
    // Any outcome other than KeptCopy clears the string, so a reused one carries no stale text.
    if (keptCopyFault)
        *keptCopyFault = fault.kind == TSaveFault::Kind::KeptCopy ? fault.detail : std::string();
    return fault.ok();
}

inline void AddEveryKind(TGraphicObjectList& list, TestHost& host, const QTemporaryDir& dir)
{
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::magenta);
    const QString path = dir.filePath("every-kind.png");
    img.save(path, "PNG");
    host.picturePath = path.toStdString();
    for (int type = GOT_FIRST; type <= GOT_LAST; ++type) {
        ObjPtr<TGraphicObject> o(TGraphicObject::Create(type, &host));
        // GOT_POLYLINE is clicked corner by corner, with a release and a new press at each point,
        // and a double-click press ends it. Other TPolyLine types hold the button down from 20,20
        // to the single release at 80,140.
        if (auto* poly = dynamic_cast<TPolyLine*>(o.get())) {
            poly->MouseDownWhileCreating(mbLeft, ssLeft, 20, 20);
            for (TPoint p : {TPoint{120, 30}, TPoint{80, 140}}) {
                poly->MouseMoveWhileCreating(ssLeft, p.X, p.Y);
                if (type == GOT_POLYLINE) {
                    poly->MouseUpWhileCreating(mbLeft, 0, p.X, p.Y);
                    poly->MouseDownWhileCreating(mbLeft, ssLeft, p.X, p.Y);
                }
            }
            if (type == GOT_POLYLINE)
                poly->MouseDownWhileCreating(mbLeft, ssLeft | ssDouble, 80, 140);
            poly->MouseUpWhileCreating(mbLeft, 0, 80, 140);
        } else {
            Drag(*o, 30 + type * 10, 40, 150 + type * 10, 120);
        }
        // Covers a CR LF break and a two-byte UTF-8 character.
        if (type == GOT_TEXT)
            static_cast<TText*>(o.get())->Text = "Line one\r\nLine \xC3\xA9 two";
        list.Add(o.get());
    }
}

} // namespace drovanetest
