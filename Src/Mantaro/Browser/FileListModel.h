#pragma once
// The rows of the file list: one folder's items with their records.
//
// Listing is cheap and synchronous (names, sizes, times, attributes); the
// class of a .swf or .exe item needs its header, which HeaderFactsUpdater
// reads on worker threads. Until its facts arrive such a row stays
// unclassified and shows the file's ordinary type; when they arrive the row
// changes in place (dataChanged), and a list sorted by a column the facts
// feed is sorted again shortly after.

#include "Src/Mantaro/Model/HeaderFactsCache.h"
#include "Src/Mantaro/Model/ShellListHelpers.h"

#include <QAbstractTableModel>
#include <QFileIconProvider>
#include <QIcon>
#include <QHash>
#include <QString>
#include <QTimer>
#include <QVector>

#include <memory>

namespace mantaro {

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColName = 0, ColSize = 1, ColType = 2, ColModified = 3, ColAttributes = 4, ColumnCount = 5 };
    enum Role {
        PathRole = Qt::UserRole + 1, // QString: full path
        IsFolderRole,                // bool
        DisplayClassRole,            // int: DisplayClass
        KindRole,                    // int: TSWFFileKind, 0 until read
        SizeRole,                    // qint64
        FactsPendingRole,            // bool: a header read is still on its way
    };

    explicit FileListModel(QObject* parent = nullptr);
    ~FileListModel() override;

    // Lists `folder`; false (and nothing changes) when it is no readable folder.
    // A large folder is read away from the interface: the call returns with
    // no rows yet (isListing()), and folderListed comes when they are in.
    bool setFolder(const QString& folder);
    bool isListing() const { return m_listing != nullptr; }
    QString folder() const { return m_folder; }
    // Lists the folder again, keeping what is known of unchanged files.
    void refresh();

    // Only folders and .swf files (in any letter case).
    void setMoviesOnly(bool on);
    bool moviesOnly() const { return m_moviesOnly; }
    void setShowHidden(bool on);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Items drag out as the files themselves (text/uri-list).
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    // About the widest text a column shows (empty for columns whose width
    // does not depend on it), for sizing the columns to the font.
    static QString widestSample(int column);

    // Row access (rows of this model, not of a view).
    int rowOfPath(const QString& path) const; // -1 when not listed
    int rowOfName(const QString& fileName) const;
    QString pathAt(int row) const;
    QString nameAt(int row) const;
    bool isFolderAt(int row) const;
    // The listed files (no folders), in list order.
    QStringList filePaths() const;
    const CustomItemData* recordAt(int row) const;
    // The record with its facts; reads the header now when they have not
    // arrived yet (one file, for the selection handler).
    const CustomItemData* recordWithFacts(int row);

    // Panel 0's "Total N files (size)" for the listed items.
    int fileCount() const;
    qint64 totalSize() const;
    QString totalsText() const;

    // The header reader used by the workers and by recordWithFacts.
    void setFactsReader(HeaderFactsReader reader);
    HeaderFactsUpdater& updater() { return m_updater; }
    // Rows whose facts are still on their way.
    int pendingFacts() const { return m_pending; }
    // Delay before a list sorted by type or facts is sorted again.
    void setResortDelay(int ms) { m_resortTimer.setInterval(ms); }

signals:
    // Every row of the listing has its class and facts.
    void factsComplete();
    void folderListed(const QString& folder);

private:
    struct Row {
        QString name;
        QString path;
        bool isFolder = false;
        qint64 mtimeMs = 0;
        unsigned attributes = 0;
        bool factsPending = false;
        CustomItemData record;
    };

    struct Listing;
    bool list(const QString& folder);
    static void readListing(const std::shared_ptr<Listing>& job);
    static bool passesFilter(const QString& name, bool isFolder, bool moviesOnly);
    static void orderRows(QVector<Row>& rows, int column, Qt::SortOrder order, const QStringList& texts);
    static QHash<QString, int> indexOf(const QVector<Row>& rows);
    void listed(Listing& job);
    void cancelListing();
    static void applyFacts(Row& row, const HeaderFacts& facts);
    void slotFactsReady(const QVector<FactsResult>& results);
    void sortRows();
    void resortKeepingSelection();
    void rebuildIndex();
    QString typeTextOf(const Row& row) const;
    QString lastColumnText(const Row& row) const;

    QString m_folder;
    QVector<Row> m_rows;
    QHash<QString, int> m_rowOfPath;
    std::shared_ptr<Listing> m_listing; // a large folder being read
    bool m_moviesOnly = false;
    bool m_showHidden = false;
    int m_sortColumn = ColName;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_pending = 0;
    HeaderFactsReader m_reader;
    HeaderFactsUpdater m_updater;
    QTimer m_resortTimer;
    QIcon m_folderIcon;
    QIcon m_fileIcon;
    mutable QHash<QString, QString> m_typeOfSuffix;
};

} // namespace mantaro
