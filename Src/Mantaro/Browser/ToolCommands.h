#pragma once
// The movie commands of the main window that need no dialog of their own:
// compress or uncompress one movie, take the movie out of a projector, start
// the script editor or the annotator, and the text-field flow around the
// editor. Each takes what it works on (parent, paths, facts) and asks and
// reports through the dialog service; the main window only hands them the
// selection.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace mantaro {}

namespace mantaro::tools {

// The path with its extension replaced by `ending` ("_compressed.swf").
QString derivedPath(const QString& path, const QString& ending);

// Compresses a plain movie (kind 1) or uncompresses a compressed one (kind
// 2) into a file the user names; asks the version question for a plain
// movie below version 6 and the overwrite question for an existing target.
// Answers the file written, or an empty text.
QString compressMovie(QWidget* parent, const QString& path, int kind, int version);

// The movie of a projector (kinds 3, 4, 5) into a file the user names.
QString convertToSwf(QWidget* parent, const QString& projector, int kind);

// Starts a program of the suite beside this one ("kelvo", "drovane") with
// these arguments, never through a shell. False when it could not be
// started; `failText` ("Could not run Kelvo!") is then shown unless empty.
// One that starts but ends at once with an error is said in every case.
bool startSibling(QWidget* parent, const QString& program, const QStringList& arguments, const QString& failText);

// The text-field editor on a plain (kind 1) or compressed (kind 2) movie:
// decompresses a compressed one into the temporary area, checks that it has
// editable texts and shows the editor, which writes "<name>_edited.swf"
// beside the movie (compressed again for a compressed movie). Answers the
// file written, or an empty text.
// The editor: (working copy, target, compress the result, the movie) -> the
// file written, or an empty text (TTextEditForm::Execute).
using TextFieldEditor =
    std::function<QString(const QString& working, const QString& target, bool compress, const QString& movie)>;
QString editTextFields(QWidget* parent, const TextFieldEditor& editor, const QString& movie, int kind);

// True for a file that starts as a program of this system does (an ELF
// image), which a projector made here is; projectors made for Windows are
// never run.
bool isNativeProgram(const QString& path);

} // namespace mantaro::tools
