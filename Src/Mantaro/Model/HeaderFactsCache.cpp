#include "Platform/FileNames.h"
#include "Src/Mantaro/Model/HeaderFactsCache.h"

#include "Engine/SWFParser.h"

#include <QFile>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QRunnable>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace mantaro {

HeaderFacts readHeaderFacts(const QString& path)
{
    const QByteArray encoded = platform::encodeFileName(path);
    swf::TSWFParser parser{std::filesystem::path(encoded.toStdString())};
    HeaderFacts facts;
    bool readOk = false;
    const swf::TSWFFileKind kind = parser.ReadFileKindAndHeader(readOk);
    facts.kind = quint8(kind);
    facts.fileSize = parser.GetFileSize();
    if (kind == swf::skUnknown)
        return facts;
    facts.readOk = readOk;
    facts.version = parser.GetVersion();
    facts.frameCount = parser.GetFrameCount();
    facts.frameRate = parser.GetFrameRate();
    facts.width = parser.GetWidth();
    facts.height = parser.GetHeight();
    facts.lengthMismatch = parser.HasLengthMismatch();
    return facts;
}

HeaderFactsCache& HeaderFactsCache::instance()
{
    static HeaderFactsCache cache;
    return cache;
}

std::optional<HeaderFacts> HeaderFactsCache::find(const FileStamp& stamp) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(stamp.path);
    if (it == m_entries.constEnd() || it->size != stamp.size || it->mtimeMs != stamp.mtimeMs)
        return std::nullopt;
    return it->facts;
}

void HeaderFactsCache::insert(const FileStamp& stamp, const HeaderFacts& facts)
{
    QMutexLocker lock(&m_mutex);
    if (m_entries.size() >= MAX_ENTRIES && !m_entries.contains(stamp.path))
        m_entries.clear();
    m_entries.insert(stamp.path, Entry{stamp.size, stamp.mtimeMs, facts});
}

void HeaderFactsCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}

int HeaderFactsCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

HeaderFactsUpdater::HeaderFactsUpdater(QObject* parent)
    : QObject(parent), m_reader(readHeaderFacts), m_generation(std::make_shared<std::atomic<int>>(0))
{
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

HeaderFactsUpdater::~HeaderFactsUpdater()
{
    cancel();
    m_pool.waitForDone();
}

void HeaderFactsUpdater::setReader(HeaderFactsReader reader)
{
    m_reader = reader ? std::move(reader) : HeaderFactsReader(readHeaderFacts);
}

void HeaderFactsUpdater::setBatchSize(int files)
{
    m_batchSize = std::max(1, files);
}

void HeaderFactsUpdater::setMaxThreads(int threads)
{
    m_pool.setMaxThreadCount(std::max(1, threads));
}

void HeaderFactsUpdater::request(const QVector<FileStamp>& files)
{
    if (files.isEmpty())
        return;
    // A few runners take the batches in turn from one shared list: a folder
    // of thousands of movies costs the owner's thread a few starts, not one
    // per batch.
    struct Work {
        QVector<FileStamp> files;
        std::atomic<qsizetype> next{0};
    };
    const auto work = std::make_shared<Work>();
    work->files = files;
    const int generation = m_generation->load();
    const qsizetype batches = (files.size() + m_batchSize - 1) / m_batchSize;
    m_outstanding += int(batches);
    const qsizetype runners = std::min<qsizetype>(batches, std::max(1, m_pool.maxThreadCount()));
    for (qsizetype r = 0; r < runners; ++r) {
        m_pool.start([this, work, batchSize = qsizetype(m_batchSize), reader = m_reader, current = m_generation,
                      generation]() {
            for (;;) {
                const qsizetype start = work->next.fetch_add(batchSize);
                if (start >= work->files.size())
                    return;
                const qsizetype end = std::min(start + batchSize, work->files.size());
                QVector<FactsResult> results;
                results.reserve(end - start);
                for (qsizetype i = start; i < end; ++i) {
                    if (current->load() != generation)
                        return; // the owner moved on; nobody waits for this batch
                    const FileStamp& stamp = work->files.at(i);
                    HeaderFactsCache& cache = HeaderFactsCache::instance();
                    std::optional<HeaderFacts> facts = cache.find(stamp);
                    if (!facts) {
                        facts = reader(stamp.path);
                        cache.insert(stamp, *facts);
                    }
                    results.append(FactsResult{stamp, *facts});
                }
                post(Batch{generation, std::move(results)});
            }
        });
    }
}

void HeaderFactsUpdater::post(Batch batch)
{
    QMutexLocker lock(&m_inboxMutex);
    m_inbox.append(std::move(batch));
    if (m_drainPosted)
        return;
    m_drainPosted = true;
    // The pool is drained before this object dies, and Qt drops events
    // posted to a deleted object.
    QMetaObject::invokeMethod(this, [this] { drainInbox(); }, Qt::QueuedConnection);
}

void HeaderFactsUpdater::drainInbox()
{
    // Results per signal: one change of a few hundred rows costs the views
    // about what a change of one row does.
    constexpr qsizetype kResultsPerSignal = 256;
    // Longest the owner's thread spends on results before other events have their turn.
    constexpr qint64 kSliceMs = 4;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (m_nextTaken >= m_taken.size()) {
            m_taken.clear();
            m_nextTaken = 0;
            QMutexLocker lock(&m_inboxMutex);
            if (m_inbox.isEmpty()) {
                m_drainPosted = false;
                return;
            }
            m_taken.swap(m_inbox);
        }
        // Read afresh each time: a receiver may have moved on (cancel).
        const int generation = m_generation->load();
        QVector<FactsResult> results;
        int batches = 0;
        while (m_nextTaken < m_taken.size() && results.size() < kResultsPerSignal) {
            Batch& batch = m_taken[m_nextTaken++];
            if (batch.generation != generation)
                continue;
            ++batches;
            results.append(std::move(batch.results));
        }
        m_outstanding -= batches;
        if (!results.isEmpty())
            Q_EMIT factsReady(results);
        if (batches > 0 && m_outstanding == 0)
            Q_EMIT idle();
        if (clock.elapsed() >= kSliceMs) {
            // The rest after the timers and painting that waited meanwhile.
            QTimer::singleShot(0, this, [this] { drainInbox(); });
            return;
        }
    }
}

void HeaderFactsUpdater::cancel()
{
    m_generation->fetch_add(1);
    m_pool.clear();
    m_outstanding = 0;
}

void HeaderFactsUpdater::waitForWorkers()
{
    m_pool.waitForDone();
}

} // namespace mantaro
