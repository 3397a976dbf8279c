#pragma once
// Reading movie kinds and header facts away from the user-interface thread.
//
// The file list must never wait for a folder of movies to be read, so the
// headers are read by a pool of worker threads in small batches. Each batch
// comes back to the owner's thread as one signal carrying plain values; the
// owner (the list model) applies what still matches its rows. Results are
// kept in a process-wide cache keyed by path, size and modification time, so
// a refresh or a return to a folder reads nothing again.
//
// Workers see no model and no widget: they get paths, call the reader and
// hand back values.

#include "Src/Mantaro/Model/ShellListHelpers.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mantaro {

// Reads one file's kind and facts; must be safe to call from several threads.
using HeaderFactsReader = std::function<HeaderFacts(const QString& path)>;

// The engine's header reader: kind test, then that kind's header reader.
HeaderFacts readHeaderFacts(const QString& path);

// Identifies one state of a file: a changed size or time means new facts.
struct FileStamp {
    QString path;
    qint64 size = 0;
    qint64 mtimeMs = 0;
};

class HeaderFactsCache {
public:
    static HeaderFactsCache& instance();

    std::optional<HeaderFacts> find(const FileStamp& stamp) const;
    void insert(const FileStamp& stamp, const HeaderFacts& facts);
    void clear();
    int count() const;

    // Past this many entries the cache starts afresh rather than grow without end.
    static constexpr int MAX_ENTRIES = 200000;

private:
    struct Entry {
        qint64 size;
        qint64 mtimeMs;
        HeaderFacts facts;
    };
    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

struct FactsResult {
    FileStamp stamp;
    HeaderFacts facts;
};

// Sends batches of files to the worker pool and reports their facts back in
// the thread it lives in. A new generation (cancel()) drops what is queued
// and ignores what is still running.
class HeaderFactsUpdater : public QObject {
    Q_OBJECT
public:
    explicit HeaderFactsUpdater(QObject* parent = nullptr);
    ~HeaderFactsUpdater() override; // cancels and waits for the running batches

    // nullptr or an empty function restores readHeaderFacts.
    void setReader(HeaderFactsReader reader);
    // Files per worker batch; smaller batches show the first rows sooner.
    void setBatchSize(int files);
    void setMaxThreads(int threads);

    // Queues the files in this order; results come back through factsReady.
    void request(const QVector<FileStamp>& files);
    // Forgets everything queued; results of running batches are not reported.
    void cancel();
    // True when every file asked for since the last cancel has come back.
    bool isIdle() const { return m_outstanding == 0; }
    // Waits for the pool (tests and close-down); queued results still arrive
    // through the event loop afterwards.
    void waitForWorkers();

signals:
    void factsReady(const QVector<FactsResult>& results);
    // The last file asked for since the last cancel came back.
    void idle();

private:
    struct Request;
    void deliver(const std::shared_ptr<Request>& request);

    QThreadPool m_pool;
    HeaderFactsReader m_reader;
    std::vector<std::shared_ptr<Request>> m_requests; // not yet cancelled
    qsizetype m_outstanding = 0;                      // files asked for whose facts have not come
    int m_batchSize = 16;
};

} // namespace mantaro
