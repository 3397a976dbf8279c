#pragma once
// The folder batches: every selected movie compressed or decompressed, every
// selected projector's movie extracted, or every selected movie made into a
// projector (with an optional icon), each into a folder the user chooses.
//
// The walk itself is free of windows: the folder choice, the overwrite
// question, the classification and the conversion are handed in, so each
// rule can be tested on its own. The entry points below supply the dialogs.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace mantaro {

namespace batch {

enum class BatchKind { Compress, Extract, Projector };

struct BatchItem {
    QString path;
    int kind = -1; // the file's kind (TSWFFileKind) when the list knows it; -1 when not read yet
};

struct BatchHooks {
    // The target folder; empty when the user cancelled.
    std::function<QString()> chooseFolder;
    // "Some destination files already exist. Overwrite all?"; true for Yes.
    std::function<bool()> askOverwriteAll;
    // The kind of a file the list has not classified yet.
    std::function<int(const QString& path)> classify;
    // Writes `target` from `source` of kind `kind`; false (with a reason) on failure.
    std::function<bool(const QString& source, const QString& target, int kind, QString* error)> convert;
};

struct BatchReport {
    bool started = false; // a folder was chosen
    bool stopped = false; // the user declined to overwrite
    QStringList written;  // targets
    QStringList failed;   // "name: reason"
};

// Whether `kind` is one the batch works on.
bool BatchTakes(BatchKind batch, int kind);
// The target's file name: "_compressed.swf" or "_uncompressed.swf" in place
// of the extension, ".swf" for extraction, ".exe" for projectors.
QString BatchTargetName(BatchKind batch, const QString& path, int kind);

// The selection is a snapshot taken before the walk, so files the batch
// writes into a listed folder are never picked up.
BatchReport RunBatch(BatchKind batch, const QList<BatchItem>& selection, const BatchHooks& hooks);

// The main window's commands over the selected files. `currentFolder` is the
// folder shown; `dataFolder` holds the projector templates.
BatchReport CompressSelectedMovies(QWidget* parent, const QStringList& selection, const QString& currentFolder);
BatchReport ExtractSelectedProjectors(QWidget* parent, const QStringList& selection, const QString& currentFolder);
BatchReport ConvertSelectedMovies(
    QWidget* parent, const QStringList& selection, const QString& currentFolder, const QString& dataFolder);

} // namespace batch

} // namespace mantaro
