/*
 * Reads movie header facts on background threads and remembers them by path, file size and
 * modification time. HeaderFactsUpdater::request splits a file list into batches for its pool;
 * each worker asks the shared cache first and calls the reader on a miss. Results gather in the
 * request's inbox, and a queued call runs deliver on the updater's own thread, which emits them.
 * The request list and the outstanding count have no lock, so request, cancel and deliver belong
 * on that one thread.
 */
#include "Platform/FileNames.h"
#include "Platform/Core/ThreadPriority.h"
#include "Src/Mantaro/Model/HeaderFactsCache.h"

#include "Engine/SWFParser.h"

#include <QFile>
#include <QMutexLocker>
#include <QRunnable>

#include <algorithm>
#include <mutex>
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
    // For an unknown kind only the kind and the file size are filled in; the other facts keep
    // their defaults, readOk among them.
    if (kind == swf::skUnknown)
        return facts;
    facts.readOk = readOk;
    facts.version = parser.GetVersion();
    facts.frameCount = parser.GetFrameCount();
    facts.frameRate = parser.GetFrameRate();
    facts.width = parser.GetWidth();
    facts.height = parser.GetHeight();
    facts.lengthMismatch = parser.HasLengthMismatch();
    facts.actionScript3 = parser.UsesActionScript3();
    return facts;
}

// One cache for the whole process, so every updater profits from what another has read. The
// language makes the first call's construction thread-safe.
HeaderFactsCache& HeaderFactsCache::instance()
{
    static HeaderFactsCache cache;
    return cache;
}

// An entry whose size or time differs from the stamp counts as a miss. It stays in place until
// insert replaces it under the same path.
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
    // A full cache is emptied whole rather than entry by entry. Replacing a known path does not
    // make it grow, so that case is let through.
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

HeaderFactsUpdater::HeaderFactsUpdater(QObject* parent) : QObject(parent), m_reader(readHeaderFacts)
{
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

// Workers hold a pointer to this object, so they have to finish before it goes; cancelling first
// keeps that wait short.
HeaderFactsUpdater::~HeaderFactsUpdater()
{
    cancel();
    m_pool.waitForDone();
}

// An empty reader restores the default. Each request copies the reader, so a change affects later
// requests only.
void HeaderFactsUpdater::setReader(HeaderFactsReader reader)
{
    m_reader = reader ? std::move(reader) : HeaderFactsReader(readHeaderFacts);
}

void HeaderFactsUpdater::setBatchSize(int files)
{
    // At least 1: request divides by this, and a step of zero would never move a worker forward.
    m_batchSize = std::max(1, files);
}

void HeaderFactsUpdater::setMaxThreads(int threads)
{
    m_pool.setMaxThreadCount(std::max(1, threads));
}

// One request's files and what has come of them. A few workers take the
// files batch by batch in the order given; what they read waits in the inbox,
// and the owner's thread takes all of it at once when woken, so that a large
// folder's thousands of headers cost it a few events rather than one a batch.
struct HeaderFactsUpdater::Request {
    QVector<FileStamp> files;
    HeaderFactsReader reader;
    int batchSize = 16;
    // Start of the next batch to hand out. It may run past the number of files, which tells
    // workers to stop.
    std::atomic<qsizetype> next{0};
    std::atomic<bool> cancelled{false};
    // Guards inbox and woken together.
    std::mutex mutex;
    QVector<FactsResult> inbox;
    bool woken = false; // a wake is on its way to the owner
};

void HeaderFactsUpdater::request(const QVector<FileStamp>& files)
{
    if (files.isEmpty())
        return;
    auto request = std::make_shared<Request>();
    request->files = files;
    request->reader = m_reader;
    request->batchSize = m_batchSize;
    m_requests.push_back(request);
    m_outstanding += files.size();
    // Rounded up: 33 files at 16 a batch make 48 / 16 = 3 batches, so no more than 3 workers are
    // started.
    const qsizetype batches = (files.size() + m_batchSize - 1) / m_batchSize;
    const qsizetype workers = std::min<qsizetype>(batches, std::max(1, m_pool.maxThreadCount()));
    for (qsizetype w = 0; w < workers; ++w) {
        m_pool.start([this, request]() {
            // The pool's threads read headers for a window: they give way to it.
            platform::lowerThreadPriority();
            HeaderFactsCache& cache = HeaderFactsCache::instance();
            for (;;) {
                // The atomic add gives each worker a range of its own. With 33 files the ranges
                // start at 0, 16 and 32, and the last is cut to end at 33.
                const qsizetype from = request->next.fetch_add(request->batchSize);
                if (from >= request->files.size())
                    return;
                const qsizetype to = std::min(request->files.size(), from + request->batchSize);
                QVector<FactsResult> results;
                results.reserve(to - from);
                for (qsizetype i = from; i < to; ++i) {
                    if (request->cancelled.load())
                        return; // the owner moved on; nobody waits for these
                    const FileStamp& stamp = request->files.at(i);
                    std::optional<HeaderFacts> facts = cache.find(stamp);
                    if (!facts) {
                        facts = request->reader(stamp.path);
                        cache.insert(stamp, *facts);
                    }
                    results.append(FactsResult{stamp, *facts});
                }
                const std::lock_guard lock(request->mutex);
                request->inbox.append(std::move(results));
                // Only the first batch since the last delivery posts an event; later ones join the
                // inbox that event will empty.
                if (!std::exchange(request->woken, true)) {
                    // The pool is drained before this object dies, and Qt drops
                    // events posted to a deleted object.
                    QMetaObject::invokeMethod(
                        this, [this, request]() { deliver(request); }, Qt::QueuedConnection);
                }
            }
        });
    }
}

// Drops workers not yet started; running ones see the flag before their next file. Their late
// results are discarded by deliver, so the count can go to zero at once.
void HeaderFactsUpdater::cancel()
{
    for (const std::shared_ptr<Request>& request : m_requests)
        request->cancelled = true;
    m_requests.clear();
    m_pool.clear();
    m_outstanding = 0;
}

// Waits for the reading only. Deliveries already queued still need the owner's event loop.
void HeaderFactsUpdater::waitForWorkers()
{
    m_pool.waitForDone();
}

void HeaderFactsUpdater::deliver(const std::shared_ptr<Request>& request)
{
    QVector<FactsResult> results;
    {
        const std::lock_guard lock(request->mutex);
        results.swap(request->inbox);
        // Reset under the same lock as the swap, so a batch arriving just afterwards posts a new
        // wake and is not left behind.
        request->woken = false;
    }
    if (request->cancelled.load() || results.isEmpty())
        return;
    m_outstanding -= results.size();
    if (request->next.load() >= request->files.size() && m_outstanding == 0)
        m_requests.clear();
    emit factsReady(results);
    // Checked after the signal: a directly connected slot that requests more files raises the
    // count, and idle then waits for those.
    if (m_outstanding == 0)
        emit idle();
}

} // namespace mantaro
