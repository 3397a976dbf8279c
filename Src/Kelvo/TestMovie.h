#pragma once
// Test Movie hands a script's movie source (a ".fla" file named in a marker
// line of the script) to the authoring program, which compiles and plays
// it. The editor cannot compile; all it does is open the file in the
// program the desktop has for it, wait for that program's main window to
// show the file, and ask it to test the movie.

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvo {

inline constexpr int TEST_MOVIE_POLL_MS = 500;
inline constexpr int TEST_MOVIE_POLLS = 11;
inline constexpr int TARGET_MARKER_LINES = 100;

struct AuthoringWindow {
    quintptr handle = 0;
    QString title;
};

// The authoring program as the editor sees it.
class AuthoringHost {
public:
    virtual ~AuthoringHost() = default;
    // Its main window, when one is running.
    virtual std::optional<AuthoringWindow> findMainWindow() = 0;
    // Opens `path` (an existing .fla file) in the program the desktop has for it.
    virtual bool openDocument(const QString& path) = 0;
    // Brings the window up and runs its Test Movie command.
    virtual void activateAndRunTestMovie(quintptr handle) = 0;
};

// The desktop's host: the file goes to the desktop's program for it as a
// file URL. No authoring program of this kind runs on this platform, so its
// window is never found.
class DesktopAuthoringHost : public AuthoringHost {
public:
    std::optional<AuthoringWindow> findMainWindow() override { return std::nullopt; }
    bool openDocument(const QString& path) override;
    void activateAndRunTestMovie(quintptr) override {}
};

// The path named by the first marker line among the first 100 lines; empty
// when there is none.
QString targetFileIn(const QStringList& lines);
// The index of that marker line, -1 when there is none.
int targetMarkerLine(const QStringList& lines);
// The marker line rewritten for `path`; what stood before the marker stays.
QString rewrittenMarkerLine(const QString& line, const QString& path);
// The document a window title shows: the part after the first "-", trimmed,
// without enclosing brackets, with ".fla" added when it has none.
QString documentNameFromTitle(const QString& title);
// An existing regular file whose extension is ".fla" in any case.
bool isMovieSource(const QString& path);

} // namespace kelvo
