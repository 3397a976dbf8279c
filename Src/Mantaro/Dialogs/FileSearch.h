#pragma once
// The advanced find's search: walks a folder on a worker thread and reports
// the files that pass every criterion, in batches, in the thread that owns
// the FileSearch object.
//
// The walk never enters a directory link (so a link loop ends), skips
// folders it cannot read, and opens only regular files, so a FIFO or a
// device found by its name can neither block nor be read. The movie facts
// are read on the worker as well.
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace mantaro {

namespace advfind {

enum class Compare { Less, Equal, More };

struct FlashCriterion {
    bool on = false;
    Compare op = Compare::Less;
    int value = 0;
};

struct FlashCriteria {
    // False when the movie page is hidden: nothing below applies then.
    bool pageShown = false;
    FlashCriterion version, frames, width, height, frameRate;
    bool compressionOn = false;
    bool compressedOnly = true; // false: plain movies only
    bool anyChecked() const
    {
        return version.on || frames.on || width.on || height.on || frameRate.on || compressionOn;
    }
};

// True when the file passes the movie criteria (always, when none applies).
bool MatchesFlashCriteria(const std::filesystem::path& file, const FlashCriteria& criteria);

enum class DateKind { Created, Modified, Accessed };

// One end of a date range: a date alone compares the day, a time alone the
// time of day on any date, both the whole moment. Bounds are inclusive.
struct DateBound {
    std::optional<QDate> date;
    std::optional<QTime> time;
    bool isSet() const { return date || time; }
};

// Attributes as far as they mean something here: read-only (the user may not
// write the file) and hidden (a dot name). Archive and System never hold.
enum Attribute : unsigned { ReadOnly = 1, Hidden = 2, Archive = 4, System = 8 };

struct FindOptions {
    QString mask = QStringLiteral("*.swf");
    QString location;
    bool subfolders = true;
    QString containing;
    bool ignoreCase = true;
    unsigned attributes = ReadOnly | Hidden | Archive | System;
    bool exactAttributes = false;
    std::uint64_t minSize = 0; // bytes, 0: no bound
    std::uint64_t maxSize = 0;
    DateKind dateKind = DateKind::Created;
    DateBound after, before;
    FlashCriteria flash;
};

// Empty when the options can start a search, else the reason.
QString ValidateOptions(const FindOptions& options);

struct FoundFile {
    QString folder; // without a trailing separator (the root stays "/")
    QString name;
    std::uint64_t size = 0;
    QDateTime modified;
};

// "(size + 1023) / 1024" and "KB".
QString SizeText(std::uint64_t size);

struct SearchHooks {
    std::function<void(const FoundFile&)> found;
    std::function<void(const QString&)> folderEntered;
    const std::atomic<bool>* abort = nullptr;
};

// The walk itself, in the calling thread; returns the folders entered.
int RunSearch(const FindOptions& options, const SearchHooks& hooks);

class FileSearch : public QObject {
    Q_OBJECT
public:
    explicit FileSearch(QObject* parent = nullptr);
    ~FileSearch() override; // aborts and waits

    // False (with the reason in lastError()) when the options are refused.
    bool Execute(const FindOptions& options);
    void Abort();
    bool Aborted() const { return m_aborted; }
    bool Busy() const { return m_thread != nullptr; }
    const QString& lastError() const { return m_error; }
    // Waits until the running search has reported its completion (tests, shutdown).
    void waitForDone();

signals:
    void foundFiles(const QVector<advfind::FoundFile>& files);
    void folderEntered(const QString& folder);
    void completed(int foldersSearched);

private:
    struct Run;
    void finish(int folders);

    QThread* m_thread = nullptr;
    std::shared_ptr<Run> m_run;
    bool m_aborted = false;
    QString m_error;
};

} // namespace advfind

} // namespace mantaro

Q_DECLARE_METATYPE(mantaro::advfind::FoundFile)
