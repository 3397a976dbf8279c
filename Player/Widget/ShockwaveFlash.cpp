#include "Player/Widget/ShockwaveFlash.h"
#include "Player/Display/MovieImports.h"
#include "Player/PlayerCore.h"
#include "Player/Net/ScriptFetcher.h"
#include "Player/Script/Classes/ScriptNet.h"
#include "Platform/DialogService.h"
#include "Platform/FileNames.h"

#include <QFileInfo>

#include "Player/Model/Movie.h"
#include "Player/Net/MovieLoader.h"
#include "Player/Audio/DeviceSoundSink.h"
#include "Player/Media/SoundMixer.h"
#include "Player/Display/Stage.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrlQuery>
#include <QFontMetricsF>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using flash::DisplayObject;

namespace {

constexpr qint64 kMaxFileBytes = qint64(512) << 20;

bool isNoMovie(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t == QLatin1String(":");
}

} // namespace

TShockwaveFlash::TShockwaveFlash(QWidget* parent) : QWidget(parent), m_core(std::make_unique<flash::PlayerCore>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    m_sound = new flash::SoundMixer(this);
    m_sound->setSink(std::make_unique<flash::DeviceSoundSink>());
    m_core->setSoundOutput(m_sound);
    m_core->onChanged = [this] {
        notifyChanges();
        pictureUpdate();
    };
    m_core->onNavigate = [this](const std::string& url, const std::string& target, const flash::UrlForm& form) {
        // A browser is asked for addresses only: variables sent by GET go in its query.
        std::string address = url;
        if (form.method == "GET" && !form.variables.empty()) {
            QUrlQuery query;
            for (const auto& [name, value] : form.variables)
                query.addQueryItem(QString::fromStdString(name), QString::fromStdString(value));
            address +=
                (url.find('?') == std::string::npos ? '?' : '&') + query.toString(QUrl::FullyEncoded).toStdString();
        }
        forwardUrl(address, target, false);
    };
    m_core->onFsCommand = [this](
                              const std::string& command, const std::string& args) { forwardUrl(command, args, true); };
    m_core->onScriptsStopped = [this](const std::string& message) {
        // Reported after the scripts unwound: a question asked from inside
        // them would let the movie's timers run under it.
        const QString text = QString::fromStdString(message);
        QMetaObject::invokeMethod(
            this, [this, text] { reportScriptsStopped(text); }, Qt::QueuedConnection);
    };
    setFrameClock(std::make_unique<flash::TimerFrameClock>());
    m_parseTimer.setSingleShot(true);
    connect(&m_parseTimer, &QTimer::timeout, this, &TShockwaveFlash::reparseDownload);
}

TShockwaveFlash::~TShockwaveFlash()
{
    m_clock->stop();
    if (m_loader)
        m_loader->abort();
    if (m_sound)
        m_sound->stopAll();
}

// ------------------------------------------------------------------ loading

void TShockwaveFlash::unload()
{
    m_clock->stop();
    m_parseTimer.stop();
    if (m_loader)
        m_loader->abort();
    m_sound->stopAll();
    m_core->unload();
    m_header.reset();
    // The next movie starts with no requests and no cookies of this one.
    delete m_scriptFetcher;
    m_scriptFetcher = nullptr;
    m_zoom = 1.0;
    m_lastFrame = -1;
    m_lastPlaying = false;
    ++m_loadSerial;
    m_stopReported = false;
    unsetCursor();
}

void TShockwaveFlash::setMovie(const QString& pathOrAddress)
{
    unload();
    m_movieText = pathOrAddress;
    pictureUpdate();
    if (isNoMovie(pathOrAddress)) {
        setReadyState(3);
        return;
    }
    if (flash::MovieLoader::isNetworkAddress(pathOrAddress.trimmed())) {
        if (!m_loader) {
            m_loader = new flash::MovieLoader(this);
            connect(m_loader, &flash::MovieLoader::dataArrived, this, [this] {
                if (!m_parseTimer.isActive())
                    m_parseTimer.start(m_core->hasMovie() ? 200 : 40);
            });
            connect(m_loader, &flash::MovieLoader::finished, this, &TShockwaveFlash::onDownloadFinished);
        }
        setReadyState(1);
        if (!m_loader->start(QUrl(pathOrAddress.trimmed())))
            setReadyState(4);
        return;
    }
    setReadyState(1);
    // A user's file by its bytes: a name from an older system need not be UTF-8.
    QFile file;
    QByteArray bytes;
    if (platform::openForReading(file, platform::pathOfFileText(pathOrAddress)) && file.size() <= kMaxFileBytes)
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
    auto span = std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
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
    if (!movie || movie->framesLoaded() == 0) {
        if (movie && !m_core->hasMovie())
            m_header = movie; // header facts, no frame yet
        return;
    }
    // The timelines run on into the frames that arrived; nothing restarts.
    if (m_core->hasMovie() && m_core->extend(movie))
        return;
    const bool first = !m_core->hasMovie();
    const int frame = first ? 0 : m_core->currentFrame();
    const bool playing = first || m_core->isPlaying();
    m_header.reset();
    const QString text = m_movieText.trimmed();
    flash::PlayerOptions options;
    options.loop = m_loop;
    options.pixelScale = screenPixelScale(*movie);
    // Time as the user sees it, and a frame's scripts may take 15 s before
    // the user is asked about them.
    options.clock = flash::ScriptClock::Real;
    options.limits.frameBudgetMs = m_scriptBudgetMs;
    // A movie from disk may take characters from movies in its own folder,
    // and its scripts load from its own folder and below; one that came
    // over the network loads from its own server, through this widget's fetcher.
    if (!m_loader && !movie->imports().empty())
        options.imports = flash::loadImports(*movie, QFileInfo(platform::pathOfFileText(m_movieText)).absolutePath());
    if (m_loader && flash::MovieLoader::isNetworkAddress(text)) {
        if (!m_scriptFetcher)
            m_scriptFetcher = new flash::ScriptFetcher(this);
        options.movieUrl = m_loader->url().toString(QUrl::FullyEncoded).toStdString();
        options.fetcher = m_scriptFetcher->fetcher();
        // Sockets go to the movie's own server only, on the ports a movie
        // may use; a movie this machine served (the bandwidth simulator's)
        // opens none, as a movie from disk.
        options.outside.connectSocket = flash::ownHostSockets(options.movieUrl);
    } else if (!flash::MovieLoader::isNetworkAddress(text)) {
        const QString path = platform::pathOfFileText(m_movieText);
        if (platform::isRegularFile(path)) {
            const QFileInfo source(path);
            options.loadBaseFolder = platform::fsPath(source.absolutePath()).native();
            options.movieAddress = platform::fileUrl(source.absoluteFilePath()).toString().toStdString();
        }
    }
    if (!m_movieText.isEmpty())
        options.sharedObjectFolder = flash::sharedObjectFolderFor(platform::encodeFileName(m_movieText).toStdString());
    // A movie's file dialogs are the user's own: asked through the dialog
    // service once the frame's scripts have ended; what the movie learns is
    // the chosen files' names, sizes and dates.
    options.outside.fileDialog = [this](const flash::FileDialogAsk& ask,
                                     std::function<void(std::vector<flash::FileChoice>)> done) {
        platform::FileDialogRequest request;
        request.parent = this;
        QStringList filters;
        for (const auto& [description, extensions] : ask.filters)
            filters << QString::fromStdString(description) + u'|' + QString::fromStdString(extensions);
        request.filter = filters.join(u'|');
        request.fileName = QFileInfo(QString::fromStdString(ask.defaultName)).fileName();
        request.multiSelect = ask.kind == flash::FileDialogAsk::Kind::OpenMany;
        request.confirmOverwrite = ask.kind == flash::FileDialogAsk::Kind::Save;
        const platform::FileDialogResult result = ask.kind == flash::FileDialogAsk::Kind::Save
                                                      ? platform::dialogs().saveFile(request)
                                                      : platform::dialogs().openFile(request);
        std::vector<flash::FileChoice> chosen;
        for (const QString& file : result.files) {
            const QFileInfo info(file);
            flash::FileChoice c;
            c.path = info.absoluteFilePath().toStdString();
            c.name = info.fileName().toStdString();
            c.size = info.exists() ? static_cast<double>(info.size()) : 0;
            if (info.exists()) {
                c.createdMs = static_cast<double>(info.birthTime().isValid() ? info.birthTime().toMSecsSinceEpoch()
                                                                             : info.lastModified().toMSecsSinceEpoch());
                c.modifiedMs = static_cast<double>(info.lastModified().toMSecsSinceEpoch());
            }
            chosen.push_back(std::move(c));
        }
        done(std::move(chosen));
    };
    m_core->load(std::move(movie), std::move(options));
    if (frame > 0)
        m_core->gotoFrame(frame);
    if (playing)
        m_core->play();
    else
        m_core->stop();
    if (first) {
        const quint64 serial = m_loadSerial;
        startTimeline();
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
    if (m_loader->data().size() < 8)
        return;
    // Only the bytes that arrived since the last tick are parsed; the movie
    // playing may be the same one, grown, which extend takes as it is.
    if (!m_loader->parseArrived())
        return;
    adoptMovie(m_loader->parsed());
}

void TShockwaveFlash::onDownloadFinished(bool)
{
    m_parseTimer.stop();
    const quint64 serial = m_loadSerial;
    reparseDownload();
    if (serial == m_loadSerial)
        setReadyState(4);
}

void TShockwaveFlash::setReadyState(int state)
{
    if (state == m_readyState)
        return;
    m_readyState = state;
    emit readyStateChanged(state);
}

// ----------------------------------------------------------------- timeline

double TShockwaveFlash::effectiveFrameRate() const
{
    return m_core->frameRate();
}

void TShockwaveFlash::startTimeline()
{
    m_clock->start(std::max(1, static_cast<int>(std::lround(1000.0 / effectiveFrameRate()))));
    // The first frame, with the frames of what it places.
    m_core->advanceFrame();
}

void TShockwaveFlash::tick()
{
    m_core->advanceFrame();
}

void TShockwaveFlash::setFrameClock(std::unique_ptr<flash::FrameClock> clock)
{
    const bool running = m_clock && m_clock->isActive();
    const int interval = running ? m_clock->intervalMs() : 0;
    if (m_clock)
        m_clock->stop();
    m_clock = std::move(clock);
    m_clock->onBeat = [this] { tick(); };
    if (running)
        m_clock->start(interval);
}

void TShockwaveFlash::reportScriptsStopped(const QString& message)
{
    emit scriptsStopped(message);
    const bool slow = message == QLatin1String(flash::kScriptSlowMessage);
    // A slow script halts the movie's scripts by itself: the question is
    // whether to let them run again.
    if (!m_core->engine() || (!slow && m_core->engine()->scriptsHalted()))
        return;
    const QString caption = QGuiApplication::applicationDisplayName();
    if (!slow) {
        if (std::exchange(m_stopReported, true))
            return;
        platform::dialogs().message(message, caption, platform::MessageIcon::Warning, platform::MessageButtons::OK,
            platform::MessageResult::None, this);
        return;
    }
    // No question stacks on another: the frames wait for the answer.
    const bool ticking = m_clock->isActive();
    m_clock->stop();
    const auto answer = platform::dialogs().message(
        QStringLiteral("A script in this movie is causing the player to run slowly. If it continues to run, your "
                       "computer may become unresponsive. Do you want to abort the script?"),
        caption, platform::MessageIcon::Question, platform::MessageButtons::YesNo, platform::MessageResult::Yes, this);
    // Yes: no script of this movie runs again; No: the next frame gives them a full budget again.
    if (answer == platform::MessageResult::No)
        m_core->resumeScripts();
    if (ticking && m_core->hasMovie())
        m_clock->resume();
}

void TShockwaveFlash::forwardUrl(const std::string& url, const std::string& target, bool fsCommand)
{
    const QString u = QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()));
    const QString t = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size()));
    // Queued: the owner may react by loading another movie, which must not
    // happen while the actions of this one are still running.
    QMetaObject::invokeMethod(
        this,
        [this, u, t, fsCommand] {
            if (fsCommand)
                emit this->fsCommand(u, t);
            else
                emit urlRequested(u, t);
        },
        Qt::QueuedConnection);
}

void TShockwaveFlash::notifyChanges()
{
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
    m_backgroundColor = rgb < 0 ? -1 : (rgb & 0xFFFFFF);
    pictureUpdate();
}

void TShockwaveFlash::setQuality(int quality)
{
    static const char* const names[] = {"Low", "High", "AutoLow", "AutoHigh", "Medium", "Best"};
    m_quality = std::clamp(quality, 0, 5);
    m_quality2 = QString::fromLatin1(names[m_quality]);
    pictureUpdate();
}

void TShockwaveFlash::setQuality2(const QString& quality)
{
    const QString q = quality.trimmed().toLower();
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
    static const char* const names[] = {"ShowAll", "NoBorder", "ExactFit", "NoScale"};
    m_scaleMode = std::clamp(mode, 0, 3);
    m_scale = QString::fromLatin1(names[m_scaleMode]);
    pictureUpdate();
}

void TShockwaveFlash::setLoop(bool on)
{
    m_loop = on;
    m_core->setLoop(on);
}

void TShockwaveFlash::setPlaying(bool on)
{
    if (on)
        Play();
    else
        Stop();
}

std::shared_ptr<const flash::Movie> TShockwaveFlash::movieData() const
{
    return m_core->hasMovie() ? m_core->movie() : m_header;
}

int TShockwaveFlash::TotalFrames() const
{
    const auto movie = movieData();
    if (!movie)
        return 0;
    // While streaming the header's count stands; once loading has ended, a
    // movie cut short has the frames that arrived.
    return m_readyState >= 4 ? movie->framesLoaded() : movie->frameCount();
}

// --------------------------------------------------------------- methods

void TShockwaveFlash::Play()
{
    m_core->play();
}

void TShockwaveFlash::Stop()
{
    m_core->stop();
}

void TShockwaveFlash::Rewind()
{
    if (!m_core->hasMovie())
        return;
    Stop();
    GotoFrame(0);
}

void TShockwaveFlash::GotoFrame(int frame)
{
    m_core->gotoFrame(frame);
}

int TShockwaveFlash::CurrentFrame() const
{
    return m_core->currentFrame();
}

bool TShockwaveFlash::IsPlaying() const
{
    return m_core->isPlaying();
}

void TShockwaveFlash::Zoom(int percent)
{
    if (percent <= 0)
        m_zoom = 1.0;
    else
        m_zoom = std::clamp(m_zoom * 100.0 / percent, 1.0 / 64, 64.0);
    pictureUpdate();
}

void TShockwaveFlash::setSoundMuted(bool muted)
{
    m_sound->setMuted(muted);
}
bool TShockwaveFlash::soundMuted() const
{
    return m_sound->isMuted();
}

// --------------------------------------------------------------- painting

namespace {
// Far above what any real movie takes to paint, even in a debug build.
constexpr int kScreenPaintBudgetMs = 500;
} // namespace

flash::RenderOptions TShockwaveFlash::renderOptions() const
{
    flash::RenderOptions o;
    switch (m_scaleMode) {
    case 1: o.scaleMode = flash::ScaleMode::NoBorder; break;
    case 2: o.scaleMode = flash::ScaleMode::ExactFit; break;
    case 3: o.scaleMode = flash::ScaleMode::NoScale; break;
    default: o.scaleMode = flash::ScaleMode::ShowAll; break;
    }
    const bool low = m_quality == 0 || m_quality == 2;
    o.antialias = !low;
    o.smoothBitmaps = !low;
    o.backgroundOverride = m_backgroundColor;
    o.bands = flash::screenPaintingBands();
    return o;
}

QRectF TShockwaveFlash::zoomedViewport(const QRectF& area) const
{
    if (m_zoom == 1.0)
        return area;
    const QPointF c = area.center();
    const QSizeF s = area.size() * m_zoom;
    return QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height());
}

double TShockwaveFlash::screenPixelScale(const flash::Movie& movie) const
{
    const QTransform view =
        flash::stageToViewport(movie.stageRect(), zoomedViewport(QRectF(rect())), renderOptions().scaleMode);
    return std::hypot(view.m11(), view.m12()) * 20.0 * devicePixelRatioF();
}

QColor TShockwaveFlash::idleColor() const
{
    if (m_backgroundColor >= 0)
        return QColor::fromRgb(static_cast<QRgb>(m_backgroundColor) | 0xFF000000u);
    return palette().color(QPalette::Window);
}

void TShockwaveFlash::paintPicture(QPainter& painter, const QRectF& target, int timeLimitMs) const
{
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    if (!m_core->hasMovie()) {
        painter.fillRect(target, idleColor());
    } else {
        const flash::Rgba own = m_core->stage()->backgroundColor();
        const QColor bg = m_backgroundColor >= 0 ? idleColor() : QColor(own.r, own.g, own.b);
        painter.fillRect(target, bg);
        flash::RenderOptions options = renderOptions();
        options.timeLimitMs = timeLimitMs;
        m_core->render(painter, zoomedViewport(target), options);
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
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintPicture(p, QRectF(image.rect()));
    return image;
}

QString TShockwaveFlash::notice() const
{
    return m_core->scriptsNotRun() ? QString::fromLatin1(flash::kActionScript3Notice) : QString();
}

void TShockwaveFlash::paintNotice(QPainter& painter, const QRectF& target) const
{
    const QString text = notice();
    if (text.isEmpty() || target.isEmpty())
        return;
    // A strip along the bottom of the stage, over the picture: seen where
    // the user looks, and never part of a snapshot or a print.
    const QFontMetricsF metrics(font());
    const qreal height = std::min(target.height(), std::ceil(metrics.height() + 8));
    const QRectF strip(target.left(), target.bottom() - height, target.width(), height);
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(strip, QColor(0, 0, 0, 200));
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(strip.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
        metrics.elidedText(text, Qt::ElideRight, std::max<qreal>(0, strip.width() - 12)));
    painter.restore();
}

void TShockwaveFlash::paintEvent(QPaintEvent*)
{
    // Drawn through an image: some blend modes read the pixels below them,
    // which a widget's own painter cannot give.
    const qreal ratio = devicePixelRatioF();
    // Scripts read the pointer through the pixels the clips are shown at now.
    if (flash::ScriptEngine* engine = m_core->engine(); engine && m_core->movie())
        engine->pixelScale = std::clamp(screenPixelScale(*m_core->movie()), 0.01, 100.0);
    QImage frame((QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    {
        QPainter ip(&frame);
        // A frame too heavy to paint in time (a movie's drawing over
        // thousands of clips) is painted in part: the window stays
        // responsive, and the next frame gets its own time.
        paintPicture(ip, QRectF(rect()), kScreenPaintBudgetMs);
        paintNotice(ip, QRectF(rect()));
    }
    QPainter p(this);
    // The frame is opaque (its background is filled first): copied, not blended.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), frame);
}

// ----------------------------------------------------------------- input

QPointF TShockwaveFlash::stagePoint(const QPointF& widgetPoint) const
{
    return m_core->viewportToStage(widgetPoint, zoomedViewport(QRectF(rect())), renderOptions());
}

void TShockwaveFlash::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        m_core->contextClick(stagePoint(event->position()));
        emit rightClicked(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_core->mouseDown(stagePoint(event->position()));
}

void TShockwaveFlash::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_core->mouseUp(stagePoint(event->position()));
    else if (event->button() == Qt::RightButton)
        m_core->contextClick(stagePoint(event->position()));
}

void TShockwaveFlash::mouseMoveEvent(QMouseEvent* event)
{
    m_core->mouseMove(stagePoint(event->position()));
    if (m_core->overButton())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TShockwaveFlash::leaveEvent(QEvent*)
{
    m_core->mouseLeave();
    unsetCursor();
}

void TShockwaveFlash::wheelEvent(QWheelEvent* event)
{
    // Three lines a notch, as the movie counts them.
    const int lines = event->angleDelta().y() / 40;
    if (lines != 0 && m_core->hasMovie()) {
        m_core->mouseWheel(lines);
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

void TShockwaveFlash::focusInEvent(QFocusEvent* event)
{
    if (const QClipboard* clipboard = QGuiApplication::clipboard())
        m_core->setClipboardText(clipboard->text().toStdString());
    m_core->focusIn();
    QWidget::focusInEvent(event);
}

void TShockwaveFlash::focusOutEvent(QFocusEvent* event)
{
    m_core->focusOut();
    QWidget::focusOutEvent(event);
}

namespace {

char32_t typedCharacter(const QKeyEvent* event)
{
    const QString text = event->text();
    return text.size() == 1 ? text.at(0).unicode() : 0;
}

// The editing command a key stands for in a focused text field.
std::optional<flash::PlayerCore::TextControl> textControlOf(const QKeyEvent* event)
{
    using C = flash::PlayerCore::TextControl;
    if (event->matches(QKeySequence::SelectAll))
        return C::SelectAll;
    if (event->matches(QKeySequence::Paste))
        return C::Paste;
    switch (event->key()) {
    case Qt::Key_Left: return C::MoveLeft;
    case Qt::Key_Right: return C::MoveRight;
    case Qt::Key_Home: return C::Home;
    case Qt::Key_End: return C::End;
    case Qt::Key_Backspace: return C::Backspace;
    case Qt::Key_Delete: return C::Delete;
    case Qt::Key_Return:
    case Qt::Key_Enter: return C::Enter;
    default: return std::nullopt;
    }
}

} // namespace

void TShockwaveFlash::keyReleaseEvent(QKeyEvent* event)
{
    const char32_t ch = typedCharacter(event);
    const int code = flash::flashKeyCode(event->key(), ch);
    if (code == 0 || event->isAutoRepeat() || !m_core->hasMovie()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    m_core->keyUp(code, ch);
}

void TShockwaveFlash::keyPressEvent(QKeyEvent* event)
{
    const char32_t ch = typedCharacter(event);
    const int code = flash::flashKeyCode(event->key(), ch);
    if (!m_core->hasMovie()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool taken = m_core->keyDown(code, ch);
    if (const auto control = textControlOf(event)) {
        if (*control == flash::PlayerCore::TextControl::Paste)
            m_core->setClipboardText(QGuiApplication::clipboard()->text().toStdString());
        m_core->textControl(*control);
    } else if (ch >= 32 && ch != 127) {
        m_core->textInput(ch);
    }
    // Keys no button of the movie took go on to the owner's shortcuts.
    if (!taken)
        QWidget::keyPressEvent(event);
}

void TShockwaveFlash::contextMenuEvent(QContextMenuEvent* event)
{
    // Right clicks went to rightClicked() on the press; no menu of our own.
    event->accept();
}

void TShockwaveFlash::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TShockwaveFlash::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << platform::pathOfFileUrl(url);
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    emit filesDropped(paths);
}
