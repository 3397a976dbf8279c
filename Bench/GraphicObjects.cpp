// Graphic objects under the mouse: hit and grip tests over a frame's worth of
// objects, as the drawing surface asks on every mouse move (walked from the
// top); and reading a movie's annotations, objects included, from their stream.

#include "Src/Drovane/FlashAnnotation.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vcl;
using Vorlane::Mantaro::Drovane::TFlashAnnotationQueue;

class Host : public IGraphicHost {
public:
    TPoint GetParentClientSize() const override { return {800, 600}; }
    TCanvas* GetCanvas() const override { return nullptr; }
};

// n objects of the seven drawn kinds spread over the surface.
void Fill(TGraphicObjectList& list, Host& host, int n)
{
    for (int i = 0; i < n; ++i) {
        const int type = i % 7; // line .. marker
        TGraphicObject* o = TGraphicObject::Create(type, &host);
        const int x = (i * 37) % 700, y = (i * 53) % 500;
        o->MouseDownWhileCreating(mbLeft, ssLeft, x, y);
        for (int k = 1; k <= 20; ++k)
            o->MouseMoveWhileCreating(ssLeft, x + k * 4, y + (k * k) % 90);
        o->MouseUpWhileCreating(mbLeft, 0, x + 80, y + 60);
        if (auto* p = dynamic_cast<TPolyLine*>(o); p && p->IsCreating) {
            p->MouseDownWhileCreating(mbLeft, ssLeft | ssDouble, x + 80, y + 60);
            p->MouseUpWhileCreating(mbLeft, 0, x + 80, y + 60);
        }
        o->SetSelected(true);
        list.Add(o);
        o->Release();
    }
}

void BM_HitTestPerMouseMove(benchmark::State& state)
{
    Host host;
    TGraphicObjectList list;
    Fill(list, host, static_cast<int>(state.range(0)));
    int x = 0;
    for (auto _ : state) {
        x = (x + 7) % 800;
        const int y = (x * 3) % 600;
        TGraphicObject* hit = nullptr;
        for (int i = list.Count() - 1; i >= 0 && !hit; --i) {
            if (list[i]->GripTest(x, y) != GZ_NONE || list[i]->HitTest(x, y))
                hit = list[i];
        }
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HitTestPerMouseMove)->Arg(50)->Arg(500);

void BM_ReadAnnotationStream(benchmark::State& state)
{
    Host host;
    TFlashAnnotationQueue queue;
    queue.GraphicManager = &host;
    for (int f = 0; f < state.range(0); ++f)
        Fill(queue.Add(f * 3, "Annotation").Objects, host, 20);
    TMemoryStream stream;
    queue.SaveToStream(stream);
    for (auto _ : state) {
        TFlashAnnotationQueue read;
        read.GraphicManager = &host;
        stream.Rewind();
        read.LoadFromStream(stream);
        benchmark::DoNotOptimize(read.Length());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.Size()));
}
BENCHMARK(BM_ReadAnnotationStream)->Arg(10)->Arg(200);

} // namespace

BENCHMARK_MAIN();
