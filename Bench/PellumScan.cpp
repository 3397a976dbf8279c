// The page scan of the movie saver over hostile pages of about 1.8 MB, in
// MB of page per second: each shape stresses one step (attribute lists,
// element counts, nesting, unterminated constructs).

#include "Src/Pellum/MovieCache.h"
#include "Src/Pellum/PageScan.h"
#include "Src/Pellum/SaveDlg.h"

#include "Bench/QtBenchmarkMain.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

constexpr qsizetype PAGE_BYTES = 1800 * 1024;

QByteArray repeated(const QByteArray& head, const QByteArray& unit, const QByteArray& tail = {})
{
    QByteArray page = head;
    page.reserve(PAGE_BYTES + head.size() + tail.size() + unit.size());
    while (page.size() < PAGE_BYTES)
        page += unit;
    return page + tail;
}

QByteArray shape(int which)
{
    switch (which) {
    case 0: // one element carrying a very long attribute list
        return repeated("<embed src=\"a.swf\" ", "x=1 ", ">");
    case 1: // many embeds
        return repeated("", "<embed src=\"movie.swf\">");
    case 2: // many Flash objects with parameters
        return repeated("", "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\">"
                            "<param name=\"quality\" value=\"high\"><param name=\"movie\" value=\"m.swf\"></object>");
    case 3: // one object holding many parameters
        return repeated("<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\">",
            "<param name=\"p\" value=\"v\">", "</object>");
    case 4: // an unterminated attribute value
        return repeated("<embed src=\"", "a");
    case 5: // an unterminated comment
        return repeated("<!--", "<div>-");
    case 6: // an unterminated script holding tags
        return repeated("<script>", "<!--<script>a</b>");
    case 7: // nested tables around stray end tags
        return repeated("", "<table><tr><td></q>");
    case 8: // unclosed blocks
        return repeated("", "<div>");
    case 9: // unclosed inline elements with distinct attributes
        return repeated("", "<b class=x><i id=y>");
    case 10: // many attributes per element, many elements
        return repeated("", "<embed a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 src=m.swf>");
    case 11: // blocks that close formatting elements left open
        return repeated("", "<div><b id=q>x</div>");
    case 12: { // one element carrying many distinct attributes
        QByteArray page = "<embed src=\"a.swf\" ";
        for (int i = 0; page.size() < PAGE_BYTES; ++i)
            page += "a" + QByteArray::number(i) + "=1 ";
        return page + ">";
    }
    case 13: { // formatting elements with distinct attributes, closed by blocks
        QByteArray page;
        for (int i = 0; page.size() < PAGE_BYTES; ++i)
            page += "<div><b id=" + QByteArray::number(i) + ">x</div>";
        return page;
    }
    case 14: // unclosed links
        return repeated("", "<a href=x>y");
    case 15: // text inside a table
        return repeated("<table>", "x<b>y");
    case 16: // tags never ended
        return repeated("", "<a b");
    case 17: // stray end tags
        return repeated("", "</div></b>");
    case 18: // nested frames of foreign content
        return repeated("<svg>", "<g>");
    case 19: // many options in a select
        return repeated("<select>", "<option>x");
    default: return {};
    }
}

void BM_ScanHostilePage(benchmark::State& state)
{
    const QByteArray page = shape(static_cast<int>(state.range(0)));
    qsizetype movies = 0;
    for (auto _ : state) {
        const pellum::PageContent content = pellum::ScanPage(page, QStringLiteral("http://h/p.html"));
        movies = content.movies.size();
        benchmark::DoNotOptimize(movies);
    }
    state.counters["movies"] = static_cast<double>(movies);
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_ScanHostilePage)->DenseRange(0, 19)->Unit(benchmark::kMillisecond)->Iterations(1);

// The save dialog's first fill from the movies of the many-embeds page: half
// of them have a saved copy, the other half are dropped from the list.
void BM_ListFoundMovies(benchmark::State& state)
{
    QTemporaryDir dir;
    QFile saved(dir.path() + QStringLiteral("/page_files/movie.swf"));
    QDir().mkpath(dir.path() + QStringLiteral("/page_files"));
    if (!saved.open(QIODevice::WriteOnly) || saved.write("FWS", 3) != 3) {
        state.SkipWithError("cannot write the saved movie");
        return;
    }
    saved.close();
    const pellum::MovieCache cache(dir.path() + QStringLiteral("/page_files"), QString());
    QStringList found;
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
        found << (i % 2 ? QStringLiteral("http://h/movie.swf") : QStringLiteral("http://h/gone%1.swf").arg(i));
    int rows = 0;
    for (auto _ : state) {
        QStringList urls = found;
        pellum::TSaveForm form(cache);
        form.SetUrlList(&urls);
        form.FormActivate();
        rows = form.FilesListView->topLevelItemCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ListFoundMovies)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

MANTARO_QT_BENCHMARK_MAIN()
