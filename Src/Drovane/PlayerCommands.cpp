// The annotator's player commands: the movie's frames, play and stop, zoom
// and the frame the annotations follow.
#include "Src/Drovane/Main.h"
#include "Src/Drovane/WindowHelpers.h"

namespace Vorlane::Mantaro::Drovane {

using namespace vcl;

// Replaces the player with a new one instead of reusing it, then builds everything that points at
// it again: the paint source of the glass, the transport and the track bar's range. With no valid
// movie a stopped, empty player is still created.
void TMainForm::ResetFlashControl()
{
    const bool movie = m_info.IsValid();
    // The glass must let go of its paint source first, because that source was built on the player
    // deleted below. The transport holds the same player and goes before it too.
    m_glass->SetTargetControl(nullptr);
    delete m_transport;
    m_transport = nullptr;
    delete m_flash;
    m_flash = new TShockwaveFlash(m_flashPanel);
    m_flash->setObjectName(QStringLiteral("Flash"));
    if (m_scriptBudgetMs > 0)
        m_flash->setScriptBudgetMs(m_scriptBudgetMs);
    m_flash->hide();
    m_flash->lower();
    m_flash->setFocusPolicy(Qt::NoFocus);
    m_flash->setMenu(false);
    m_flash->setQuality(1);
    m_flash->setQuality2(QStringLiteral("High"));
    m_flash->setScale(QStringLiteral("ShowAll"));
    m_flash->setScaleMode(0);
    m_flash->setWMode(QStringLiteral("Window"));
    m_flash->setBackgroundColor(0);
    m_flash->setBackgroundColor(-1);
    m_glass->SetTargetControl(new TFlashPaintSource(m_flash, m_flash));
    connect(m_flash, &TShockwaveFlash::filesDropped, this, &TMainForm::OpenDroppedFiles);
    QColor colour = palette().color(QPalette::Window);
    if (movie) {
        SetPlayerMovie(*m_flash, m_info.Path);
        // The header colour keeps red in the lowest byte, while QColor::rgb() keeps blue there. So
        // 0x00FF8040 becomes red 0x40, green 0x80, blue 0xFF, and is handed to the player further
        // down as 0x4080FF.
        const std::uint32_t c = m_info.BackgroundColor;
        colour = QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    } else {
        m_flash->setMovie(QStringLiteral(":"));
        m_flash->Stop();
    }
    m_flash->setLoop(false);
    m_flash->setBackgroundColor(0);
    m_flash->setBackgroundColor(static_cast<int>(colour.rgb() & 0xFFFFFF));
    QPalette pal = m_leftTopPanel->palette();
    pal.setColor(QPalette::Window, colour);
    m_leftTopPanel->setPalette(pal);
    m_flash->show();
    m_glass->raise();
    m_transport = new vcl::TPlayerTransport(m_flash, m_trackBar, m_frameEdit, this);
    {
        // Lowering the maximum can move the slider's value and emit valueChanged, which must not
        // pass for a user's seek. Positions count from 0, so 100 frames give a maximum of 99, and
        // a total of 0 or less gives 0.
        const QSignalBlocker block(m_trackBar);
        m_trackBar->setMaximum(movie ? std::max(0, m_flash->TotalFrames() - 1) : 0);
    }
    UpdateFlashLayout();
}

void TMainForm::UpdateFlashLayout()
{
    const QRect area = m_leftTopPanel->rect();
    QRect r = area;
    // The casts keep the fraction of the ratio: 550 by 400 gives 1.375, where whole numbers would
    // give 1. Without a movie the panel fills the whole area.
    if (m_info.IsValid())
        r = FitRect(area, double(m_info.Width) / double(m_info.Height));
    m_flashPanel->setGeometry(r);
    // Read after the panel has its new geometry, since it follows the panel's size. Player and
    // glass get the same rectangle, so what is drawn on the glass lies over the picture.
    const QRect inner = m_flashPanel->contentsRect();
    if (m_flash)
        m_flash->setGeometry(inner);
    m_glass->setGeometry(inner);
}

// Answers true when a valid movie has no current frame or no frames at all. Callers must then
// return at once, because the first such answer also closes the movie. The result is worked out
// before the close, so it stays true afterwards.
bool TMainForm::CheckFlashRuntimeErrors()
{
    if (!m_info.IsValid() || !m_flash)
        return false;
    const bool broken = m_flash->FrameNum() == -1 || m_flash->TotalFrames() <= 0;
    if (broken && !m_runtimeErrorsHandled) {
        // Set before the message is shown, so a call that arrives while it is open answers true
        // without a second message or a second close.
        m_runtimeErrorsHandled = true;
        m_timer.stop();
        Warn(this, QStringLiteral("Although the currently loaded movie is technically\n"
                                  "recognized as a valid Macromedia Flash file, it has\n"
                                  "just produced runtime error(s), possibly caused by\n"
                                  "some 'ActionScript'-s (i.e. syntax errors or external\n"
                                  "object references that could not be loaded or found).\n\n"
                                  "            The current movie will be closed.\n"
                                  "   Please save the changes you may have made."));
        CloseBrokenFlashFile(false);
    }
    return broken;
}

void TMainForm::CloseBrokenFlashFile(bool CanCancel)
{
    bool saved = true;
    // The movie no longer plays: its frames cannot be followed while saving.
    m_lastFramePos = -1;
    QuerySaveChanges(saved, CanCancel);
    // The question about saving has been put by now, so the change flag is cleared before the
    // empty path is loaded, which stands for closing.
    m_fileContentChanged = false;
    LoadFlashFile(QString());
}

// Reads the state from the two buttons, not from the player. DoFlashPlay and DoFlashStop set them
// as an opposite pair; when both are enabled or both disabled the answer is false.
bool TMainForm::IsFlashPlaying() const
{
    return !Action(DrovaneCommand::FlashPlayButton)->isEnabled()
           && Action(DrovaneCommand::FlashStopButton)->isEnabled();
}

bool TMainForm::AnnotationViewEnabled() const
{
    return Action(DrovaneCommand::AnnotationSwitchViewButton)->isChecked();
}

// Printing holds the frame in either view. Otherwise it takes the annotation view with an enabled
// manager, and then either a manager that is busy or a text editor with the focus in this window.
bool TMainForm::MustHoldFrame() const
{
    if (m_filePrinting)
        return true;
    if (!AnnotationViewEnabled() || !m_manager.GetEnabled())
        return false;
    if (m_manager.GetStatus() != GMS_IDLE)
        return true;
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == this
           && (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus));
}

// Polls the player and compares it with m_wasPlaying, so a movie that starts or stops by itself
// still goes through DoFlashPlay or DoFlashStop and the buttons follow. With no change it just
// syncs the current frame.
void TMainForm::FlashMonitorTimerTick()
{
    if (!m_info.IsValid() || CheckFlashRuntimeErrors())
        return;
    if (MustHoldFrame()) {
        // A negative position means no frame is known to go back to, so the player is left as it
        // is. Otherwise it is put back on the last followed frame and stopped on this tick.
        if (m_lastFramePos >= 0) {
            m_flash->setFrameNum(m_lastFramePos);
            DoFlashStop(false);
        }
        return;
    }
    const bool playing = m_flash->Playing();
    if (playing == m_wasPlaying)
        SyncGUIWithCurrentFrame(false);
    else if (playing)
        DoFlashPlay();
    else
        DoFlashStop(false);
    m_wasPlaying = playing;
}

// Frames count from 0: a movie of 100 accepts 0 to 99, and one without frames accepts none. The
// position is read back at the end, so false also means the player did not land on the frame.
bool TMainForm::SeekFlashFrame(int FramePos, bool FromList)
{
    if (FramePos < 0 || FramePos >= m_flash->TotalFrames())
        return false;
    m_flash->setFrameNum(FramePos);
    DoFlashStop(FromList);
    return m_flash->FrameNum() == FramePos;
}

void TMainForm::DoFlashRewind()
{
    if (CheckFlashRuntimeErrors())
        return;
    m_flash->Rewind();
    DoFlashStop(false);
}

void TMainForm::DoFlashPrevFrame()
{
    StepFlashFrame(-1);
}

void TMainForm::DoFlashNextFrame()
{
    StepFlashFrame(1);
}

void TMainForm::StepFlashFrame(int step)
{
    if (CheckFlashRuntimeErrors())
        return;
    // A frame the player cannot show yet (not loaded) is passed over.
    for (int f = m_flash->FrameNum() + step; f >= 0 && f < m_flash->TotalFrames(); f += step) {
        m_flash->setFrameNum(f);
        // The loop counts on from the frame asked for, not from where the player is. From frame 4,
        // if 5 is refused, 6 is tried next, and the loop ends at either end of the movie.
        if (m_flash->FrameNum() == f)
            break;
    }
    if (IsFlashPlaying())
        m_flash->Play();
    else
        SyncGUIWithCurrentFrame(false);
}

void TMainForm::DoFlashLastFrame()
{
    if (CheckFlashRuntimeErrors())
        return;
    // For a valid movie the check above has ruled out a total of 0 or less, so the index is at
    // least 0.
    m_flash->setFrameNum(m_flash->TotalFrames() - 1);
    DoFlashStop(false);
}

void TMainForm::DoFlashPlay()
{
    if (CheckFlashRuntimeErrors())
        return;
    // The list takes the focus from the memo, so the poll does not hold the frame.
    if (AnnotationViewEnabled())
        SelectAnnotationItem(-1);
    Action(DrovaneCommand::FlashPlayButton)->setEnabled(false);
    Action(DrovaneCommand::FlashStopButton)->setEnabled(true);
    m_flash->Play();
    // Recorded here so that the next timer tick sees no change and does not start the movie a
    // second time.
    m_wasPlaying = true;
    SyncGUIWithCurrentFrame(false);
}

void TMainForm::DoFlashStop(bool FromList)
{
    if (!m_info.IsValid() || CheckFlashRuntimeErrors())
        return;
    Action(DrovaneCommand::FlashPlayButton)->setEnabled(true);
    Action(DrovaneCommand::FlashStopButton)->setEnabled(false);
    if (AnnotationViewEnabled())
        UpdateAnnotationCommands();
    // Stopped before the sync, so the frame taken over is the one the player rests on.
    m_flash->Stop();
    m_wasPlaying = false;
    SyncGUIWithCurrentFrame(FromList);
}

// Goes through the actions, so a disabled one does nothing, as with its button.
void TMainForm::DoFlashPlayStop()
{
    if (IsFlashPlaying())
        Action(DrovaneCommand::FlashStopButton)->trigger();
    else
        Action(DrovaneCommand::FlashPlayButton)->trigger();
}

void TMainForm::DoFlashZoomIn()
{
    if (AnnotationViewEnabled() || m_zoomDepth >= FLASH_MAX_ZOOM_DEPTH)
        return;
    ++m_zoomDepth;
    // The steps in and out undo each other: 80% followed by 125% is 0.80 x 1.25 = 1.
    m_flash->Zoom(80);
    EnableZoomButtons();
}

void TMainForm::DoFlashZoomOut()
{
    if (AnnotationViewEnabled() || m_zoomDepth <= 0)
        return;
    --m_zoomDepth;
    // The last step out resets the view instead of scaling it, so no rounding from earlier steps
    // remains.
    if (m_zoomDepth == 0)
        DoFlashZoomAll();
    else
        m_flash->Zoom(125);
    EnableZoomButtons();
}

void TMainForm::DoFlashZoomAll()
{
    m_zoomDepth = 0;
    if (m_flash)
        m_flash->Zoom(0);
    EnableZoomButtons();
}

// Zoom works in normal view only: in annotation view the drawing would no
// longer lie over the frame it was drawn on.
void TMainForm::EnableZoomButtons()
{
    const bool on = m_info.IsValid() && !m_runtimeErrorsHandled && !AnnotationViewEnabled();
    Action(DrovaneCommand::FlashZoomInButton)->setEnabled(on && m_zoomDepth < FLASH_MAX_ZOOM_DEPTH);
    Action(DrovaneCommand::FlashZoomOutButton)->setEnabled(on && m_zoomDepth > 0);
    Action(DrovaneCommand::FlashZoomAllButton)->setEnabled(on);
}

void TMainForm::EnableFlashControlToolBar(bool on)
{
    for (QAction* a : m_flashControlToolBar->actions())
        a->setEnabled(on);
    // Must come after the loop, which sets all actions alike: at depth 0 zooming out has to be
    // disabled again.
    EnableZoomButtons();
}

} // namespace Vorlane::Mantaro::Drovane
