/*
 * Plays one movie in a Qt widget, from a file, from memory or over the network, and turns mouse
 * and key events into script events. Bytes are parsed and reach adoptMovie(), which builds a stage
 * with a script engine on it, or extends the running stage when a longer parse of a download
 * arrives. Each tick then advances the stage, runs what the entered frames hold, raises change
 * signals and repaints. An m_actionDepth above zero marks an engine call under way, and
 * processEnteredFrames() then returns at once. m_loadSerial grows with each unload, which shows
 * whether a signal's receiver has replaced the movie.
 */
#include "Player/ShockwaveFlash.h"
#include "Player/MovieImports.h"
#include "Player/ScriptEngine.h"
#include "Player/ScriptFetcher.h"

#include <QFileInfo>

#include "Player/Movie.h"
#include "Player/MovieLoader.h"
#include "Player/SoundMixer.h"
#include "Player/Stage.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>

using flash::DisplayObject;

namespace {

// A stage tick may jump, and a jump's actions may jump again; this many
// rounds of entered frames per tick is plenty for real movies and bounds
// movies that jump forever.
constexpr int kMaxActionRounds = 64;
// 536870912 bytes. A larger file is not read and goes on as empty data, like one that cannot be
// opened.
constexpr qint64 kMaxFileBytes = qint64(512) << 20;

bool isNoMovie(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t == QLatin1String(":");
}

QString localPathOf(const QString& text)
{
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(text);
        if (url.isLocalFile())
            return url.toLocalFile();
        return text.mid(text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive) ? 7 : 5);
    }
    return text;
}

} // namespace

TShockwaveFlash::TShockwaveFlash(QWidget* parent) : QWidget(parent)
{
    // Qt then does not clear the widget before a paint, so paintEvent() has to cover all of it. It
    // does, as paintPicture() fills its target first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and rollovers would not work.
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    m_sound = new flash::SoundMixer(this);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TShockwaveFlash::tick);
    m_parseTimer.setSingleShot(true);
    connect(&m_parseTimer, &QTimer::timeout, this, &TShockwaveFlash::reparseDownload);
}

TShockwaveFlash::~TShockwaveFlash()
{
    m_timer.stop();
    if (m_loader)
        m_loader->abort();
    if (m_sound)
        m_sound->stopAll();
}

// ------------------------------------------------------------------ loading

void TShockwaveFlash::unload()
{
    // The order matters. The clock and the download stop first, so neither calls back into a
    // half-cleared widget. The engine goes before the stage it was built on, and the fetcher after
    // the engine that uses it.
    m_timer.stop();
    m_parseTimer.stop();
    if (m_loader)
        m_loader->abort();
    m_sound->stopAll();
    m_pressedButton.reset();
    m_hoverButton.reset();
    m_engine.reset();
    m_stage.reset();
    m_movie.reset();
    // The next movie starts with no requests and no cookies of this one.
    delete m_scriptFetcher;
    m_scriptFetcher = nullptr;
    m_initActionsRun.clear();
    m_zoom = 1.0;
    m_lastFrame = -1;
    m_lastPlaying = false;
    // Code that noted the serial before raising a signal compares it afterwards, and leaves the
    // new movie alone if it has changed.
    ++m_loadSerial;
    unsetCursor();
}

void TShockwaveFlash::setMovie(const QString& pathOrAddress)
{
    unload();
    m_movieText = pathOrAddress;
    // Shows the empty background at once, before any new data is read.
    pictureUpdate();
    if (isNoMovie(pathOrAddress)) {
        setReadyState(3);
        return;
    }
    if (flash::MovieLoader::isNetworkAddress(pathOrAddress.trimmed())) {
        if (!m_loader) {
            m_loader = new flash::MovieLoader(this);
            connect(m_loader, &flash::MovieLoader::dataArrived, this, [this] {
                // The timer is not restarted while it runs, so a steady stream cannot keep putting
                // the parse off. Each parse reads everything received so far; once a stage is
                // playing the wait grows from 40 to 200 ms to do that less often.
                if (!m_parseTimer.isActive())
                    m_parseTimer.start(m_stage ? 200 : 40);
            });
            connect(m_loader, &flash::MovieLoader::finished, this, &TShockwaveFlash::onDownloadFinished);
        }
        setReadyState(1);
        // A download that cannot start ends in state 4 with no movie, so an owner waiting for the
        // end of loading still hears of it.
        if (!m_loader->start(QUrl(pathOrAddress.trimmed())))
            setReadyState(4);
        return;
    }
    setReadyState(1);
    QFile file(localPathOf(pathOrAddress));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxFileBytes)
        bytes = file.readAll();
    loadBytes(bytes);
}

void TShockwaveFlash::setMovieData(const QByteArray& bytes, const QString& label)
{
    unload();
    m_movieText = label;
    setReadyState(1);
    loadBytes(bytes);
}

void TShockwaveFlash::loadBytes(const QByteArray& bytes)
{
    auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
        static_cast<std::size_t>(bytes.size()));
    // The owner may set another movie from a signal raised on the way.
    const quint64 serial = m_loadSerial;
    adoptMovie(flash::Movie::parse(span));
    if (serial == m_loadSerial)
        setReadyState(4);
}

// Takes a (possibly longer) parse of the movie, keeping the frame and the
// playing state the timeline had.
void TShockwaveFlash::adoptMovie(std::shared_ptr<const flash::Movie> movie)
{
    // A failed parse changes nothing. One without frames is kept only if there is no movie yet,
    // and no stage is built for it.
    if (!movie || movie->framesLoaded() == 0) {
        if (movie && !m_movie)
            m_movie = movie; // header facts, no frame yet
        return;
    }
    if (m_stage && m_stage->extend(movie)) {
        // The timelines run on into the frames that arrived; nothing restarts.
        m_sound->clearCache();
        // Handles to instances gone from the stage still point into the old parse.
        if (m_pressedButton && !m_pressedButton->isOnStage())
            m_pressedButton.reset();
        if (m_hoverButton && !m_hoverButton->isOnStage())
            m_hoverButton.reset();
        m_movie = std::move(movie);
        notifyChanges();
        pictureUpdate();
        return;
    }
    // Position and playing state are read here because the stage they come from is destroyed just
    // below. A first stage starts at frame 0, playing.
    const bool first = !m_stage;
    const int frame = m_stage ? m_stage->currentFrame() : 0;
    const bool playing = m_stage ? m_stage->isPlaying() : true;
    m_pressedButton.reset();
    m_hoverButton.reset();
    // The engine was built on a reference to the stage, so it has to go first.
    m_engine.reset();
    m_stage.reset();
    m_sound->clearCache();
    m_movie = std::move(movie);
    // A first Stage records the frames it enters while it is built: their
    // actions and sounds run once the clock starts. A movie from disk may
    // take characters from movies in its own folder.
    flash::ImportedCharacters imports;
    if (!m_loader && !m_movie->imports().empty())
        imports = flash::loadImports(*m_movie, QFileInfo(localPathOf(m_movieText)).absolutePath());
    m_stage = std::make_unique<flash::Stage>(m_movie, first, std::move(imports));
    m_engine = std::make_unique<flash::ScriptEngine>(*m_stage, m_movie);
    m_engine->onUrl = [this](const std::string& url, const std::string& target) { forwardUrl(url, target); };
    m_engine->onFrameEntered = [this](const flash::EnteredFrame& e) { handleFrameSounds(e); };
    m_engine->onSound = [this](const flash::Sound* sound, const flash::SoundInfo& info) {
        if (sound)
            m_sound->startSound(sound, info);
        else
            m_sound->stopAll();
    };
    // A movie from disk loads from its own folder and below; one that came
    // over the network from its own server, through this widget's fetcher.
    if (m_loader && flash::MovieLoader::isNetworkAddress(m_movieText.trimmed())) {
        // Made once and kept while the same download is adopted again, so its requests and cookies
        // carry on; unload() deletes it.
        if (!m_scriptFetcher)
            m_scriptFetcher = new flash::ScriptFetcher(this);
        m_engine->movieUrl = m_loader->url().toString(QUrl::FullyEncoded).toStdString();
        m_engine->fetcher = m_scriptFetcher->fetcher();
    } else if (!flash::MovieLoader::isNetworkAddress(m_movieText.trimmed())) {
        const QFileInfo source(localPathOf(m_movieText));
        if (source.isFile())
            m_engine->loadBaseFolder = source.absolutePath().toStdString();
    }
    if (!m_movieText.isEmpty())
        m_engine->sharedObjectFolder = flash::sharedObjectFolderFor(m_movieText.toStdString());
    // A new stage knows nothing of the widget's settings, so loop, frame and playing state are
    // applied again.
    m_stage->setLoop(m_loop);
    if (frame > 0)
        m_stage->gotoFrame(frame);
    if (playing)
        m_stage->play();
    else
        m_stage->stop();
    // Turned on after the seek. On a rebuilt stage the frames passed on the way are then not
    // recorded, and their actions do not run a second time.
    m_stage->setRecordEnteredFrames(true);
    if (first) {
        const quint64 serial = m_loadSerial;
        startTimeline();
        // Checked after each step that can reach the owner's code. If another movie was set
        // meanwhile, the stage and movie here are no longer the ones this call built.
        if (serial != m_loadSerial)
            return;
        setReadyState(3);
        if (serial != m_loadSerial)
            return;
    }
    notifyChanges();
    pictureUpdate();
}

void TShockwaveFlash::reparseDownload()
{
    if (!m_loader)
        return;
    const QByteArray& bytes = m_loader->data();
    // The fixed start of the format takes eight bytes: three of signature, one of version and four
    // of length.
    if (bytes.size() < 8)
        return;
    auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
        static_cast<std::size_t>(bytes.size()));
    auto movie = flash::Movie::parse(span);
    if (!movie)
        return;
    // Nothing is gained from a parse with no more frames and the same completeness. A change in
    // completeness alone still counts, because tick() holds the root on its last frame until the
    // movie is complete.
    if (m_movie && m_stage && movie->framesLoaded() <= m_movie->framesLoaded()
        && movie->isComplete() == m_movie->isComplete())
        return;
    adoptMovie(std::move(movie));
}

void TShockwaveFlash::onDownloadFinished(bool)
{
    // The last parse is done here at once and includes the data the timer was waiting to read.
    // State 4 follows whether the download succeeded or not, so it means that loading is over, not
    // that there is a movie.
    m_parseTimer.stop();
    const quint64 serial = m_loadSerial;
    reparseDownload();
    if (serial == m_loadSerial)
        setReadyState(4);
}

void TShockwaveFlash::setReadyState(int state)
{
    // As used here, 1 is loading, 3 is a movie ready to play or none wanted, and 4 is the end of
    // loading. The member is set before the signal, so a receiver that asks for the state sees the
    // new one.
    if (state == m_readyState)
        return;
    m_readyState = state;
    emit readyStateChanged(state);
}

// ----------------------------------------------------------------- timeline

double TShockwaveFlash::effectiveFrameRate() const
{
    const double rate = m_movie ? m_movie->frameRate() : 12.0;
    // A rate of 0 (or nonsense) would stop the clock; such movies play at 12.
    if (!(rate > 0.01) || !std::isfinite(rate))
        return 12.0;
    return std::min(rate, 120.0);
}

void TShockwaveFlash::startTimeline()
{
    // Whole milliseconds: 12 frames a second give 83, and the cap of 120 gives 8.
    m_timer.start(std::max(1, static_cast<int>(std::lround(1000.0 / effectiveFrameRate()))));
    // The frames the stage recorded while it was built, the root's first.
    processEnteredFrames();
}

void TShockwaveFlash::tick()
{
    if (!m_stage || !m_movie)
        return;
    const int frame = m_stage->currentFrame();
    const bool playing = m_stage->isPlaying();
    const bool atEnd = frame >= m_movie->framesLoaded() - 1;
    // While frames are still arriving the root waits on its last loaded
    // frame instead of wrapping; its sprites keep running meanwhile.
    bool hold = false;
    if (playing && atEnd) {
        if (!m_movie->isComplete())
            hold = true;
        else if (!m_loop)
            m_stage->stop();
    }
    // The root is stopped just for the step, so nextFrame() moves the sprites but not the root,
    // and it is set playing again right after. IsPlaying() therefore stays true while frames are
    // awaited.
    if (hold)
        m_stage->stop();
    if (m_engine)
        m_engine->countTick();
    m_stage->nextFrame();
    if (hold)
        m_stage->play();
    processEnteredFrames();
    // The script engine runs each clip's enterFrame with the frame it enters.
    if (!m_engine)
        runClipEventsOnStage(flash::ClipAction::EnterFrame);
    if (m_engine)
        m_engine->runIntervals();
    // Interval callbacks can move timelines as well. Processing again runs the frames they entered
    // within this tick instead of the next.
    processEnteredFrames();
    notifyChanges();
    pictureUpdate();
}

void TShockwaveFlash::runClipActions(const std::shared_ptr<DisplayObject>& clip, std::uint32_t events)
{
    // Tested for each clip, because an earlier handler in the same pass may have taken this one
    // off the stage.
    if (!clip || !m_stage || !clip->isOnStage())
        return;
    // Handlers run with the clip as their own timeline.
    for (const auto& action : clip->clipActions())
        if (action.events & events)
            runActionsOn(action.actions, clip.get());
}

void TShockwaveFlash::runClipEventsOnStage(std::uint32_t events)
{
    if (!m_stage || m_actionDepth > 0)
        return;
    // The engine runs its own pass for this event. The depth is raised around it and lowered
    // before the entered frames are processed, since that call does nothing while the depth is
    // above zero.
    if (m_engine && events == flash::ClipAction::EnterFrame) {
        ++m_actionDepth;
        m_engine->clipEvent(events, "onEnterFrame");
        --m_actionDepth;
        processEnteredFrames();
        return;
    }
    for (const auto& clip : m_stage->instancesWithClipEvents(events))
        runClipActions(clip, events);
    processEnteredFrames();
}

void TShockwaveFlash::processEnteredFrames(std::vector<flash::EnteredFrame> first)
{
    // A nested call returns at once. The frames it would have handled stay queued on the stage for
    // a later round or call.
    if (!m_stage || m_actionDepth > 0)
        return;
    // Frame data and action code point into the parse, so it is held until the run ends, even if
    // m_movie changes on the way.
    const auto keepMovie = m_movie;
    if (m_engine) {
        ++m_actionDepth;
        m_engine->beginFrame();
        if (!first.empty())
            m_engine->runFrames(std::move(first));
        m_engine->processEnteredFrames();
        --m_actionDepth;
        return;
    }
    ++m_actionDepth;
    for (int round = 0; round < kMaxActionRounds; ++round) {
        // The frames passed in go first, then whatever the stage has recorded. Actions that enter
        // further frames fill the queue for the next round, and an empty queue ends the loop.
        auto entered = round == 0 && !first.empty() ? std::move(first) : m_stage->takeEnteredFrames();
        if (entered.empty())
            break;
        for (const auto& e : entered) {
            if (!e.data || !m_stage)
                continue;
            if (!e.continued)
                handleFrameSounds(e);
            DisplayObject* self = e.target ? e.target.get() : &m_stage->root();
            // Actions run earlier in the same round may have removed the clip.
            if (self != &m_stage->root() && !self->isOnStage())
                continue;
            if (!e.continued)
                for (const auto& init : e.data->initActions)
                    if (m_initActionsRun.insert(init.spriteId).second)
                        runActionsOn(init.actions, &m_stage->root());
            for (const auto& code : e.actionRange())
                runActionsOn(code, self);
            if (e.placed && self != &m_stage->root() && (self->clipEvents() & flash::ClipAction::Load))
                runClipActions(e.target, flash::ClipAction::Load);
        }
    }
    // Whatever is still queued after the bound was met is dropped.
    if (m_stage)
        m_stage->takeEnteredFrames();
    --m_actionDepth;
}

// Serves both paths: it is called from the loop above and given to the engine as its
// onFrameEntered hook. The stream head is set before the block of the same frame is queued.
void TShockwaveFlash::handleFrameSounds(const flash::EnteredFrame& e)
{
    const flash::Frame& f = *e.data;
    // A loaded (or imported) timeline's sounds are its own movie's.
    const flash::Movie* from = e.target && e.target->sourceMovie() ? e.target->sourceMovie() : m_movie.get();
    for (const auto& s : f.startSounds) {
        if (!s.className.empty() || !from)
            continue; // sounds by class name belong to the newer script engine
        m_sound->startSound(from->sound(s.soundId), s.info);
    }
    if (f.streamHead)
        m_sound->setStreamHead(*f.streamHead);
    if (f.streamBlock) {
        // After a jump the new block does not follow on from the queued ones, so the stream starts
        // afresh.
        if (e.jumped)
            m_sound->resetStream();
        m_sound->queueStreamBlock(*f.streamBlock);
    }
}

void TShockwaveFlash::runActionsOn(std::span<const std::uint8_t> code, DisplayObject* self)
{
    if (!m_stage || !self)
        return;
    // The engine lives exactly as long as the stage.
    if (m_actionDepth == 0)
        m_engine->beginFrame(); // a user event starts its own budget
    m_engine->runBlock(code, self);
}

void TShockwaveFlash::forwardUrl(const std::string& url, const std::string& target)
{
    const QString u = QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()));
    const QString t = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size()));
    // Queued: the owner may react by loading another movie, which must not
    // happen while the actions of this one are still running.
    QMetaObject::invokeMethod(
        this,
        [this, u, t] {
            // The prefix is ten characters long, in any case: "FSCommand:quit" raises fsCommand
            // with "quit", and the target travels as its argument. Anything else is passed on as
            // an address for the owner to act on.
            if (u.startsWith(QLatin1String("FSCommand:"), Qt::CaseInsensitive))
                emit fsCommand(u.mid(10), t);
            else
                emit urlRequested(u, t);
        },
        Qt::QueuedConnection);
}

void TShockwaveFlash::notifyChanges()
{
    // Compared with what was last reported, so calling this after each possible change costs
    // nothing when there was none. The new value is stored before its signal, so a receiver that
    // calls back in does not raise the same change twice.
    const int frame = CurrentFrame();
    const bool playing = IsPlaying();
    if (frame != m_lastFrame) {
        m_lastFrame = frame;
        emit frameChanged(frame);
    }
    if (playing != m_lastPlaying) {
        m_lastPlaying = playing;
        emit playingChanged(playing);
    }
}

// ------------------------------------------------------------ properties

void TShockwaveFlash::setBackgroundColor(int rgb)
{
    // Any negative value becomes -1 and means the movie's own colour. Otherwise the low 24 bits
    // are kept.
    m_backgroundColor = rgb < 0 ? -1 : (rgb & 0xFFFFFF);
    pictureUpdate();
}

void TShockwaveFlash::setQuality(int quality)
{
    // The position in the table is the number that setQuality2() assigns and renderOptions()
    // tests, so the three must stay in step. Values out of range are clamped: 7 becomes 5, "Best".
    static const char* const names[] = {"Low", "High", "AutoLow", "AutoHigh", "Medium", "Best"};
    m_quality = std::clamp(quality, 0, 5);
    m_quality2 = QString::fromLatin1(names[m_quality]);
    pictureUpdate();
}

void TShockwaveFlash::setQuality2(const QString& quality)
{
    const QString q = quality.trimmed().toLower();
    // The text is kept as it was given, while the match ignores case and outer blanks. An unknown
    // word counts as 1, high quality.
    m_quality2 = quality;
    if (q == QLatin1String("low"))
        m_quality = 0;
    else if (q == QLatin1String("autolow"))
        m_quality = 2;
    else if (q == QLatin1String("autohigh"))
        m_quality = 3;
    else if (q == QLatin1String("medium"))
        m_quality = 4;
    else if (q == QLatin1String("best"))
        m_quality = 5;
    else
        m_quality = 1;
    pictureUpdate();
}

void TShockwaveFlash::setScale(const QString& scale)
{
    const QString s = scale.trimmed().toLower();
    m_scale = scale;
    if (s == QLatin1String("noborder"))
        m_scaleMode = 1;
    else if (s == QLatin1String("exactfit"))
        m_scaleMode = 2;
    else if (s == QLatin1String("noscale"))
        m_scaleMode = 3;
    else
        m_scaleMode = 0;
    pictureUpdate();
}

void TShockwaveFlash::setScaleMode(int mode)
{
    // In the order that setScale() and renderOptions() use for the same numbers.
    static const char* const names[] = {"ShowAll", "NoBorder", "ExactFit", "NoScale"};
    m_scaleMode = std::clamp(mode, 0, 3);
    m_scale = QString::fromLatin1(names[m_scaleMode]);
    pictureUpdate();
}

void TShockwaveFlash::setLoop(bool on)
{
    // Remembered here as well, because tick() reads it and adoptMovie() passes it to the next
    // stage.
    m_loop = on;
    if (m_stage)
        m_stage->setLoop(on);
}

void TShockwaveFlash::setPlaying(bool on)
{
    if (on)
        Play();
    else
        Stop();
}

int TShockwaveFlash::TotalFrames() const
{
    if (!m_movie)
        return 0;
    // While streaming the header's count stands; once loading has ended, a
    // movie cut short has the frames that arrived.
    return m_readyState >= 4 ? m_movie->framesLoaded() : m_movie->frameCount();
}

// --------------------------------------------------------------- methods

void TShockwaveFlash::Play()
{
    if (!m_stage)
        return;
    m_stage->play();
    notifyChanges();
}

void TShockwaveFlash::Stop()
{
    if (!m_stage)
        return;
    m_stage->stop();
    m_sound->resetStream();
    notifyChanges();
}

void TShockwaveFlash::Rewind()
{
    if (!m_stage)
        return;
    Stop();
    GotoFrame(0);
}

void TShockwaveFlash::GotoFrame(int frame)
{
    if (!m_stage || !m_movie || m_movie->framesLoaded() <= 0)
        return;
    // Frames count from 0 and the range ends at the last one loaded: asking for 50 with 20 loaded
    // goes to 19. The current frame is not entered again, so its actions do not run twice.
    frame = std::clamp(frame, 0, m_movie->framesLoaded() - 1);
    if (frame != m_stage->currentFrame()) {
        m_stage->gotoFrame(frame);
        processEnteredFrames();
    }
    notifyChanges();
    pictureUpdate();
}

int TShockwaveFlash::CurrentFrame() const { return m_stage ? m_stage->currentFrame() : -1; }

bool TShockwaveFlash::IsPlaying() const { return m_stage && m_stage->isPlaying(); }

void TShockwaveFlash::Zoom(int percent)
{
    if (percent <= 0)
        m_zoom = 1.0;
    else
        m_zoom = std::clamp(m_zoom * 100.0 / percent, 1.0 / 64, 64.0);
    pictureUpdate();
}

void TShockwaveFlash::setSoundMuted(bool muted) { m_sound->setMuted(muted); }
bool TShockwaveFlash::soundMuted() const { return m_sound->isMuted(); }

// --------------------------------------------------------------- painting

flash::RenderOptions TShockwaveFlash::renderOptions() const
{
    flash::RenderOptions o;
    switch (m_scaleMode) {
    case 1:
        o.scaleMode = flash::ScaleMode::NoBorder;
        break;
    case 2:
        o.scaleMode = flash::ScaleMode::ExactFit;
        break;
    case 3:
        o.scaleMode = flash::ScaleMode::NoScale;
        break;
    default:
        o.scaleMode = flash::ScaleMode::ShowAll;
        break;
    }
    // 0 is low and 2 is autolow; both turn off antialiasing and bitmap smoothing.
    const bool low = m_quality == 0 || m_quality == 2;
    o.antialias = !low;
    o.smoothBitmaps = !low;
    o.backgroundOverride = m_backgroundColor;
    return o;
}

QRectF TShockwaveFlash::zoomedViewport(const QRectF& area) const
{
    if (m_zoom == 1.0)
        return area;
    // Scaled about the centre: an area of 100 by 80 at zoom 2 becomes 200 by 160, starting at -50,
    // -40. Painting and hit tests both use this rectangle, which keeps clicks on what is drawn.
    const QPointF c = area.center();
    const QSizeF s = area.size() * m_zoom;
    return QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height());
}

QColor TShockwaveFlash::idleColor() const
{
    if (m_backgroundColor >= 0)
        return QColor::fromRgb(static_cast<QRgb>(m_backgroundColor) | 0xFF000000u);
    return palette().color(QPalette::Window);
}

void TShockwaveFlash::paintPicture(QPainter& painter, const QRectF& target) const
{
    painter.save();
    // A zoomed viewport reaches past the target, so drawing is cut to it.
    painter.setClipRect(target, Qt::IntersectClip);
    if (!m_stage) {
        painter.fillRect(target, idleColor());
    } else {
        const flash::Rgba own = m_stage->backgroundColor();
        const QColor bg = m_backgroundColor >= 0 ? idleColor() : QColor(own.r, own.g, own.b);
        painter.fillRect(target, bg);
        m_stage->render(painter, zoomedViewport(target), renderOptions());
    }
    painter.restore();
}

void TShockwaveFlash::pictureUpdate()
{
    update();
    emit pictureChanged(rect());
}

void TShockwaveFlash::PaintTo(QPainter& painter, const QPoint& at) const
{
    paintPicture(painter, QRectF(QPointF(at), QSizeF(size())));
}

QImage TShockwaveFlash::grabFrame() const
{
    // At least one pixel each way, since a painter cannot open on an empty image. The fill is
    // needed because a new image holds undefined pixels.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintPicture(p, QRectF(image.rect()));
    return image;
}

void TShockwaveFlash::paintEvent(QPaintEvent*)
{
    // Drawn through an image: some blend modes read the pixels below them,
    // which a widget's own painter cannot give.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: 300 by 200 at a ratio of 1.5 makes 450 by 300. Setting the ratio on
    // the image lets the drawing code go on using widget coordinates.
    QImage frame((QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    {
        // The inner block ends this painter before the image is drawn to the widget.
        QPainter ip(&frame);
        paintPicture(ip, QRectF(rect()));
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), frame);
}

// ----------------------------------------------------------------- input

std::shared_ptr<DisplayObject> TShockwaveFlash::buttonAt(const QPointF& pos) const
{
    if (!m_stage)
        return nullptr;
    // Must use the viewport and options the picture is painted with, or hits land beside what is
    // shown.
    const QPointF stagePoint = m_stage->viewportToStage(pos, zoomedViewport(QRectF(rect())), renderOptions());
    if (!m_engine)
        return m_stage->hitTestInteractive(stagePoint);
    // With an engine, clips count as well as buttons when it says that they hear button events.
    return m_stage->hitTestInteractive(stagePoint, [this](DisplayObject& clip) { return m_engine->hearsButtonEvents(clip); });
}

void TShockwaveFlash::runButtonActions(const std::shared_ptr<DisplayObject>& button, unsigned conditionMask)
{
    if (!button || !m_stage)
        return;
    const flash::Button* def = button->button();
    if (!def) {
        // No button definition: this is a sprite that scripts treat as a button. Its transitions
        // become clip events, so a mouse press, passed in as OverUpToOverDown or IdleToOverDown,
        // becomes Press.
        if (button->kind() != DisplayObject::Kind::Sprite)
            return;
        using Cond = flash::ButtonCondAction;
        using Clip = flash::ClipAction;
        std::uint32_t events = 0;
        if (conditionMask & (Cond::OverUpToOverDown | Cond::IdleToOverDown))
            events |= Clip::Press;
        if (conditionMask & Cond::OverDownToOverUp)
            events |= Clip::Release;
        if (conditionMask & (Cond::OutDownToIdle | Cond::OverDownToIdle))
            events |= Clip::ReleaseOutside;
        if (conditionMask & Cond::IdleToOverUp)
            events |= Clip::RollOver;
        if (conditionMask & Cond::OverUpToIdle)
            events |= Clip::RollOut;
        // At depth 0 the engine gets the event. During another engine call, or without an engine,
        // just the clip's own handlers that match are run.
        if (m_engine && m_actionDepth == 0 && button->isOnStage()) {
            ++m_actionDepth;
            m_engine->clipButtonEvent(button.get(), events);
            --m_actionDepth;
            if (!m_stage)
                return;
        } else {
            runClipActions(button, events);
        }
        processEnteredFrames();
        notifyChanges();
        pictureUpdate();
        return;
    }
    // A button's actions act on the timeline that holds it.
    DisplayObject* owner = button->parent() ? button->parent() : &m_stage->root();
    for (const auto& cond : def->actions)
        if (cond.conditions & conditionMask)
            runActionsOn(cond.actions, owner);
    processEnteredFrames();
    notifyChanges();
    pictureUpdate();
}

void TShockwaveFlash::playButtonSound(const std::shared_ptr<DisplayObject>& button, int transition)
{
    // The callers pass 0 for leaving the button, 1 for entering it, 2 for pressing and 3 for
    // releasing over it. A sprite has no definition and so no sounds, and a sound id of 0 means
    // none for that transition.
    const flash::Button* def = button ? button->button() : nullptr;
    if (!def || !m_movie || transition < 0 || transition >= static_cast<int>(def->sounds.size()))
        return;
    const auto& sound = def->sounds[static_cast<std::size_t>(transition)];
    const flash::Movie* from = button->sourceMovie() ? button->sourceMovie() : m_movie.get();
    if (sound && sound->soundId != 0)
        m_sound->startSound(from->sound(sound->soundId), sound->info);
}

void TShockwaveFlash::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        emit rightClicked(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_stage)
        return;
    if (m_engine && m_actionDepth == 0) {
        ++m_actionDepth;
        // Scripts hear the press before the hit test, because their handlers can move or remove
        // what lies under the pointer.
        m_engine->mouseButton(true);
        --m_actionDepth;
        if (!m_stage)
            return;
    }
    auto button = buttonAt(event->position());
    if (!button)
        return;
    m_pressedButton = button;
    m_stage->setButtonState(*button, flash::ButtonRecord::Down);
    playButtonSound(button, 2);
    runButtonActions(button, flash::ButtonCondAction::OverUpToOverDown | flash::ButtonCondAction::IdleToOverDown);
}

void TShockwaveFlash::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_stage && m_engine && m_actionDepth == 0) {
        ++m_actionDepth;
        m_engine->mouseButton(false);
        --m_actionDepth;
    }
    if (event->button() != Qt::LeftButton || !m_stage || !m_pressedButton)
        return;
    // Moved out before any action runs, so the press is over as far as the rest of the widget can
    // tell. The local handle keeps the instance alive meanwhile.
    auto pressed = std::move(m_pressedButton);
    m_pressedButton.reset();
    auto over = buttonAt(event->position());
    // An instance removed while it was held gets neither a new state nor an event.
    if (!pressed->isOnStage())
        return;
    if (over == pressed) {
        m_stage->setButtonState(*pressed, flash::ButtonRecord::Over);
        playButtonSound(pressed, 3);
        runButtonActions(pressed, flash::ButtonCondAction::OverDownToOverUp);
    } else {
        // Let go elsewhere: the button returns to its up state without a sound, and both ways of
        // leaving it while down are offered to its conditions.
        m_stage->setButtonState(*pressed, flash::ButtonRecord::Up);
        runButtonActions(pressed, flash::ButtonCondAction::OutDownToIdle | flash::ButtonCondAction::OverDownToIdle);
    }
}

void TShockwaveFlash::mouseMoveEvent(QMouseEvent* event)
{
    if (m_stage && m_engine && m_actionDepth == 0) {
        // Scripts see the pointer (and dragged clips follow it) in stage pixels.
        const QPointF p = m_stage->viewportToStage(event->position(), zoomedViewport(QRectF(rect())), renderOptions());
        ++m_actionDepth;
        m_engine->mouseMoved(p.x(), p.y());
        --m_actionDepth;
    }
    // While a button is held its hover state is frozen; the release decides what happens to it.
    if (!m_stage || m_pressedButton)
        return;
    auto over = buttonAt(event->position());
    if (over == m_hoverButton)
        return;
    // The old button is left before the new one is entered, so roll-out actions run ahead of
    // roll-over ones.
    if (m_hoverButton && m_hoverButton->isOnStage()) {
        m_stage->setButtonState(*m_hoverButton, flash::ButtonRecord::Up);
        playButtonSound(m_hoverButton, 0);
        runButtonActions(m_hoverButton, flash::ButtonCondAction::OverUpToIdle);
    }
    m_hoverButton = over;
    if (over) {
        m_stage->setButtonState(*over, flash::ButtonRecord::Over);
        playButtonSound(over, 1);
        runButtonActions(over, flash::ButtonCondAction::IdleToOverUp);
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    pictureUpdate();
}

void TShockwaveFlash::leaveEvent(QEvent*)
{
    // A held button keeps its down state, because Qt goes on sending the mouse events here until
    // the release.
    if (m_stage && m_hoverButton && m_hoverButton->isOnStage() && !m_pressedButton) {
        m_stage->setButtonState(*m_hoverButton, flash::ButtonRecord::Up);
        pictureUpdate();
    }
    m_hoverButton.reset();
    unsetCursor();
}

namespace {

// The key codes button conditions use: a few named keys, else the character.
int buttonKeyCode(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        return 1;
    case Qt::Key_Right:
        return 2;
    case Qt::Key_Home:
        return 3;
    case Qt::Key_End:
        return 4;
    case Qt::Key_Insert:
        return 5;
    case Qt::Key_Delete:
        return 6;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Up:
        return 14;
    case Qt::Key_Down:
        return 15;
    case Qt::Key_PageUp:
        return 16;
    case Qt::Key_PageDown:
        return 17;
    case Qt::Key_Tab:
        return 18;
    case Qt::Key_Escape:
        return 19;
    default:
        break;
    }
    // Printable ASCII goes by the typed text, so case counts: "a" is 97 and "A" is 65. 0 means
    // that no button condition can name the key.
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).unicode() >= 32 && text.at(0).unicode() < 128)
        return text.at(0).unicode();
    return 0;
}

} // namespace

// Key state for scripts (Key.isDown, onKeyDown listeners and clip events).
static bool sendKey(flash::ScriptEngine* engine, const QKeyEvent* event, bool down)
{
    if (!engine)
        return false;
    const QString text = event->text();
    const char32_t ch = text.size() == 1 ? text.at(0).unicode() : 0;
    const int code = flash::flashKeyCode(event->key(), ch);
    if (code == 0)
        return false;
    // Characters beyond ASCII are passed as 0, while the key code still goes through. The result
    // tells the caller that the engine was given the event.
    engine->keyEvent(code, ch < 128 ? static_cast<int>(ch) : 0, down);
    return true;
}

void TShockwaveFlash::keyReleaseEvent(QKeyEvent* event)
{
    // Key repeat sends releases while the key is still down; they are left out so that scripts see
    // one release at the end.
    if (m_actionDepth == 0 && !event->isAutoRepeat()) {
        ++m_actionDepth;
        const bool sent = sendKey(m_engine.get(), event, false);
        --m_actionDepth;
        if (sent) {
            processEnteredFrames();
            pictureUpdate();
            return;
        }
    }
    QWidget::keyReleaseEvent(event);
}

void TShockwaveFlash::keyPressEvent(QKeyEvent* event)
{
    if (m_actionDepth == 0) {
        ++m_actionDepth;
        const bool sent = sendKey(m_engine.get(), event, true);
        --m_actionDepth;
        if (sent && !m_stage)
            return;
    }
    // Scripts have had the key by now; this part serves button conditions. A key that no condition
    // can name goes to the base class, which lets the parent widget have it.
    const int code = m_stage ? buttonKeyCode(event) : 0;
    if (code == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Every button on stage whose condition names this key runs its actions.
    std::vector<std::shared_ptr<DisplayObject>> buttons;
    // Walks the display tree breadth first. The list grows during the loop, hence the index, and
    // 4096 bounds how many objects have their children searched. Buttons are gathered with shared
    // handles before any action runs, since actions change the child lists being walked.
    std::vector<DisplayObject*> pending {&m_stage->root()};
    for (std::size_t i = 0; i < pending.size() && i < 4096; ++i) {
        for (const auto& [depth, child] : pending[i]->children()) {
            if (child->kind() == DisplayObject::Kind::Button)
                buttons.push_back(child);
            pending.push_back(child.get());
        }
    }
    bool handled = false;
    for (const auto& b : buttons) {
        const flash::Button* def = b->button();
        // An earlier button's actions may have removed this one, or the whole stage.
        if (!def || !b->isOnStage() || !m_stage)
            continue;
        DisplayObject* owner = b->parent() ? b->parent() : &m_stage->root();
        for (const auto& cond : def->actions) {
            if (cond.keyCode() == code) {
                runActionsOn(cond.actions, owner);
                handled = true;
            }
        }
    }
    if (!handled) {
        QWidget::keyPressEvent(event);
        return;
    }
    processEnteredFrames();
    notifyChanges();
    pictureUpdate();
}

void TShockwaveFlash::contextMenuEvent(QContextMenuEvent* event)
{
    // Right clicks went to rightClicked() on the press; no menu of our own.
    event->accept();
}

void TShockwaveFlash::dragEnterEvent(QDragEnterEvent* event)
{
    // The drag is accepted for any addresses; dropEvent() then picks the local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TShockwaveFlash::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    // Without a local file the drop is not accepted and no signal is raised.
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    emit filesDropped(paths);
}
