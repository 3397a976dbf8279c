/*
 * Lets graphic objects run without a real window and turns them into bytes for comparison. The
 * host answers from public members that a test sets beforehand, and it counts or collects the
 * calls it receives. Make creates an object on that host, Drag takes it through its creation and
 * SaveObject returns its record, while Hex and Concat build the expected bytes. Objects are given
 * the host's address, so declare the host before them and let it outlive them.
 */
#pragma once
// A stand-in for the graphic manager: a fixed parent size, an image as the
// canvas, and scripted answers to the picture question.

#include "Vcl/GraphicManager/GraphicObject.h"

#include "Platform/Core/Assert.h"

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gmtest {

using namespace vcl;

class TestHost : public IGraphicHost {
public:
    explicit TestHost(int w = 400, int h = 300) : image(w, h, QImage::Format_RGB32), canvas(&image), size{w, h}
    {
        // A new QImage has undefined pixels, so the fill gives drawing tests a known background.
        image.fill(Qt::white);
        // A broken precondition fails the test instead of asking anyone.
        platform::setAssertionsThrow(true);
    }
    TPoint GetParentClientSize() const override { return size; }
    TCanvas* GetCanvas() const override { return const_cast<TCanvas*>(&canvas); }
    std::string ChoosePictureFile() override
    {
        ++chooserCalls;
        // Runs before the path is read, so the callback can still set the answer as well as act
        // while the question is open.
        if (duringChoice)
            duringChoice();
        return picturePath;
    }
    void CancelChoosePictureFile(TGraphicObject*) override { ++cancelCalls; }
    TPoint GetCursorPosInParent() const override { return cursor; }
    QWidget* GetTextEditorParent() const override { return editorParent; }
    void ReportError(const std::string& message) override { errors.push_back(message); }

    // Must stay declared before the canvas, which is built on it: members are constructed in this
    // order and destroyed in reverse.
    QImage image;
    TCanvas canvas;
    TPoint size;
    TPoint cursor{-1, -1};
    QWidget* editorParent = nullptr;
    std::string picturePath;
    std::function<void()> duringChoice;
    int chooserCalls = 0;
    int cancelCalls = 0;
    std::vector<std::string> errors;
};

// Holds the creation reference of an object.
struct Releaser {
    void operator()(TGraphicObject* o) const
    {
        if (o)
            o->Release();
    }
};
// Gives the reference back through Release instead of deleting, because the object may have other
// holders.
template <typename T> using ObjPtr = std::unique_ptr<T, Releaser>;

template <typename T> ObjPtr<T> Make(IGraphicHost& host)
{
    return ObjPtr<T>(new T(&host));
}

// The creation protocol of a press, one move and a release.
inline void Drag(TGraphicObject& o, int x1, int y1, int x2, int y2)
{
    o.MouseDownWhileCreating(mbLeft, ssLeft, x1, y1);
    o.MouseMoveWhileCreating(ssLeft, x2, y2);
    o.MouseUpWhileCreating(mbLeft, 0, x2, y2);
}

// Pairs up hex digits in either case and skips other characters, so "0C ff" gives 12 and 255. A
// single digit left at the end is dropped.
inline std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    int nibble = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

inline std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::vector<std::uint8_t> SaveObject(const TGraphicObject& o)
{
    TMemoryStream s;
    o.SaveToStream(s);
    return s.Bytes();
}

} // namespace gmtest
