#include "Platform/FileNames.h"
#include "Src/Mantaro/Model/HeaderFactsCache.h"

#include "Engine/SWFParser.h"

#include <QFile>
#include <QMutexLocker>
#include <QRunnable>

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
    const int generation = m_generation->load();
    for (qsizetype start = 0; start < files.size(); start += m_batchSize) {
        QVector<FileStamp> batch = files.mid(start, m_batchSize);
        ++m_outstanding;
        m_pool.start([this, batch = std::move(batch), reader = m_reader, current = m_generation, generation]() {
            QVector<FactsResult> results;
            results.reserve(batch.size());
            for (const FileStamp& stamp : batch) {
                if (current->load() != generation)
                    return; // the owner moved on; nobody waits for this batch
                HeaderFactsCache& cache = HeaderFactsCache::instance();
                std::optional<HeaderFacts> facts = cache.find(stamp);
                if (!facts) {
                    facts = reader(stamp.path);
                    cache.insert(stamp, *facts);
                }
                results.append(FactsResult{stamp, *facts});
            }
            // The pool is drained before this object dies, and Qt drops
            // events posted to a deleted object.
            QMetaObject::invokeMethod(
                this, [this, generation, results = std::move(results)]() { deliver(generation, results); },
                Qt::QueuedConnection);
        });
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

void HeaderFactsUpdater::deliver(int generation, const QVector<FactsResult>& results)
{
    if (generation != m_generation->load())
        return;
    --m_outstanding;
    if (!results.isEmpty())
        Q_EMIT factsReady(results);
    if (m_outstanding == 0)
        Q_EMIT idle();
}

} // namespace mantaro
