// The annotator's annotation commands: new, delete, next and previous, the
// list and the memo, the drawing tools and undo.
#include "Src/Drovane/Main.h"
#include "Src/Drovane/WindowHelpers.h"

namespace Vorlane::Mantaro::Drovane {

using namespace vcl;

// Edits a copy of the object's properties and applies it through SetProperties at the end, so
// markers and pictures, which return early, stay untouched.
void TMainForm::StyleNewObject(TGraphicObject& object) const
{
    // The library's 1-pixel black vanishes on dark movies: a pen that
    // stands out from the movie's background, wide enough to see.
    const std::uint32_t c = m_info.BackgroundColor;
    // The low byte is red, the high one blue, and the weights add up to 1000, so luma runs from 0
    // to 255. White gives 255 and red ink; pure red, 0x0000FF, gives 76 and yellow ink.
    const int luma = (299 * int(c & 0xFF) + 587 * int((c >> 8) & 0xFF) + 114 * int((c >> 16) & 0xFF)) / 1000;
    const TColor ink = luma < 128 ? 0x00FFFF : clRed; // yellow on dark, red on light
    TProperties p(object.FProp);
    switch (object.GetType()) {
    case GOT_MARKER:
    case GOT_PICTURE: return; // the marker's band and a picture keep their own look
    case GOT_TEXT:
        if (p.Font)
            p.Font->Color = ink;
        break;
    default:
        p.PenColor = ink;
        p.PenWidth = std::max(p.PenWidth, 3);
        break;
    }
    object.SetProperties(p);
}

// Sets two separate states: the tool buttons follow `tools`, the object manager follows `on`. With
// buttons enabled and the manager off, GlassMouseDown makes the annotation. Each call resets the
// tool to selection, so a caller that wants another must set it afterwards.
void TMainForm::EnableDrawToolBar(bool on)
{
    // In annotation view the tools stay usable on a frame without an
    // annotation: the first object drawn there creates it.
    const bool tools = on || (AnnotationViewEnabled() && m_info.IsValid() && !m_annotationsUnreadable);
    for (QAction* a : m_drawGroup->actions())
        a->setEnabled(tools);
    Action(DrovaneCommand::DrawSelectButton)->setChecked(true);
    m_manager.SetEnabled(on);
    m_manager.SetTool(GMT_FIRST);
    UpdateUndoCommands();
}

void TMainForm::SetAnnotationView(bool on)
{
    QAction* view = Action(DrovaneCommand::AnnotationSwitchViewButton);
    // setChecked does not emit triggered, so the command is run by hand, and not at all when the
    // view is already as asked.
    if (view->isEnabled() && view->isChecked() != on) {
        view->setChecked(on);
        DoAnnotationSwitchView();
    }
}

void TMainForm::DoAnnotationSwitchView()
{
    if (m_info.IsValid() && (m_runtimeErrorsHandled || !m_flash || m_flash->TotalFrames() <= 0))
        return;
    m_manager.CancelCurrentOperation(true);
    if (m_annotationsUnreadable) {
        Action(DrovaneCommand::AnnotationSwitchViewButton)->setChecked(false);
        SetStatusText(QStringLiteral("The annotations of this movie could not be read."));
    }
    if (AnnotationViewEnabled()) {
        DoFlashZoomAll();
        m_list->setEnabled(true);
        m_glass->setEnabled(true);
        m_glass->show();
        m_glass->raise();
        if (m_info.IsValid())
            SyncAnnotationWithFrame(m_trackBar->value(), false);
    } else {
        // Leaving the view does not hand the objects back: m_lastAnnotation stays set, and the
        // next SyncAnnotationWithFrame stores the memo and returns the objects to it.
        m_list->setEnabled(false);
        m_memo->setEnabled(false);
        EnableDrawToolBar(false);
        m_glass->setEnabled(false);
        m_glass->hide();
        ClearListSelection();
        DoFlashZoomAll();
    }
    UpdateAnnotationCommands();
}

// Brings the track bar, frame display, step buttons and annotation up to the player's frame, and
// does nothing while that frame equals m_lastFramePos. `FromList` says that the selected row, not
// the frame, picks the annotation.
void TMainForm::SyncGUIWithCurrentFrame(bool FromList)
{
    if (!m_info.IsValid() || CheckFlashRuntimeErrors())
        return;
    const int f = m_flash->FrameNum();
    if (f < 0 || f == m_lastFramePos)
        return;
    m_lastFramePos = f;
    m_transport->setBarQuietly(f);
    m_transport->showFrame(f);
    m_frameEdit->repaint();
    Action(DrovaneCommand::FlashPrevFrameButton)->setEnabled(f != m_trackBar->minimum());
    Action(DrovaneCommand::FlashNextFrameButton)->setEnabled(f != m_trackBar->maximum());
    if (AnnotationViewEnabled())
        SyncAnnotationWithFrame(f, FromList);
}

void TMainForm::SetMemoText(const QString& text)
{
    m_settingMemo = true;
    m_memo->setPlainText(text);
    // Read back from the widget, which normalises line breaks: a CR LF pair comes back as a single
    // line feed. Compared with the raw text, an untouched memo would look edited in StoreMemoText.
    m_memoShown = m_memo->toPlainText();
    m_settingMemo = false;
}

void TMainForm::StoreMemoText()
{
    // A text the user did not edit keeps its stored bytes, whatever their
    // encoding and line breaks.
    const QString text = m_memo->toPlainText();
    if (m_lastAnnotation && text != m_memoShown) {
        m_lastAnnotation->Text = StoredTextOf(text, m_lastAnnotation->Text);
        m_memoShown = text;
    }
}

void TMainForm::ClearListSelection()
{
    const QSignalBlocker block(m_list);
    m_list->clearSelection();
    m_list->setCurrentItem(nullptr);
}

// Swaps the shown annotation. The old one first gets its memo text and its objects back, while
// m_lastAnnotation still points to it; then the new one is found, by selected row or by frame, and
// its objects move into the manager. A shown annotation's drawing is therefore in the manager, not
// in its own Objects. Without a match the memo is emptied and m_lastAnnotation becomes null.
void TMainForm::SyncAnnotationWithFrame(int FramePos, bool FromList)
{
    if (FramePos < 0)
        return;
    const bool wasShown = m_lastAnnotation != nullptr;
    if (m_lastAnnotation) {
        StoreMemoText();
        m_manager.CancelCurrentOperation(true);
        m_manager.MoveObjectsTo(m_lastAnnotation->Objects, false);
    }
    int index = -1;
    if (FromList) {
        const auto rows = m_list->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            index = rows.front().row();
    } else {
        index = m_queue->FindIndex(FramePos);
    }
    if (index < 0) {
        ClearListSelection();
        UpdateAnnotationCommands();
        if (wasShown)
            m_manager.Clear(true);
        EnableDrawToolBar(false);
        m_memo->setEnabled(false);
        SetMemoText(QString());
        m_lastAnnotation = nullptr;
        ResetUndo();
        return;
    }
    m_lastAnnotation = &(*m_queue)[index];
    if (!FromList) {
        // Tells AnnotationListViewSelectItem that the frame chose the row, so it updates the list
        // and tools but does not seek the player. The handler clears the flag itself; the reset
        // below covers a selection that never reached it.
        m_calledBySync = true;
        SelectAnnotationItem(index);
        m_calledBySync = false;
    }
    SetMemoText(MemoTextOf(m_lastAnnotation->Text));
    m_manager.MoveObjectsFrom(m_lastAnnotation->Objects, true);
    // Takes its base snapshot from the manager, so the new objects must already be there. Undo
    // history never crosses from one annotation to another.
    ResetUndo();
}

// ============================================================== annotations

void TMainForm::UpdateAnnotationCommands()
{
    // New needs no selected row, Info and Delete need one. DoAnnotationNew and GlassMouseDown test
    // the New action's enabled state, so run this after the selection changes.
    const bool view = AnnotationViewEnabled() && m_info.IsValid();
    const int n = m_list->rowCount();
    const auto rows = m_list->selectionModel()->selectedRows();
    const int i = rows.isEmpty() ? -1 : rows.front().row();
    auto set = [this](DrovaneCommand name, bool on) { Action(name)->setEnabled(on); };
    set(DrovaneCommand::AnnotationNextButton, view && NextAnnotationRow() >= 0);
    set(DrovaneCommand::AnnotationPrevButton, view && PrevAnnotationRow() >= 0);
    set(DrovaneCommand::AnnotationNewButton, view && i < 0);
    set(DrovaneCommand::AnnotationInfoButton, view && i >= 0);
    set(DrovaneCommand::AnnotationDeleteButton, view && i >= 0);
    set(DrovaneCommand::AnnotationDeleteAllButton, view && n > 0);
}

// A negative row means the one already selected.
void TMainForm::SelectAnnotationItem(int row)
{
    if (isVisible())
        m_list->setFocus();
    const auto rows = m_list->selectionModel()->selectedRows();
    const int selected = rows.isEmpty() ? -1 : rows.front().row();
    if (row < 0)
        row = selected;
    if (row < 0 || row >= m_list->rowCount())
        return;
    // Selecting a row that is already selected changes nothing and emits no signal, so the handler
    // is called directly.
    if (row == selected)
        AnnotationListViewSelectItem(row);
    else
        m_list->selectRow(row);
}

// Enables the tools and memo for the row, then has three endings: the player is already on the
// frame, the seek works, or the annotation is shown over the current picture.
void TMainForm::AnnotationListViewSelectItem(int row)
{
    if (!AnnotationViewEnabled() || row < 0 || row >= m_queue->Length())
        return;
    {
        const QSignalBlocker block(m_list);
        m_list->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    UpdateAnnotationCommands();
    EnableDrawToolBar(true);
    m_memo->setEnabled(true);
    if (m_calledBySync) {
        m_calledBySync = false;
        return;
    }
    const int frame = (*m_queue)[row].Position;
    // The same frame: the player does not move, so show the annotation here.
    if (frame == m_flash->FrameNum()) {
        m_flash->Stop();
        Action(DrovaneCommand::FlashPlayButton)->setEnabled(true);
        Action(DrovaneCommand::FlashStopButton)->setEnabled(false);
        m_wasPlaying = false;
        // Showing the same annotation again would run ResetUndo and drop its undo history.
        if (m_lastAnnotation != &(*m_queue)[row])
            SyncAnnotationWithFrame(frame, true);
        return;
    }
    if (SeekFlashFrame(frame, true))
        return;
    // The player cannot show that frame (an annotation past the movie's
    // end): the annotation is shown over the frame the player holds, so it
    // can be read, edited and deleted by itself. The next frame change puts
    // its objects back into it.
    m_flash->Stop();
    Action(DrovaneCommand::FlashPlayButton)->setEnabled(true);
    Action(DrovaneCommand::FlashStopButton)->setEnabled(false);
    m_wasPlaying = false;
    // With `true` the selected row picks the annotation and the frame is only tested for being
    // negative, so a player without a frame (-1) is raised to 0 to get past that test.
    if (m_lastAnnotation != &(*m_queue)[row])
        SyncAnnotationWithFrame(std::max(0, m_flash->FrameNum()), true);
    UpdateAnnotationCommands();
    SetStatusText(QStringLiteral("Frame #%1 is past the end of the movie (%2 frames).")
                      .arg(frame + 1)
                      .arg(m_flash->TotalFrames()));
}

void TMainForm::SelectLastAnnotationIfNone()
{
    if (!m_list->selectionModel()->hasSelection() && m_list->rowCount() > 0)
        SelectAnnotationItem(m_list->rowCount() - 1);
}

// From a selected row its neighbour; from a frame without annotation the
// nearest annotation after (or before) the player's frame.
int TMainForm::NextAnnotationRow() const
{
    const auto rows = m_list->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        return rows.front().row() + 1 < m_queue->Length() ? rows.front().row() + 1 : -1;
    const int f = m_flash ? m_flash->FrameNum() : -1;
    // The first hit is the nearest because the queue is in ascending order of Position. With
    // annotations at 4, 10 and 20 and the player at 12, this returns row 2 and PrevAnnotationRow
    // row 1.
    for (int i = 0; i < m_queue->Length(); ++i)
        if ((*m_queue)[i].Position > f)
            return i;
    return -1;
}

int TMainForm::PrevAnnotationRow() const
{
    const auto rows = m_list->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        return rows.front().row() - 1;
    const int f = m_flash ? m_flash->FrameNum() : -1;
    for (int i = m_queue->Length() - 1; i >= 0; --i)
        if ((*m_queue)[i].Position < f)
            return i;
    return -1;
}

void TMainForm::DoAnnotationNext()
{
    if (const int row = NextAnnotationRow(); row >= 0)
        SelectAnnotationItem(row);
}

void TMainForm::DoAnnotationPrev()
{
    if (const int row = PrevAnnotationRow(); row >= 0)
        SelectAnnotationItem(row);
}

void TMainForm::DoAnnotationNew()
{
    if (m_lastAnnotation || !Action(DrovaneCommand::AnnotationNewButton)->isEnabled())
        return;
    const int f = m_flash->FrameNum();
    if (f < 0 || m_queue->FindIndex(f) >= 0)
        return;
    TFlashAnnotation& a = m_queue->Add(f, "Frame " + std::to_string(f + 1));
    // Looked up after Add, because the queue decides the place: a new frame 10 between 4 and 20
    // gets index 1, and the list row must go in at the same index.
    const int i = m_queue->FindIndex(f);
    {
        const QSignalBlocker block(m_list);
        m_list->insertRow(i);
        m_list->setItem(i, 0, new QTableWidgetItem(QString::number(f + 1)));
        m_list->setItem(i, 1, DescriptionItem(a.Description));
    }
    // Selection comes first, with the flag holding back any seek; then SyncAnnotationWithFrame
    // reads the selected row, loads the manager and starts an empty undo history.
    m_calledBySync = true;
    SelectAnnotationItem(i);
    m_calledBySync = false;
    SyncAnnotationWithFrame(f, true);
    UpdateCaption(true);
}

void TMainForm::DoAnnotationInfo()
{
    const auto rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_lastAnnotation)
        return;
    const int i = rows.front().row();
    TFlashAnnotation& a = (*m_queue)[i];
    // The dialog edits the annotation in place, so the old text is copied to tell whether anything
    // changed; an OK without a change does not touch the caption.
    const std::string before = a.Description;
    if (RunAnnotationInfoDialog(a) && a.Description != before) {
        m_list->item(i, 1)->setText(vcl::TextFrom8Bit(a.Description));
        UpdateCaption(true);
    }
}

void TMainForm::DoAnnotationDelete()
{
    const auto rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_lastAnnotation)
        return;
    const int i = rows.front().row();
    const auto answer =
        platform::dialogs().message(QStringLiteral("Are you sure you want to delete\nthe annotation for the frame #")
                                        + QString::number((*m_queue)[i].Position + 1) + QStringLiteral(" ?"),
            kTitle, platform::MessageIcon::Warning, platform::MessageButtons::YesNo, platform::MessageResult::No, this);
    if (answer != platform::MessageResult::Yes)
        return;
    // The manager holds the shown annotation's objects: they go only when
    // that is the one deleted; any other takes its own list with it.
    const bool shownDeleted = &(*m_queue)[i] == m_lastAnnotation;
    // Done before DeleteIndex: a pointer left to the deleted annotation would be written to by the
    // next SyncAnnotationWithFrame.
    if (shownDeleted) {
        m_manager.CancelCurrentOperation(true);
        m_manager.Clear(true);
        m_lastAnnotation = nullptr;
        ResetUndo();
    }
    m_queue->DeleteIndex(i);
    {
        const QSignalBlocker block(m_list);
        m_list->removeRow(i);
        m_list->clearSelection();
    }
    const int n = m_list->rowCount();
    if (!shownDeleted) {
        const QSignalBlocker block(m_list);
        // The shown annotation may have moved up a row, so its row is looked up by Position.
        // m_lastAnnotation is still read after DeleteIndex, which relies on the queue keeping the
        // address of the remaining entries.
        m_list->setCurrentCell(m_queue->FindIndex(m_lastAnnotation->Position), 0,
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        UpdateAnnotationCommands();
    } else if (n > 0) {
        // Picks the row that moved into the gap, or the new last one: after deleting row 2 of
        // three, n is 2 and row 1 is chosen.
        SelectAnnotationItem(i < n ? i : n - 1);
    } else {
        UpdateAnnotationCommands();
        SetMemoText(QString());
        m_memo->setEnabled(false);
        EnableDrawToolBar(false);
    }
    UpdateCaption(true);
}

void TMainForm::DoAnnotationDeleteAll()
{
    if (m_list->rowCount() == 0)
        return;
    const auto answer = platform::dialogs().message(QStringLiteral("Are you sure you want to delete all annotations?"),
        kTitle, platform::MessageIcon::Warning, platform::MessageButtons::YesNo, platform::MessageResult::No, this);
    if (answer != platform::MessageResult::Yes)
        return;
    m_manager.CancelCurrentOperation(true);
    m_manager.Clear(true);
    m_lastAnnotation = nullptr;
    ResetUndo();
    {
        const QSignalBlocker block(m_list);
        m_list->setRowCount(0);
    }
    m_queue->Clear();
    UpdateAnnotationCommands();
    SetMemoText(QString());
    m_memo->setEnabled(false);
    EnableDrawToolBar(false);
    UpdateCaption(true);
}

std::vector<std::uint8_t> TMainForm::ObjectsSnapshot() const
{
    TMemoryStream stream;
    m_manager.SaveToStream(stream);
    return stream.TakeBytes();
}

void TMainForm::RestoreObjects(const std::vector<std::uint8_t>& snapshot)
{
    // Set while a restore replaces the objects; the catch clears it too, so a failed load cannot
    // leave it on.
    m_restoring = true;
    try {
        m_manager.CancelCurrentOperation(true);
        m_manager.SelectObject(nullptr, false);
        TMemoryStream stream(snapshot);
        m_manager.LoadFromStream(stream, true);
    } catch (...) {
        m_restoring = false;
        throw;
    }
    m_restoring = false;
    UpdateCaption(true);
}

// Makes the finished change the new base state. m_undoBase is the snapshot of the present objects;
// during a stroke it is left alone until the manager is idle, so half-drawn objects are not
// recorded.
void TMainForm::SettleUndo()
{
    if (!m_undoPending || m_manager.GetStatus() != GMS_IDLE)
        return;
    m_undoBase = ObjectsSnapshot();
    m_undoPending = false;
    UpdateUndoCommands();
}

void TMainForm::ResetUndo()
{
    m_undo.clear();
    m_redo.clear();
    m_undoPending = false;
    m_undoBase = ObjectsSnapshot();
    UpdateUndoCommands();
}

void TMainForm::UpdateUndoCommands()
{
    if (QAction* undo = Action(DrovaneCommand::EditUndoMenu))
        undo->setEnabled(m_manager.GetEnabled() && CanUndo());
    if (QAction* redo = Action(DrovaneCommand::EditRedoMenu))
        redo->setEnabled(m_manager.GetEnabled() && CanRedo());
}

// Undo takes a state from the undo history and keeps the present one for
// redo; redo the other way round.
void TMainForm::StepHistory(std::vector<std::vector<std::uint8_t>>& from, std::vector<std::vector<std::uint8_t>>& to)
{
    if (!m_manager.GetEnabled() || m_manager.GetStatus() != GMS_IDLE)
        return;
    // Settled first, otherwise a change still pending would be missing from the state kept in
    // `to`.
    SettleUndo();
    if (from.empty())
        return;
    // With undo history A, B and present state C, undo leaves A in the history, makes B present
    // and puts C in redo; a redo then turns it round.
    to.push_back(m_undoBase);
    m_undoBase = std::move(from.back());
    from.pop_back();
    RestoreObjects(m_undoBase);
    UpdateUndoCommands();
}

void TMainForm::DoEditUndo()
{
    StepHistory(m_undo, m_redo);
}

void TMainForm::DoEditRedo()
{
    StepHistory(m_redo, m_undo);
}

void TMainForm::DrawButtonClick(QAction* button)
{
    if (!button || !button->isEnabled() || !IsFlashLoaded() || m_manager.GetStatus() != GMS_IDLE)
        return;
    const int tag = button->data().toInt();
    if (tag < GMT_FIRST || tag > GMT_LAST)
        return;
    button->setChecked(true);
    if (!m_manager.GetEnabled())
        return; // kept on the button until a stroke makes the annotation
    if (m_manager.GetTool() == tag)
        return;
    m_manager.SelectObject(nullptr, false);
    m_manager.SetTool(tag);
}

void TMainForm::GlassMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (!IsFlashLoaded())
        return;
    m_glass->setFocus();
    if (!m_manager.GetEnabled()) {
        // A drawing tool used on a frame without an annotation makes one.
        QAction* tool = m_drawGroup->checkedAction();
        const int tag = tool ? tool->data().toInt() : GMT_SELECT;
        // The selection tool, other mouse buttons and a frame whose annotation is shown make
        // nothing. A null tool counts as selection, so `tool` is not null from here on.
        if (Button != mbLeft || tag <= GMT_SELECT || tag > GMT_LAST || m_lastAnnotation
            || !Action(DrovaneCommand::AnnotationNewButton)->isEnabled())
            return;
        DoAnnotationNew();
        if (!m_manager.GetEnabled())
            return;
        // DoAnnotationNew went through EnableDrawToolBar, which reset the tool to selection; the
        // one the user picked is put back before the stroke starts.
        tool->setChecked(true);
        m_manager.SetTool(tag);
    }
    DoFlashStop(false);
    m_manager.MouseDown(Button, Shift, X, Y);
}

// Returns true with `path` filled only for a picture that decodes; on cancel or a read error
// `path` stays empty.
bool TMainForm::ChoosePictureFile(std::string& path)
{
    path.clear();
    DoFlashStop(false);
    QStringList patterns;
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    platform::FileDialogRequest request;
    request.parent = this;
    request.caption = QStringLiteral("Open");
    request.filter =
        QStringLiteral("All pictures|") + patterns.join(QLatin1Char(';')) + QStringLiteral("|Any file (*.*)|*.*");
    request.initialDir = m_pictureDir;
    SuspendFlashMonitorTimer();
    const auto chosen = platform::dialogs().openFile(request);
    // Runs before the result is checked, so a cancelled dialog restores the timer too.
    RestoreFlashMonitorTimerState();
    if (!chosen.accepted())
        return false;
    // Decoded in full now, so a damaged file never becomes an object.
    QImageReader reader(chosen.file());
    const QImage image = reader.read();
    if (image.isNull()) {
        ShowError(this, reader.errorString());
        return false;
    }
    QImage test(image.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter(&test).drawImage(test.rect(), image);
    path = platform::encodeFileName(chosen.file()).toStdString();
    return true;
}

// ============================================================== keys and window events

} // namespace Vorlane::Mantaro::Drovane
