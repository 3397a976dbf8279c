// The annotator's file commands: open, save, save as, print, the recent
// files and the recovery of a session that ended unsaved.
#include "Src/Drovane/Main.h"
#include "Src/Drovane/WindowHelpers.h"

namespace Vorlane::Mantaro::Drovane {

using namespace vcl;

namespace {

// Opens, saves, prints and recovers movies whose annotations are kept in a tag inside the movie
// file. Opening asks QuerySaveChanges first, then LoadFlashFile reads everything before it gives
// up the current movie. Saving checks through ReconcileWithFile whether the file changed since
// NoteFileState, then writes the queue; Save As copies the movie, saves into the copy and reloads
// it. The shown annotation's objects live in m_manager and the others in m_queue, so they must be
// copied back before the queue is written. The monitor timer and the file lock are suspended
// around dialogs and file work and restored afterwards.
constexpr char kRecoveryMagic[] = "DROVANE-RECOVERY-1\n";

} // namespace

// Tells whether the movie is open and the window's controls agree with that state. A control left
// in the wrong state makes this false and thereby blocks the commands and shortcuts that ask it.
bool TMainForm::IsFlashLoaded() const
{
    if (!IsValid() || !IsFlashFileLocked())
        return false;
    const bool view = Action(DrovaneCommand::AnnotationSwitchViewButton)->isChecked();
    // In annotation view the list and the glass must be usable and the glass not hidden. In normal
    // view the glass must be disabled and hidden and the manager switched off.
    const bool viewOk = view ? (m_list->isEnabled() && m_glass->isEnabled() && !m_glass->isHidden())
                             : (!m_glass->isEnabled() && m_glass->isHidden() && !m_manager.GetEnabled());
    // The != works as an exclusive or: exactly one of Play and Stop may be enabled. Both on or
    // both off counts as not loaded, so code that switches one has to switch the other.
    return m_trackBar->isEnabled() && Action(DrovaneCommand::FlashRewindButton)->isEnabled()
           && (Action(DrovaneCommand::FlashPlayButton)->isEnabled()
               != Action(DrovaneCommand::FlashStopButton)->isEnabled())
           && Action(DrovaneCommand::AnnotationSwitchViewButton)->isEnabled() && viewOk;
}

// Sets the changed flag as well as the title, so callers use it to mark or clear unsaved edits.
// The flag cannot become true without a valid movie. A changed, read-only film.swf is shown after
// the program's title as " - [film.swf [Read Only]*]".
void TMainForm::UpdateCaption(bool Changed)
{
    m_fileContentChanged = Changed && m_info.IsValid();
    if (!m_info.IsValid()) {
        setWindowTitle(kTitle);
        return;
    }
    QString caption = kTitle + QStringLiteral(" - [") + FileNameOf(m_info.Path);
    if (!IsWritableFile(m_info.Path))
        caption += QStringLiteral(" [Read Only]");
    if (m_fileContentChanged)
        caption += QLatin1Char('*');
    setWindowTitle(caption + QLatin1Char(']'));
}

// Fills info and returns true only if the movie may be opened. On a refusal info is empty again
// and the user has been told why, or has declined the question himself.
bool TMainForm::GetFlashMovieInfo(const QString& path, TFlashMovieInfo& info)
{
    info.Reset();
    SuspendFlashMonitorTimer();
    // The window's own lock has to go while the tests run. Otherwise reopening the current movie
    // would look as if another application were using it.
    SuspendFlashFileLock();
    const std::filesystem::path p = platform::fsPath(path);
    // Stays empty when the user answers No to the question below, so that no warning follows his
    // own decision.
    QString reason;
    bool ok = false;
    std::error_code ec;
    // The tests go from the plainest failure to the mildest. A file that can be read but not
    // opened exclusively is in use elsewhere, which is a question and not a refusal.
    if (!std::filesystem::is_regular_file(p, ec))
        reason = QStringLiteral("it doesn't exist.");
    else if (!TFileLock::CanOpen(p, TLockMode::ReadDenyWrite))
        reason = QStringLiteral("it cannot be accessed/read.");
    else if (!info.Get(p))
        reason = QStringLiteral("it hasn't been recognized as\na valid Macromedia Flash file.");
    else if (!TFileLock::CanOpen(p, TLockMode::Exclusive))
        ok = platform::dialogs().message(
                 QStringLiteral("The movie file to be opened is currently in use by another application.\n\n"
                                "By deciding to open it (even if it's read-only), unexpected results may\n"
                                "occur in its content when you'll try to modify and save it while the\n"
                                "other application is using it.\n\n"
                                "                  Are you really sure you want to open it?"),
                 kTitle, platform::MessageIcon::Warning, platform::MessageButtons::YesNo, platform::MessageResult::No,
                 this)
             == platform::MessageResult::Yes;
    else
        ok = true;
    // Every outcome above falls through to here, so both suspensions are undone exactly once and
    // in reverse order.
    RestoreFlashFileLockState();
    RestoreFlashMonitorTimerState();
    if (!ok) {
        info.Reset();
        if (!reason.isEmpty())
            Warn(this, QStringLiteral("The specified file could not be opened\nbecause ") + reason);
    }
    return ok;
}

// Reads the whole annotation tag before anything of the open movie is given
// up. A stream that does not read to its end refuses the open: opening with
// part of the annotations and saving later would erase the rest.
std::unique_ptr<TFlashAnnotationQueue> TMainForm::ReadAnnotations(const std::filesystem::path& path, bool& ok)
{
    auto queue = std::make_unique<TFlashAnnotationQueue>();
    queue->GraphicManager = &m_manager;
    ok = false;
    try {
        m_embed.SetMovie(path);
        if (!m_embed.Prepare()) {
            // No tag, or no movie the tag reader knows: only the first is fine.
            ok = !m_embed.TagFound() && m_embed.GetAnnotationStream() != nullptr;
            m_embed.Commit(false);
            if (!ok)
                queue.reset();
            // A movie without an annotation tag gives an empty queue with ok true. Callers must
            // tell this from the null queue of a failed read.
            return queue;
        }
        vcl::TMemoryStream* stream = m_embed.GetAnnotationStream();
        if (stream) {
            stream->Rewind();
            // Bytes after the last record are no annotation's: ignored.
            if (stream->Size() != 0)
                queue->LoadFromStream(*stream);
            // Set only after the whole stream has loaded. A throw from LoadFromStream skips it,
            // and a missing stream leaves ok false too.
            ok = true;
        }
    } catch (...) {
        // Also undoes an ok that was already set before something threw.
        ok = false;
    }
    m_embed.Commit(false);
    if (!ok)
        queue.reset();
    // The queue is null exactly when ok is false, so a partly filled one never gets out.
    return queue;
}

// An empty path closes the movie and counts as success. Otherwise the new movie is checked and
// read into locals first, so a failure returns false with the current movie, its annotations and
// the command states as they were.
bool TMainForm::LoadFlashFile(const QString& path)
{
    if (path.isEmpty()) {
        CloseFlashFile();
    } else {
        // The recent files and the start folder of the dialogs are taken from this, so it must not
        // depend on the current directory.
        const QString absolute = platform::fromFsPath(AbsolutePath(path));
        EnterBusyState();
        m_progress->setValue(0);
        m_progress->show();
        SetStatusText(QStringLiteral("Loading..."));
        // A save that was cut off while it wrote this movie in place is finished first.
        platform::finishInterruptedWrites(platform::fsPath(absolute));
        // A local copy, because m_info still describes the open movie until the new one is
        // accepted.
        TFlashMovieInfo info;
        bool ok = GetFlashMovieInfo(absolute, info);
        bool unreadable = false;
        std::unique_ptr<TFlashAnnotationQueue> queue;
        if (ok) {
            SuspendFlashMonitorTimer();
            queue = ReadAnnotations(info.Path, ok);
            RestoreFlashMonitorTimerState();
            // Remembered apart from ok, which turns true again if the user agrees to play the
            // movie without its annotations.
            unreadable = !ok;
            // The movie itself plays: offered without its annotations, which
            // stay in the file untouched since it cannot be saved then.
            // A movie that cannot take annotations at all says why.
            const QString why =
                m_embed.MovieFault().empty()
                    ? QStringLiteral("The annotations of this movie could not be read (they are damaged).")
                    : QStringLiteral("This movie cannot keep annotations because ")
                          + QString::fromStdString(m_embed.MovieFault()) + QLatin1Char('.');
            if (unreadable)
                ok = platform::dialogs().message(
                         why
                             + QStringLiteral(
                                 "\n\nWould you like to open it to play it without them? It cannot be saved\n"
                                 "then, so the annotations stay in the file as they are."),
                         kTitle, platform::MessageIcon::Warning, platform::MessageButtons::YesNo,
                         platform::MessageResult::No, this)
                     == platform::MessageResult::Yes;
            // ReadAnnotations returned null here, while the rest of the window uses m_queue
            // without a test. An empty queue takes its place.
            if (ok && unreadable) {
                queue = std::make_unique<TFlashAnnotationQueue>();
                queue->GraphicManager = &m_manager;
            }
        }
        if (ok) {
            // The old movie is closed before the new values are stored. CloseFlashFile resets
            // m_info and m_annotationsUnreadable and clears m_queue, so a later call would wipe
            // what has just been loaded.
            if (m_info.IsValid())
                CloseFlashFile();
            m_info = info;
            m_queue = std::move(queue);
            m_annotationsUnreadable = unreadable;
            // What a save killed before its rename left beside the movie.
            platform::removeStalePartialFiles(m_info.Path);
            FillAnnotationList();
            m_openDir = platform::fromFsPath(AbsolutePath(absolute).parent_path());
            m_pictureDir = m_openDir;
            UpdateCaption(false);
            ResetFlashControl();
            LockFlashFile();
            // Needs the new path, queue and unreadable flag in place, since it records the file's
            // stamp and the annotations as they were read.
            NoteFileState();
            AddRecentFile(absolute);
            // The timer's pace follows the movie's frame rate, so it is set anew for each movie.
            m_timer.setInterval(Drovane::FlashMonitorInterval(m_info.FrameRate));
            m_timer.start();
        }
        m_progress->hide();
        SetStatusText(QString());
        LeaveBusyState();
        if (!ok)
            return false;
    }
    // Reached after a successful load and after closing through an empty path; from here on the
    // same lines enable or disable everything.
    const bool loaded = m_info.IsValid();
    EnableFileCommands(loaded);
    m_trackBar->setEnabled(loaded);
    QAction* view = Action(DrovaneCommand::AnnotationSwitchViewButton);
    view->setEnabled(loaded);
    // A movie opened without its annotations starts in normal view.
    view->setChecked(loaded && !m_annotationsUnreadable);
    EnableFlashControlToolBar(loaded);
    // The menu item is connected through triggered, which setChecked does not emit, so the switch
    // of the view has to be called by hand.
    DoAnnotationSwitchView();
    if (loaded) {
        // Play on and Stop off is the one-of-two state that IsFlashLoaded asks for.
        Action(DrovaneCommand::FlashPlayButton)->setEnabled(true);
        Action(DrovaneCommand::FlashStopButton)->setEnabled(false);
        DoFlashStop(false);
    }
    return true;
}

// Drops the movie without asking about unsaved edits; callers do that through QuerySaveChanges
// beforehand. Menu and tool bar commands are not disabled here but at the end of LoadFlashFile.
void TMainForm::CloseFlashFile()
{
    // Stopped first so that no tick meets a movie that is half taken down.
    m_timer.stop();
    if (m_flash)
        m_flash->Stop();
    UnlockFlashFileIfLocked();
    m_embed.SetMovie({}); // lets go of a compressed movie's plain copy
    m_info.Reset();
    m_annotationsUnreadable = false;
    m_fileContentChanged = false;
    setWindowTitle(kTitle);
    ResetFlashControl();
    // Points to an annotation held by m_queue, so it is dropped before the queue is cleared below.
    m_lastAnnotation = nullptr;
    m_calledBySync = false;
    // Frames count from 0, so -1 matches none and the next synchronisation sees a new frame.
    m_lastFramePos = -1;
    m_wasPlaying = false;
    {
        // Removing rows can change the current row and the selection. The blocker keeps the list's
        // handlers from acting on annotations that are about to go.
        const QSignalBlocker block(m_list);
        m_list->setRowCount(0);
    }
    m_manager.CancelCurrentOperation(true);
    m_manager.Clear(true);
    m_queue->Clear();
    m_runtimeErrorsHandled = false;
    SetMemoText(QString());
    ResetUndo();
}

// Row i of the list shows entry i of the queue, so this must run again whenever the queue is
// replaced or merged.
void TMainForm::FillAnnotationList()
{
    const QSignalBlocker block(m_list);
    // Going to zero rows first deletes the old items, which the table owns, before the new rows
    // are made.
    m_list->setRowCount(0);
    m_list->setRowCount(m_queue->Length());
    for (int i = 0; i < m_queue->Length(); ++i) {
        const TFlashAnnotation& a = (*m_queue)[i];
        // Positions are kept from 0 and shown from 1: an annotation at Position 0 reads "1".
        m_list->setItem(i, 0, new QTableWidgetItem(QString::number(a.Position + 1)));
        m_list->setItem(i, 1, DescriptionItem(a.Description));
    }
}

// With unreadable annotations Save and Save As stay off even for an open movie, since saving would
// replace what could not be read. Printing changes nothing in the file and stays available.
void TMainForm::EnableFileCommands(bool on)
{
    for (DrovaneCommand name : {DrovaneCommand::FileSaveMenu, DrovaneCommand::FileSaveAsMenu})
        Action(name)->setEnabled(on && !m_annotationsUnreadable);
    Action(DrovaneCommand::FilePrintMenu)->setEnabled(on);
}

// Returns true when the caller may go on. FileSaved answers a different question: it is false when
// edits were dropped, and callers use it to bring the mark back if the next step fails. After No
// this returns true with FileSaved false; after Cancel both are false.
bool TMainForm::QuerySaveChanges(bool& FileSaved, bool CanCancel)
{
    FileSaved = !m_fileContentChanged;
    if (m_info.IsValid()) {
        DoFlashStop(false);
        SuspendFlashMonitorTimer();
        if (m_fileContentChanged) {
            // Without CanCancel the box offers only Yes and No, for callers that cannot be held
            // up.
            const auto answer = platform::dialogs().message(kSaveQuestion, kTitle, platform::MessageIcon::Question,
                CanCancel ? platform::MessageButtons::YesNoCancel : platform::MessageButtons::YesNo,
                platform::MessageResult::None, this);
            if (answer == platform::MessageResult::No) {
                UpdateCaption(false);
            } else if (answer == platform::MessageResult::Yes) {
                DoFileSave();
                // DoFileSave can fail or end in a cancelled Save As, so the changed flag is read
                // again instead of trusting the answer Yes.
                FileSaved = !m_fileContentChanged;
                // A caller that cannot be cancelled goes on even after a failed save, so the flag
                // is cleared to make the result true.
                if (!FileSaved && !CanCancel)
                    UpdateCaption(false);
            } else if (!CanCancel) {
                // The box was closed without an answer. Where cancelling is not possible this
                // counts as No.
                UpdateCaption(false);
            }
        }
        RestoreFlashMonitorTimerState();
    }
    return !m_fileContentChanged;
}

// Lets the user settle unsaved edits before the file dialog opens, so a Cancel there ends the
// command before anything is chosen.
void TMainForm::DoFileOpen()
{
    bool saved = true;
    if (!QuerySaveChanges(saved, true))
        return;
    platform::FileDialogRequest request;
    request.parent = this;
    request.caption = QStringLiteral("Choose a Macromedia Flash movie to open");
    request.filter = kMovieFilter;
    request.defaultSuffix = QStringLiteral("swf");
    request.initialDir = m_openDir;
    if (m_info.IsValid())
        request.fileName = Q(m_info.Path);
    SuspendFlashMonitorTimer();
    const auto chosen = platform::dialogs().openFile(request);
    RestoreFlashMonitorTimerState();
    if (chosen.accepted()) {
        // The dialog spells a name that is not UTF-8 with U+FFFD.
        if (!LoadFlashFile(platform::resolveReplacedName(chosen.file())))
            UpdateCaption(!saved);
    } else if (m_info.IsValid()) {
        // Answering No cleared the changed flag, yet the movie and its edits are still open.
        // Giving up the dialog puts the mark back.
        UpdateCaption(!saved);
    }
}

void TMainForm::OpenDroppedFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // Only the first of several dropped files is opened, as a window holds one movie.
    const QString first = platform::resolveReplacedName(paths.front());
    // Opened once the drop is over, like a posted message.
    QMetaObject::invokeMethod(
        this,
        [this, first] {
            // Runs from the event loop, when the drop's own list may be gone; the lambda therefore
            // holds its own copy of the name.
            bool saved = true;
            if (QuerySaveChanges(saved, true) && !LoadFlashFile(first))
                UpdateCaption(!saved);
        },
        Qt::QueuedConnection);
}

void TMainForm::MRUFileListMRUItemClick(const QString& path)
{
    if (path.isEmpty())
        return;
    // The entry is taken out before the load. A movie that opens returns at the front through
    // AddRecentFile, while one that cannot be opened stays off the menu.
    m_recentFiles.removeAll(path);
    RebuildRecentMenu();
    bool saved = true;
    if (QuerySaveChanges(saved, true) && !LoadFlashFile(path))
        UpdateCaption(!saved);
}

// Returns true when the file holds the current annotations, including when there was nothing to
// write. After a failure the changed flag stays set, so the edits can still be saved elsewhere.
bool TMainForm::DoFileSave()
{
    if (!m_info.IsValid() || m_annotationsUnreadable)
        return false;
    // A protected file is not written; the command turns into Save As. That returns nothing, so
    // its outcome is read from the changed flag.
    if (!IsWritableFile(m_info.Path)) {
        DoFileSaveAs();
        return !m_fileContentChanged;
    }
    if (!m_fileContentChanged)
        return true;
    // Asked before the busy state begins, because it may put a question to the user or give up the
    // save.
    if (!ReconcileWithFile())
        return false;
    EnterBusyState();
    m_progress->setValue(0);
    m_progress->show();
    SetStatusText(QStringLiteral("Saving..."));
    SuspendFlashMonitorTimer();
    // The memo's text and the manager's objects are newer than the annotation in the queue.
    // Copying, not moving, leaves the drawing on screen as it is.
    if (m_lastAnnotation) {
        StoreMemoText();
        m_manager.CopyObjectsTo(m_lastAnnotation->Objects);
    }
    vcl::TMemoryStream annotations;
    // The annotations are gathered in memory first, so the file goes without its lock only while
    // it is being written.
    m_queue->SaveToStream(annotations);
    UnlockFlashFileIfLocked();
    const TSaveFault fault = m_embed.WriteAnnotations(m_info.Path, annotations.Bytes());
    LockFlashFile();
    const bool ok = fault.ok();
    if (ok) {
        UpdateCaption(false);
        // Takes the stamp after the write. Otherwise the next save would take this one for a
        // change made by somebody else.
        NoteFileState();
    } else {
        ReportSaveFault(fault);
    }
    RestoreFlashMonitorTimerState();
    m_progress->hide();
    SetStatusText(QString());
    LeaveBusyState();
    return ok;
}

void TMainForm::ReportSaveFault(const TSaveFault& fault)
{
    switch (fault.kind) {
    case TSaveFault::Kind::None: return;
    // Unlike the Movie case below, this message does not promise that the file was left as it was.
    case TSaveFault::Kind::KeptCopy:
        Warn(this, QStringLiteral("The movie could not be saved completely: ")
                       + QString::fromLocal8Bit(fault.detail.c_str()) + QStringLiteral("."));
        return;
    case TSaveFault::Kind::Movie:
        Warn(this, QStringLiteral("The movie could not be saved because ") + QString::fromStdString(fault.detail)
                       + QStringLiteral(".\n\nThe file was left as it was."));
        return;
    case TSaveFault::Kind::Place:
        Warn(this, QStringLiteral("The movie could not be saved to the specified location, because that\n"
                                  "location either doesn't exist anymore or it's not accessible for writing.\n\n"
                                  "Please make sure the destination file exists and it's not in use by another\n"
                                  "application, or try saving it to another destination (use 'File Save As')."));
        return;
    }
}

// A cheap fingerprint of a file's state, compared by ReconcileWithFile to notice a change without
// reading the file.
TMainForm::TFileStamp TMainForm::StampOf(const std::filesystem::path& path)
{
    struct stat st {};
    // A file that cannot be examined gives the empty stamp instead of an error.
    if (::stat(path.c_str(), &st) != 0)
        return {};
    // Device and inode reveal a file that was replaced by a rename, even at equal size. The
    // nanoseconds separate two writes within the same second.
    return {std::int64_t(st.st_dev), std::int64_t(st.st_ino), st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Records what the file holds now: its path, its stamp and the serialised annotations.
// ReconcileWithFile uses the stamp to detect a foreign change and the bytes as the common base of
// a merge, so this belongs after each load and each successful save.
void TMainForm::NoteFileState()
{
    m_stampPath = m_info.Path;
    m_fileStamp = StampOf(m_info.Path);
    // Emptied before the early return, so a movie with unreadable annotations does not keep the
    // base of the one before.
    m_fileAnnotations.clear();
    if (m_annotationsUnreadable)
        return;
    // The queue holds every object now but the shown annotation's, which
    // the manager holds (a save has just copied them into it).
    TMemoryStream stream;
    if (m_lastAnnotation)
        m_manager.CopyObjectsTo(m_lastAnnotation->Objects);
    m_queue->SaveToStream(stream);
    m_fileAnnotations = stream.TakeBytes();
}

// Returns true if the save may go on, either because nothing changed on disk, because the user
// chose to overwrite, or because both sides are merged in m_queue. On false DoFileSave stops
// before it writes.
bool TMainForm::ReconcileWithFile()
{
    // Another file (Save As), or the file as this window left it.
    if (m_stampPath != m_info.Path || StampOf(m_info.Path) == m_fileStamp)
        return true;
    const auto answer = platform::dialogs().message(
        QStringLiteral("The movie file has been changed on disk since it was opened here (perhaps by another\n"
                       "Drovane window), and saving now would replace the annotations saved there.\n\n"
                       "Yes: merge them with the ones here, then save (nothing of either is lost).\n"
                       "No: save only the ones here, replacing those saved there.\n"
                       "Cancel: do not save."),
        kTitle, platform::MessageIcon::Warning, platform::MessageButtons::YesNoCancel, platform::MessageResult::Yes,
        this);
    if (answer == platform::MessageResult::No)
        return true;
    // Cancel and a box closed without an answer both stop the save.
    if (answer != platform::MessageResult::Yes)
        return false;
    bool ok = false;
    SuspendFlashMonitorTimer();
    // The window's own lock is released for the reading and taken again whatever the result is.
    UnlockFlashFileIfLocked();
    std::unique_ptr<TFlashAnnotationQueue> theirs = ReadAnnotations(m_info.Path, ok);
    LockFlashFile();
    RestoreFlashMonitorTimerState();
    if (!ok || !theirs) {
        Warn(this, QStringLiteral("The annotations saved in the file could not be read, so they cannot be merged.\n"
                                  "The file was left as it is."));
        return false;
    }
    // The state both sides started from, loaded from the bytes that NoteFileState kept. Without
    // such bytes it stays an empty queue.
    TFlashAnnotationQueue base;
    base.GraphicManager = &m_manager;
    try {
        if (!m_fileAnnotations.empty()) {
            TMemoryStream stream(m_fileAnnotations);
            base.LoadFromStream(stream);
        }
        // The shown annotation's objects go back into it for the merge; the
        // frame's annotation is shown again afterwards.
        if (m_lastAnnotation) {
            // The objects are moved out of the manager here, not copied, and the pointer is
            // dropped, because the merge may rebuild the queue's entries under it.
            StoreMemoText();
            m_manager.CancelCurrentOperation(true);
            m_manager.MoveObjectsTo(m_lastAnnotation->Objects, false);
            m_lastAnnotation = nullptr;
        }
        MergeAnnotations(*m_queue, base, *theirs, &m_manager);
    } catch (...) {
        Warn(this, QStringLiteral("The annotations could not be merged. The file was left as it is."));
        return false;
    }
    FillAnnotationList();
    m_manager.Clear(true);
    // Forgets the last frame so that the synchronisation below treats the current one as new and
    // shows its merged annotation.
    m_lastFramePos = -1;
    if (AnnotationViewEnabled())
        SyncAnnotationWithFrame(std::max(0, m_flash->FrameNum()), false);
    return true;
}

// Saving writes annotations into an existing movie, so the movie is first copied to the new name,
// then made writable, saved through DoFileSave under that name and finally loaded from there.
// Until the save succeeds, each failure leaves the window on the old file.
void TMainForm::DoFileSaveAs()
{
    if (!m_info.IsValid() || m_annotationsUnreadable)
        return;
    const std::filesystem::path oldPath = m_info.Path;
    platform::FileDialogRequest request;
    request.parent = this;
    request.caption = QStringLiteral("Save '") + FileNameOf(oldPath) + QStringLiteral("' As");
    request.filter = kMovieFilter;
    request.defaultSuffix = QStringLiteral("swf");
    request.initialDir = Q(oldPath.parent_path());
    request.fileName = Q(oldPath);
    request.confirmOverwrite = true;
    SuspendFlashMonitorTimer();
    const auto chosen = platform::dialogs().saveFile(request);
    RestoreFlashMonitorTimerState();
    if (!chosen.accepted())
        return;
    const std::filesystem::path newPath = AbsolutePath(chosen.file());
    // One file under two names (or the same name) is written in place;
    // names that differ only in letter case are two files here.
    std::error_code ec;
    // equivalent also recognises one file reached through a link. With the error code argument it
    // reports a failure, such as a new name that does not exist yet, as false and does not throw.
    const bool same = newPath == oldPath || std::filesystem::equivalent(newPath, oldPath, ec);
    // The dialog's "replace?" does not say that the file is protected:
    // its protection goes only after a question that says so.
    if (std::filesystem::exists(newPath, ec) && !IsWritableFile(newPath)
        && platform::dialogs().message(
               QStringLiteral("'") + FileNameOf(newPath)
                   + QStringLiteral("' is read-only.\n\n"
                                    "Saving to it removes its write protection and replaces it.\n\n"
                                    "Do you want to remove the protection and save?"),
               kTitle, platform::MessageIcon::Warning, platform::MessageButtons::YesNo, platform::MessageResult::No,
               this)
               != platform::MessageResult::Yes)
        return;
    QString error;
    if (!same) {
        if (!CopyWhole(oldPath, newPath))
            error = QStringLiteral("Could not copy '") + platform::displayFileName(Q(oldPath))
                    + QStringLiteral("'\nto '") + platform::displayFileName(Q(newPath)) + QStringLiteral("'.");
    }
    if (error.isEmpty()) {
        // DoFileSave answers a file it cannot write with another Save As, so the target has to be
        // writable before it is called.
        std::filesystem::permissions(
            newPath, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
        if (ec)
            error = QStringLiteral("Could not remove the read-only attribute\nfor '")
                    + platform::displayFileName(Q(newPath)) + QStringLiteral("' file.");
    }
    if (error.isEmpty()) {
        // The lock belongs to the old file and is released before m_info names the new one;
        // DoFileSave locks that after writing.
        UnlockFlashFileIfLocked();
        m_info.Path = newPath;
        const bool wasChanged = m_fileContentChanged;
        // DoFileSave returns at once when nothing is changed, which would leave the copy without
        // being written. Setting the flag forces the write; the earlier value is kept for the way
        // back.
        if (!wasChanged)
            m_fileContentChanged = true;
        // For a really new path ReconcileWithFile passes without a question, because the recorded
        // stamp still belongs to the old path.
        const bool saved = DoFileSave();
        if (!saved) {
            // The save said why; the window stays on the old file and its lock.
            UnlockFlashFileIfLocked();
            m_info.Path = oldPath;
            LockFlashFile();
            m_fileContentChanged = wasChanged;
            UpdateCaption(wasChanged);
            // Only a separate copy is removed. If both names mean one file, this would delete the
            // movie itself.
            if (!same)
                std::filesystem::remove(newPath, ec);
            return;
        }
        // Read before the reload, which stops the movie and resets the player.
        const int frame = m_flash->FrameNum();
        m_fileContentChanged = false;
        // The reload gives the new file its own lock, stamp and entry in the recent files. The
        // frame is restored only if it lies in the movie: with 10 frames, 0 to 9 are accepted.
        if (LoadFlashFile(Q(newPath)) && frame >= 0 && frame < m_flash->TotalFrames())
            SeekFlashFrame(frame, false);
        return;
    }
    if (!same)
        std::filesystem::remove(newPath, ec);
    Warn(this, QStringLiteral("The file could not be successfuly saved.\nSome error(s) have occured:\n\n") + error);
}

void TMainForm::DoFilePrint()
{
    if (!m_info.IsValid())
        return;
    // The flag holds the frame while the print dialog is open and is
    // cleared on every way out.
    Drovane::DoFilePrint(this, FramePrintJob(), m_filePrinting);
    m_filePrinting = false;
}

// Packs the current frame for the print code, both as a grabbed picture and as a function that
// draws it at a requested size.
TFramePrintJob TMainForm::FramePrintJob()
{
    TFramePrintJob job;
    job.MoviePath = platform::displayFileName(Q(m_info.Path));
    job.Width = m_info.Width;
    job.Height = m_info.Height;
    job.FrameNum = std::max(0, m_flash->FrameNum());
    job.Frame = m_flash->grabFrame();
    // Captures the window, so the job must not outlive it. The image starts white because a new
    // QImage has undefined pixels and the movie need not cover them all.
    job.RenderFrame = [this](const QSize& size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        m_flash->paintPicture(painter, QRectF(image.rect()));
        return image;
    };
    // The manager joins the job only in annotation view, so in normal view the movie is printed
    // alone. The selection is dropped before the manager is handed over.
    if (m_manager.GetEnabled()) {
        m_manager.SelectObject(nullptr, false);
        job.GraphicManager = &m_manager;
    }
    return job;
}

bool TMainForm::RunAnnotationInfoDialog(TFlashAnnotation& annotation)
{
    return ShowFlashAnnotationInfo(this, annotation);
}

void TMainForm::RunAboutDialog()
{
    ShowAbout(this);
}

void TMainForm::RunOptionsDialog()
{
    ShowOptions(this);
}

// ============================================================== recent files

void TMainForm::LoadRecentFiles()
{
    m_recentFiles.clear();
    platform::SettingsStore store(kSettingsKey);
    // The stored names are numbered from 1. Missing or empty entries are skipped, so gaps in the
    // settings close up in the menu.
    for (int i = 1; i <= MRU_MAX_ENTRIES; ++i) {
        const QString key = kRecentFile.nameAt(i);
        // A name is stored either as text or, if it is not UTF-8, as raw bytes; the text is tried
        // first. This mirrors what SaveRecentFiles writes.
        if (auto v = store.readString(key); v && !v->isEmpty())
            m_recentFiles << *v;
        else if (auto b = store.readBinary(key); b && !b->isEmpty())
            m_recentFiles << platform::decodeFileName(*b);
    }
    RebuildRecentMenu();
}

void TMainForm::SaveRecentFiles() const
{
    platform::SettingsStore store(kSettingsKey);
    // Goes through all slots, not just the used ones. With three files the entries 1 to 3 are
    // written and the rest deleted, so names from a longer list do not return at the next start.
    for (int i = 1; i <= MRU_MAX_ENTRIES; ++i) {
        const QString name = kRecentFile.nameAt(i);
        // The settings count from 1 and the list from 0, hence i - 1. The size is tested first, so
        // the list is not read past its end.
        if (i <= m_recentFiles.size() && !platform::hasForeignBytes(m_recentFiles[i - 1])) {
            store.writeString(name, m_recentFiles[i - 1]);
        } else if (i <= m_recentFiles.size()) {
            // Names that are not UTF-8 are kept as their bytes.
            const std::string bytes = platform::encodeFileName(m_recentFiles[i - 1]).toStdString();
            store.writeBinary(name, QByteArray(bytes.data(), qsizetype(bytes.size())));
        } else
            store.deleteValue(name);
    }
}

void TMainForm::AddRecentFile(const QString& path)
{
    // Removing before prepending moves a known file to the front and keeps the list free of
    // duplicates.
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    // Drops the oldest entries, which stand at the end.
    while (m_recentFiles.size() > MRU_MAX_ENTRIES)
        m_recentFiles.removeLast();
    RebuildRecentMenu();
}

// Has to follow every change of m_recentFiles, because the menu is built from scratch and not
// updated.
void TMainForm::RebuildRecentMenu()
{
    m_mruMenu->clear();
    int n = 1;
    for (const QString& path : m_recentFiles) {
        // Gives entries such as "&1 film.swf", with the number as mnemonic. The name is put in by
        // the last arg call, so a "%1" inside a file name is not replaced.
        QAction* a = m_mruMenu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(platform::displayFileName(path)));
        // The real path is captured by copy, as the text shown may spell the name differently and
        // the list can change before the click.
        connect(a, &QAction::triggered, this, [this, path] {
            // Opening rebuilds this menu and thereby deletes the action whose signal is being
            // handled. The queued call, with its own copy of the path, runs after the signal is
            // finished.
            if (m_manager.GetStatus() == GMS_IDLE)
                QMetaObject::invokeMethod(
                    this, [this, path] { MRUFileListMRUItemClick(path); }, Qt::QueuedConnection);
        });
    }
    m_mruMenu->setEnabled(!m_recentFiles.isEmpty());
}

// ============================================================== player

QString TMainForm::RecoveryFolder()
{
    return platform::SettingsStore::folder() + QStringLiteral("/Drovane recovery");
}

// Keeps unsaved annotations in a file of their own and leaves the movie untouched. Returns true
// when there was nothing to keep as well, so false means that the edits could not be stored. The
// file holds the marker, a four-byte length, the movie's path in bytes and then the annotation
// stream up to the end.
bool TMainForm::SaveRecoveryFile()
{
    if (!m_info.IsValid() || !m_fileContentChanged || m_annotationsUnreadable)
        return true;
    StoreMemoText();
    // The shown annotation's objects are still with the manager and would be missing from the
    // stream without this copy.
    if (m_lastAnnotation)
        m_manager.CopyObjectsTo(m_lastAnnotation->Objects);
    TMemoryStream stream;
    m_queue->SaveToStream(stream);
    const std::string path = platform::encodeFileName(Q(m_info.Path)).toStdString();
    // The hash turns the path into a valid file name of fixed length. The same path gives the same
    // name, so a movie has one recovery file and a later one replaces it.
    const QByteArray key = QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha1).toHex();
    std::error_code ec;
    // The error is not examined here: if the folder could not be made, opening the file below
    // fails and the result is false.
    std::filesystem::create_directories(platform::fsPath(RecoveryFolder()), ec);
    platform::AtomicFile out(platform::fsPath(RecoveryFolder()) / (key.toStdString() + ".dra"));
    const auto length = static_cast<std::uint32_t>(path.size());
    // The chain stops at the first failure, so commit is reached only when every part was written.
    // The marker goes out without its closing zero, hence the - 1.
    return out.open() && out.write(kRecoveryMagic, sizeof kRecoveryMagic - 1) && out.write(&length, sizeof length)
           && out.write(path.data(), path.size()) && out.write(stream.Bytes().data(), stream.Bytes().size())
           && out.commit();
}

// Goes through the kept files in order of name and asks about each. Yes opens the movie and puts
// the kept annotations in place of those in the file, No deletes them, and Cancel ends the round
// with this and the remaining files kept.
void TMainForm::OfferRecoveredAnnotations()
{
    const QDir folder(RecoveryFolder());
    for (const QFileInfo& entry : folder.entryInfoList({QStringLiteral("*.dra")}, QDir::Files, QDir::Name)) {
        QFile file(entry.filePath());
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        file.close();
        // The marker is 19 bytes long, so the length stands at byte 19 and the path at 23. With a
        // path of 14 bytes the annotations begin at byte 37.
        const qsizetype magic = qsizetype(sizeof kRecoveryMagic - 1);
        std::uint32_t length = 0;
        if (bytes.size() < magic + 4 || !bytes.startsWith(kRecoveryMagic)) {
            QFile::remove(entry.filePath());
            continue;
        }
        // Copied byte by byte because position 19 is not aligned for a 32-bit read.
        std::memcpy(&length, bytes.constData() + magic, 4);
        // The length comes from the file and may claim more than is there. The size test above
        // ensures that the subtraction cannot go negative, and comparing in 64 bits avoids a wrap.
        if (length > std::uint64_t(bytes.size() - magic - 4)) {
            QFile::remove(entry.filePath());
            continue;
        }
        const QString movie = platform::decodeFileName(bytes.mid(magic + 4, qsizetype(length)));
        const QByteArray annotations = bytes.mid(magic + 4 + qsizetype(length));
        const auto answer = platform::dialogs().message(
            QStringLiteral("Drovane was closed (at logout or by a signal) while annotations of\n'")
                + platform::displayFileName(movie)
                + QStringLiteral("' were not saved.\n\nWould you like to open the movie with them now?\n"
                                 "No discards them; Cancel keeps them for the next start."),
            kTitle, platform::MessageIcon::Question, platform::MessageButtons::YesNoCancel,
            platform::MessageResult::Yes, this);
        if (answer == platform::MessageResult::Cancel)
            return;
        if (answer == platform::MessageResult::Yes) {
            bool saved = true;
            if (!QuerySaveChanges(saved, true))
                return;
            if (!LoadFlashFile(movie) || m_annotationsUnreadable)
                return; // said why; the file stays for the next start
            // Loaded into a queue of its own, so a stream that breaks off leaves the annotations
            // read from the movie in place.
            auto queue = std::make_unique<TFlashAnnotationQueue>();
            queue->GraphicManager = &m_manager;
            try {
                // The stream is built on the bytes of annotations, which live until the end of
                // this round of the loop.
                TMemoryStream stream(std::span<const std::uint8_t>(
                    reinterpret_cast<const std::uint8_t*>(annotations.constData()), std::size_t(annotations.size())));
                // An empty stream is valid and leaves the queue empty.
                if (stream.Size())
                    queue->LoadFromStream(stream);
            } catch (...) {
                Warn(this, QStringLiteral("The kept annotations could not be read."));
                QFile::remove(entry.filePath());
                return;
            }
            // Loading the movie may already have shown an annotation. Its objects go back to the
            // old queue and the pointer is cleared before that queue is destroyed.
            if (m_lastAnnotation) {
                m_manager.CancelCurrentOperation(true);
                m_manager.MoveObjectsTo(m_lastAnnotation->Objects, false);
                m_lastAnnotation = nullptr;
            }
            m_manager.Clear(true);
            m_queue = std::move(queue);
            FillAnnotationList();
            m_lastFramePos = -1;
            if (AnnotationViewEnabled())
                SyncAnnotationWithFrame(std::max(0, m_flash->FrameNum()), false);
            // The recovered annotations are not in the movie file yet, so the movie counts as
            // changed and closing it will ask.
            UpdateCaption(true);
        }
        // Reached after No or after a complete recovery. From here on the annotations exist only
        // in the window until they are saved.
        QFile::remove(entry.filePath());
        if (answer == platform::MessageResult::Yes)
            return; // one movie a window
    }
}

} // namespace Vorlane::Mantaro::Drovane
