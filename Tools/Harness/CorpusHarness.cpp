/*
 * Reads a corpus test from its folder, plays its movie in a flash::PlayerCore at a fixed pace, and
 * scores the resulting trace lines and pictures against the recorded ones. readTest turns
 * test.toml, output.txt and input.json into a CorpusTest, which play takes to fill a Played. The
 * comparisons in the test and the pictures in the run share one index, so pictures[i] belongs to
 * comparisons[i]. After a run, firstDifference judges lines and comparePicture judges one picture;
 * neither needs a player. Within play, a tick goes frame first, then sockets, then input, then
 * pictures, and the results depend on that order.
 */
#include "Tools/Harness/CorpusHarness.h"

#include "Player/Model/Movie.h"
#include "Player/Display/MovieImports.h"
#include "Player/Script/Classes/ScriptNet.h"
#include "Tools/Harness/StandIns.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <iostream>

namespace harness {

namespace {

QString findMovie(const QDir& dir, const TinyToml& toml)
{
    // A path named in the toml counts only if the file exists in the test's folder; otherwise the
    // next key is tried, then the fallbacks below.
    for (const char* key : {"swf", "swf_path", "movie"}) {
        const QString p = toml.text(QString::fromLatin1(key));
        if (!p.isEmpty() && QFileInfo::exists(dir.filePath(p)))
            return dir.filePath(p);
    }
    if (QFileInfo::exists(dir.filePath(QStringLiteral("test.swf"))))
        return dir.filePath(QStringLiteral("test.swf"));
    // A lone .swf needs no name, but with several there is no telling which is meant, so the empty
    // result makes readTest fail with "no movie".
    const QStringList swfs = dir.entryList({QStringLiteral("*.swf")}, QDir::Files);
    return swfs.size() == 1 ? dir.filePath(swfs.front()) : QString();
}

// The picture of a test without comparison tables.
QString findLoneExpected(const QDir& dir)
{
    for (const QString& c : {QStringLiteral("expected.png"), dir.dirName() + QStringLiteral(".png")})
        if (QFileInfo::exists(dir.filePath(c)))
            return dir.filePath(c);
    // Last resort: the folder's single picture. Names starting with "actual" do not count, so such
    // a picture lying beside the expected one does not make the choice ambiguous. With none or
    // several left the result is empty, and readTest then adds no comparison.
    QStringList pngs;
    for (const QString& p : dir.entryList({QStringLiteral("*.png")}, QDir::Files))
        if (!p.startsWith(u"actual"))
            pngs << p;
    return pngs.size() == 1 ? dir.filePath(pngs.front()) : QString();
}

// The Flash key code and character of a key as input.json names it. A
// character key's character comes as the TextInput after it (a dead key
// types none, the next key what the two make): the key itself types none
// here. Named keys type their own, the control keys their control
// characters, as a window system gives them.
std::pair<int, char32_t> keyOf(const QJsonValue& key)
{
    // An object such as {"Char": "a"} names a character key, while a plain string such as "Enter"
    // names a key from the table further down. The two forms differ in the second value: character
    // keys always give 0 there, which readInputJson later fills from the text that follows.
    if (key.isObject()) {
        const QString c = key.toObject().value(QStringLiteral("Char")).toString();
        if (c.isEmpty())
            return {0, 0};
        // toUcs4 joins a surrogate pair into one code point, so a character outside the basic
        // plane is not cut in half.
        const char32_t ch = c.toUcs4().value(0);
        // A letter's key code is that of its capital, whichever case was typed: 'a' is 97 and
        // gives 97 - 97 + 65 = 65, the same as 'A'.
        if (ch >= 'a' && ch <= 'z')
            return {static_cast<int>(ch - 'a' + 'A'), 0};
        if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
            return {static_cast<int>(ch), 0};
        // Both characters of one key share its code, as ';' and ':' both give 186, since the code
        // stands for the key and not for what it typed.
        static const std::map<char32_t, int> punctuation = {{';', 186}, {':', 186}, {'=', 187}, {'+', 187}, {',', 188},
            {'<', 188}, {'-', 189}, {'_', 189}, {'.', 190}, {'>', 190}, {'/', 191}, {'?', 191}, {'`', 192}, {'~', 192},
            {'[', 219}, {'{', 219}, {'\\', 220}, {'|', 220}, {']', 221}, {'}', 221}, {'\'', 222}, {'"', 222}};
        const auto it = punctuation.find(ch);
        return {it != punctuation.end() ? it->second : ch > 32 && ch < 127 ? static_cast<int>(ch) : 0, 0};
    }
    static const std::map<QString, std::pair<int, char32_t>> named = {{QStringLiteral("Tab"), {9, U'\t'}},
        {QStringLiteral("Enter"), {13, U'\r'}}, {QStringLiteral("Escape"), {27, U'\x1b'}},
        {QStringLiteral("Space"), {32, U' '}}, {QStringLiteral("Backspace"), {8, U'\b'}},
        {QStringLiteral("Delete"), {46, U'\x7f'}}, {QStringLiteral("LeftShift"), {16, 0}},
        {QStringLiteral("RightShift"), {16, 0}}, {QStringLiteral("Shift"), {16, 0}},
        {QStringLiteral("LeftControl"), {17, 0}}, {QStringLiteral("Control"), {17, 0}},
        {QStringLiteral("LeftAlt"), {18, 0}}, {QStringLiteral("Left"), {37, 0}}, {QStringLiteral("Up"), {38, 0}},
        {QStringLiteral("Right"), {39, 0}}, {QStringLiteral("Down"), {40, 0}}, {QStringLiteral("Home"), {36, 0}},
        {QStringLiteral("End"), {35, 0}}, {QStringLiteral("PageUp"), {33, 0}}, {QStringLiteral("PageDown"), {34, 0}},
        {QStringLiteral("Insert"), {45, 0}}, {QStringLiteral("ArrowLeft"), {37, 0}},
        {QStringLiteral("ArrowUp"), {38, 0}}, {QStringLiteral("ArrowRight"), {39, 0}},
        {QStringLiteral("ArrowDown"), {40, 0}}, {QStringLiteral("CapsLock"), {20, 0}}};
    const QString name = key.toString();
    // F1 to F12 are 112 to 123.
    if (name.size() >= 2 && name.size() <= 3 && name.front() == u'F') {
        bool ok = false;
        // The digits after the F must form a whole number from 1 to 12: "F5" gives 111 + 5 = 116.
        // Anything else, such as "F13", falls through to the table.
        const int n = name.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 12)
            return {111 + n, 0};
    }
    // An unknown name gives key code 0 and no character. The event is still kept and handed to the
    // movie.
    const auto it = named.find(name);
    return it != named.end() ? it->second : std::pair<int, char32_t>{0, 0};
}

// Passes one event on to the player. The frame rectangle is in twips, 20 to a pixel, hence the
// division: with a scale factor of 2 and a rectangle starting at x = 200 twips, device pixel 100
// becomes 100 / 2 + 200 / 20 = 60. The scale factor must not be zero; readTest keeps the one it
// reads within 0.01 to 100.
void give(flash::PlayerCore& core, const InputEvent& e, double scaleFactor)
{
    // The input's pixels are the device's, counted from the picture's corner,
    // which shows the movie's frame rectangle from its own top-left corner on.
    const QPointF pos = e.pos / scaleFactor + (core.movie() ? core.movie()->stageRect().topLeft() / 20.0 : QPointF());
    switch (e.kind) {
    case InputEvent::MouseMove: core.mouseMove(pos); break;
    case InputEvent::MouseDown:
        // A button that is neither left nor right only moves the pointer to where it was pressed,
        // so the movie still sees the new position.
        if (e.leftButton)
            core.mouseDown(pos);
        else if (e.rightButton)
            core.contextClick(pos);
        else
            core.mouseMove(pos);
        break;
    case InputEvent::MouseUp:
        if (e.leftButton)
            core.mouseUp(pos);
        else if (e.rightButton)
            core.contextClick(pos);
        else
            core.mouseMove(pos);
        break;
    case InputEvent::MouseWheel: core.mouseWheel(e.delta); break;
    case InputEvent::KeyDown: core.keyDown(e.keyCode, e.ch); break;
    case InputEvent::KeyUp: core.keyUp(e.keyCode, e.ch); break;
    case InputEvent::TextInput: core.textInput(e.ch); break;
    case InputEvent::Clipboard: core.setClipboardText(e.text); break;
    case InputEvent::FocusGained: core.focusIn(); break;
    case InputEvent::FocusLost: core.focusOut(); break;
    case InputEvent::TextControl: {
        using C = flash::PlayerCore::TextControl;
        // Control names that are not in this table are passed over without a word, so an input
        // file may hold more of them than the player knows.
        static const std::map<std::string, C> controls = {{"MoveLeft", C::MoveLeft}, {"MoveRight", C::MoveRight},
            {"Home", C::Home}, {"End", C::End}, {"SelectAll", C::SelectAll}, {"Backspace", C::Backspace},
            {"Delete", C::Delete}, {"Enter", C::Enter}, {"Paste", C::Paste}};
        if (const auto it = controls.find(e.text); it != controls.end())
            core.textControl(it->second);
        break;
    }
    // giveFrameInput ends the frame's input at a Wait before calling this function; the case keeps
    // the switch complete over the kinds handled here.
    case InputEvent::Wait: break;
    }
}

// Draws the player's present state at the size asked for. ExactFit stretches the movie to fill
// that size, so the result can be compared pixel by pixel with an expected picture of the same
// size.
QImage picture(const flash::PlayerCore& core, QSize size, bool lowQuality)
{
    flash::RenderOptions options;
    options.timeLimitMs = 2000;
    options.scaleMode = flash::ScaleMode::ExactFit;
    // low quality draws without antialiasing or bitmap smoothing
    options.antialias = options.smoothBitmaps = !lowQuality;
    QImage actual(size, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the image is converted; a painter must be done
        // with an image before its pixels are read. The plain ARGB32 returned is what
        // comparePicture needs, as it reads the scan lines as QRgb.
        QPainter p(&actual);
        core.render(p, QRectF(QPointF(0, 0), QSizeF(size)), options);
    }
    return actual.convertToFormat(QImage::Format_ARGB32);
}

// Writes bytes as a list of two-digit hex numbers: "AB" gives "[41, 42]", and an empty body gives
// "[]".
std::string hexBytes(const std::string& body)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out = "[";
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Where char is signed, a byte of 128 or more would be negative, and shifting it would
        // give a negative index into the digits.
        const auto b = static_cast<unsigned char>(body[i]);
        if (i)
            out += ", ";
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out + "]";
}

} // namespace

// A file that cannot be opened gives no events, the same as an empty one. readTest relies on this
// and records separately, in hasInput, whether the file exists.
std::vector<InputEvent> readInput(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return readInputJson(f.readAll());
}

// Works in two passes: the first turns the JSON array into events in order, the second gives key
// events the character they typed, which needs a look at the events that follow. JSON that does
// not parse, or is not an array, gives an empty list.
std::vector<InputEvent> readInputJson(const QByteArray& json)
{
    std::vector<InputEvent> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) {
        const QJsonObject o = v.toObject();
        const QString type = o.value(QStringLiteral("type")).toString();
        InputEvent e;
        const QJsonArray pos = o.value(QStringLiteral("pos")).toArray();
        if (pos.size() == 2)
            e.pos = QPointF(pos[0].toDouble(), pos[1].toDouble());
        // An event without a "btn" counts as the left button, so the right one must be named. Any
        // other name, such as "Middle", leaves both flags false, which give() treats as a mere
        // move.
        e.leftButton = o.value(QStringLiteral("btn")).toString(QStringLiteral("Left")) == QLatin1String("Left");
        e.rightButton = o.value(QStringLiteral("btn")).toString() == QLatin1String("Right");
        if (type == u"MouseMove")
            e.kind = InputEvent::MouseMove;
        else if (type == u"MouseDown")
            e.kind = InputEvent::MouseDown;
        else if (type == u"MouseUp")
            e.kind = InputEvent::MouseUp;
        else if (type == u"MouseWheel") {
            e.kind = InputEvent::MouseWheel;
            // the turn in lines, given as a number or inside a delta object
            const QJsonValue lines = o.contains(QStringLiteral("lines"))
                                         ? o.value(QStringLiteral("lines"))
                                         : o.value(QStringLiteral("delta")).toObject().value(QStringLiteral("Lines"));
            // The cast drops the fraction toward zero: 1.5 lines become 1, and -0.5 becomes 0.
            e.delta = static_cast<int>(lines.toDouble());
        } else if (type == u"KeyDown" || type == u"KeyUp") {
            e.kind = type == u"KeyDown" ? InputEvent::KeyDown : InputEvent::KeyUp;
            std::tie(e.keyCode, e.ch) = keyOf(o.value(QStringLiteral("key")));
        } else if (type == u"TextInput") {
            e.kind = InputEvent::TextInput;
            // the character, or its code point as a number
            const QJsonValue c = o.value(QStringLiteral("codepoint"));
            e.ch = c.isDouble() ? static_cast<char32_t>(c.toInt()) : c.toString().toUcs4().value(0);
        } else if (type == u"TextControl") {
            e.kind = InputEvent::TextControl;
            e.text = o.value(QStringLiteral("code")).toString().toStdString();
        } else if (type == u"SetClipboardText") {
            e.kind = InputEvent::Clipboard;
            e.text = o.value(QStringLiteral("text")).toString().toStdString();
        } else if (type == u"FocusGained")
            e.kind = InputEvent::FocusGained;
        else if (type == u"FocusLost")
            e.kind = InputEvent::FocusLost;
        else if (type == u"Wait")
            e.kind = InputEvent::Wait;
        else
            continue;
        // Events of an unknown type never get here: the continue above drops them, and they do not
        // end a frame as a Wait does.
        out.push_back(e);
    }
    // A key that typed one character comes with it, as a window system
    // gives a key press its text: the movie hears what it typed while the
    // key goes down. A dead key (no text) or one that typed two characters
    // (a dead key's and its own) comes without.
    // Its release comes with the same text.
    std::map<int, char32_t> typed;
    for (std::size_t i = 0; i < out.size(); ++i) {
        InputEvent& e = out[i];
        // A release follows its press in the list, so the character is already known by key code.
        // A key released without an earlier press finds no entry and keeps 0.
        if (e.kind == InputEvent::KeyUp && e.ch == 0)
            e.ch = typed[e.keyCode];
        if (e.kind != InputEvent::KeyDown)
            continue;
        // Looks for exactly one TextInput directly after the press. Press A, text "a", release A:
        // press and release both get 'a'. With two texts in a row, or any other event between
        // press and text, the press stays without. A named key such as Enter already has its
        // character and is left alone. The TextInput itself stays in the list, so it is still
        // given after the press.
        const bool oneTyped = e.ch == 0 && i + 1 < out.size() && out[i + 1].kind == InputEvent::TextInput
                              && (i + 2 >= out.size() || out[i + 2].kind != InputEvent::TextInput);
        if (oneTyped)
            e.ch = out[i + 1].ch;
        // Stored even when it is 0, so that a press that typed nothing does not leave its release
        // with the character of an earlier press of the same key.
        typed[e.keyCode] = e.ch;
    }
    return out;
}

// Gives the events from next up to the following Wait and returns where the next frame must go on.
// For MouseDown, Wait, MouseUp, a call with 0 gives the press and returns 2, and a call with 2
// gives the release and returns 3. Once the list is used up, it returns next unchanged.
std::size_t giveFrameInput(
    flash::PlayerCore& core, const std::vector<InputEvent>& input, std::size_t next, double scaleFactor)
{
    while (next < input.size()) {
        // The index moves on before the test for Wait, so the Wait is used up too. Otherwise each
        // later call would stop at the same Wait and the rest of the input would never arrive.
        const InputEvent& e = input[next++];
        if (e.kind == InputEvent::Wait)
            break;
        give(core, e, scaleFactor);
    }
    return next;
}

// Gathers all that play and the comparisons need. It fails only when test.toml cannot be read or
// no movie is found; other missing files or values leave defaults. The error text is written only
// on failure and only if the caller passed a place for it.
std::optional<CorpusTest> readTest(const QString& tomlPath, bool pictures, QString* error)
{
    auto fail = [error](const char* why) {
        if (error)
            *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    QFile f(tomlPath);
    if (!f.open(QIODevice::ReadOnly))
        return fail("cannot read test.toml");
    const QString text = QString::fromUtf8(f.readAll());
    const TinyToml toml(text);
    const QDir dir = QFileInfo(tomlPath).dir();
    CorpusTest t;
    t.dir = dir.absolutePath();
    t.moviePath = findMovie(dir, toml);
    if (t.moviePath.isEmpty())
        return fail("no movie");
    // num_ticks goes before num_frames, and with neither the movie runs for one tick. The clamp
    // guarantees at least one tick and bounds how long a test can take.
    t.frames = std::clamp(toml.integer(QStringLiteral("num_ticks"), QString(), false)
                              .value_or(toml.integer(QStringLiteral("num_frames"), QString(), false).value_or(1)),
        1, kMaxTicks);
    // "known_failure = true", or a failure of a named kind ("known_failure.panic = ...").
    t.knownFailure = toml.flag(QStringLiteral("known_failure")) || toml.flag(QStringLiteral("ignore"))
                     || QRegularExpression(QStringLiteral("(?m)^\\s*known_failure\\.")).match(text).hasMatch();
    t.logFetch = toml.flag(QStringLiteral("log_fetch"));
    static const QRegularExpression lowQuality(QStringLiteral("quality\\s*=\\s*[\"']low[\"']"));
    // The setting counts wherever it stands in the text, since it may sit in a table or inside an
    // inline one.
    t.lowQuality = toml.find(QStringLiteral("with_renderer")).value_or(QString()).contains(lowQuality)
                   || text.contains(lowQuality);
    // player_options.viewport_dimensions = { width = W, height = H, scale_factor = S }: a screen of W/S x H/S.
    static const QRegularExpression viewport(QStringLiteral("viewport_dimensions\\s*=\\s*\\{([^}]*)\\}"));
    if (const auto vp = viewport.match(text); vp.hasMatch()) {
        // A field that is absent or does not parse gives 0, which fails the size check below or,
        // for the scale, selects 1.
        auto field = [&vp](const char* name) {
            const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*([0-9.]+)").arg(QLatin1String(name)));
            const auto m = re.match(vp.captured(1));
            return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
        };
        const double scale = field("scale_factor") > 0 ? field("scale_factor") : 1.0;
        const double w = field("width") / scale, h = field("height") / scale;
        // A width of 800, a height of 600 and a scale of 2 make a screen of 400 x 300. The check
        // comes before the casts because a double outside the range of int has no defined int
        // value. A size outside these limits leaves screen and scaleFactor at their defaults.
        if (w >= 1 && h >= 1 && w <= 100000 && h <= 100000) {
            t.screen = QSize(static_cast<int>(w), static_cast<int>(h));
            t.scaleFactor = std::clamp(scale, 0.01, 100.0);
        }
    }
    // The other two settings are read only once epsilon is a number of zero or more; without it,
    // lines must match exactly.
    if (const auto eps = toml.find(QStringLiteral("epsilon"), QStringLiteral("approximations"), false)) {
        bool ok = false;
        const double e = TinyToml::unquote(*eps).toDouble(&ok);
        if (ok && e >= 0) {
            t.approximations.epsilon = e;
            t.approximations.bareNumbers =
                TinyToml::unquote(toml.find(QStringLiteral("bare_numbers"), QStringLiteral("approximations"), false)
                                      .value_or(QString()))
                == QLatin1String("true");
            t.approximations.numberPatterns =
                tomlStrings(toml.find(QStringLiteral("number_patterns"), QStringLiteral("approximations"), false)
                                .value_or(QString()));
        }
    }
    QFile out(dir.filePath(QStringLiteral("output.txt")));
    // Without an output.txt the expected lines stay empty.
    if (out.open(QIODevice::ReadOnly))
        t.expectedLines = linesOf(QString::fromUtf8(out.readAll()));
    const QString inputPath = dir.filePath(QStringLiteral("input.json"));
    t.hasInput = QFileInfo::exists(inputPath);
    t.input = readInput(inputPath);

    QStringList names = toml.comparisons();
    // Sorting by name fixes the order of the comparisons, and with it the index that the run's
    // pictures share.
    names.sort();
    for (const QString& name : names) {
        const QString table = QStringLiteral("image_comparisons.") + name;
        Comparison c;
        c.name = name;
        c.expectedPath = dir.filePath(name + QStringLiteral(".expected.png"));
        // A comparison may hold several checks, each with its own tolerance and outlier limit, and
        // must pass them all. Without such tables its own table serves as the single check.
        // Missing values count as 0, which demands identical pixels.
        QStringList checkTables = toml.arrayTables(table + QStringLiteral(".checks"));
        if (checkTables.isEmpty())
            checkTables << table;
        for (const QString& tt : checkTables)
            c.checks.push_back({toml.integer(QStringLiteral("tolerance"), tt, false).value_or(0),
                toml.integer(QStringLiteral("max_outliers"), tt, false).value_or(0)});
        // A number picks the tick after which the picture is taken, capped at kMaxTicks;
        // "fs_command" waits for the movie's first fscommand. Any other text leaves both unset,
        // and play then takes the picture at the test's last frame, as it does without a trigger.
        if (const auto trigger = toml.find(QStringLiteral("trigger"), table, false)) {
            bool ok = false;
            const int tick = TinyToml::unquote(*trigger).toInt(&ok);
            if (ok && tick >= 1)
                c.tick = std::min(tick, kMaxTicks);
            else
                c.onFsCommand = TinyToml::unquote(*trigger) == QLatin1String("fs_command");
        }
        t.comparisons.push_back(c);
    }
    // A test without comparison tables gets one unnamed comparison if the caller wants pictures
    // and a fitting file is found. Its limits come from the top of the toml.
    if (t.comparisons.empty() && pictures) {
        Comparison c;
        c.expectedPath = findLoneExpected(dir);
        c.checks.push_back({toml.integer(QStringLiteral("tolerance")).value_or(0),
            toml.integer(QStringLiteral("max_outliers")).value_or(0)});
        if (!c.expectedPath.isEmpty())
            t.comparisons.push_back(c);
    }
    return t;
}

// Runs the movie from its first frame and collects trace lines and pictures. An unreadable or
// unparsable movie sets error and returns before any player exists.
Played play(const CorpusTest& test, bool scripts, bool takePictures)
{
    Played run;
    QFile mf(test.moviePath);
    if (!mf.open(QIODevice::ReadOnly)) {
        run.error = QStringLiteral("cannot read the movie");
        return run;
    }
    const QByteArray bytes = mf.readAll();
    auto movie = flash::Movie::parse(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    if (!movie) {
        run.error = QStringLiteral("not a movie");
        return run;
    }
    // Set from the movie itself, before the ActionScript 3 check, so it tells whether there are
    // scripts even when the caller turned them off or the movie is not played.
    run.scripts = movie->hasActionTags();
    // An ActionScript 3 movie is reported and not played: the result has as3 set, no error, no
    // lines and no pictures, so a caller must look at as3 before comparing.
    if (movie->usesActionScript3()) {
        run.as3 = true;
        return run;
    }
    const QString folder = QFileInfo(test.moviePath).absolutePath();
    flash::PlayerOptions options;
    options.scripts = scripts;
    // Every frame one frame period long: a run's trace does not hang on the machine's speed.
    options.clock = flash::ScriptClock::Fixed;
    // Nor on a fresh seed for random().
    options.randomSeed = flash::kFixedRandomSeed;
    options.imports = flash::loadImports(*movie, folder);
    // A movie from disk: its scripts load from its own folder and below, as in the player.
    options.loadBaseFolder = folder.toStdString();
    // The test's folder stands as the root of file addresses: what a movie
    // reads as its address does not depend on where the corpus lies.
    options.movieAddress = "file:///" + QFileInfo(test.moviePath).fileName().toStdString();
    options.screenWidth = test.screen.width();
    options.screenHeight = test.screen.height();
    options.outside = corpusOutsideWorld(test.dir);
    // Sockets reach only the test's own stand-in server, wherever the movie asked to connect.
    SocketStandIn sockets(QDir(test.dir).filePath(QStringLiteral("socket.json")));
    options.outside.connectSocket = [&run, &test, &sockets](
                                        const std::string& host, int port) -> std::shared_ptr<flash::SocketChannel> {
        if (test.logFetch) {
            run.lines << QStringLiteral("Navigator::connect_socket");
            run.lines << QStringLiteral("    Host: %1; Port: %2").arg(QString::fromStdString(host)).arg(port);
        }
        return sockets.active() ? flash::openTcpChannel("127.0.0.1", sockets.port()) : nullptr;
    };
    options.pixelScale = test.scaleFactor;
    // The expected outputs were recorded at UTC+05:45: local times read
    // as they did there, whatever zone the machine running the tests is in.
    // Set once, as the first movie starts.
    static const bool zoned = [] {
        ::setenv("TZ", "<+0545>-05:45", 1);
        ::tzset();
        return true;
    }();
    (void)zoned;
    flash::PlayerCore core(movie, std::move(options));
    // Trace output and the fetch log below share this sink, so they stand in run.lines in the
    // order they happened.
    auto line = [&run](const std::string& s) { run.lines << QString::fromStdString(s); };
    core.onTrace = line;
    // Told beside the run, never inside the trace it is compared by.
    core.onScriptsStopped = [&test](const std::string& message) {
        std::cerr << test.moviePath.toStdString() << ": " << message << '\n';
    };
    bool fsCommand = false;
    // Any command sets the flag, whatever its name and arguments.
    core.onFsCommand = [&](const std::string&, const std::string&) { fsCommand = true; };
    if (test.logFetch) {
        core.onNavigate = [&](const std::string& url, const std::string& target, const flash::UrlForm& form) {
            line("Navigator::navigate_to_url:");
            line("  URL: " + url);
            line("  Target: " + target);
            // An address opened without a form has no method, and then neither method nor
            // parameters are written.
            if (!form.method.empty()) {
                line("  Method: " + form.method);
                for (const auto& [name, value] : form.variables)
                    line("  Param: " + name + "=" + value);
            }
        };
        core.onFetch = [&](const flash::FetchRequest& r) {
            line("Navigator::fetch:");
            line("  URL: " + r.url);
            line("  Method: " + r.method);
            if (r.method == "POST") {
                line("  Mime-Type: " + r.contentType);
                line("  Body: " + hexBytes(r.body));
            }
        };
    }

    // A picture is drawn at the size of its expected file. A file that cannot be loaded has an
    // empty size, and the tick loop then takes no picture for it.
    std::vector<QSize> sizes(test.comparisons.size());
    int lastTick = test.frames;
    if (takePictures) {
        run.pictures.resize(test.comparisons.size());
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            sizes[i] = QImage(test.comparisons[i].expectedPath).size();
            // A trigger past the test's last frame lengthens the run: with 10 frames and a trigger
            // at tick 15, 15 ticks are played, while a comparison without a trigger is still taken
            // at 10. Without pictures the run ends at test.frames.
            lastTick = std::max(lastTick, test.comparisons[i].tick.value_or(0));
        }
    }
    std::size_t next = 0;
    bool fsTaken = false;
    for (int tick = 1; tick <= lastTick; ++tick) {
        // Cleared at the start of the tick, so the flag covers commands sent by the frame's
        // scripts as well as those that the input sets off later in the same tick.
        fsCommand = false;
        core.advanceFrame();
        sockets.settle();
        // After each frame (the first one's scripts have set the movie up).
        next = giveFrameInput(core, test.input, next, test.scaleFactor);
        for (std::size_t i = 0; takePictures && i < test.comparisons.size(); ++i) {
            const Comparison& c = test.comparisons[i];
            // Three cases in order: the first tick with an fscommand, a numbered tick, or the
            // test's last frame. The picture shows the movie after this tick's input.
            const bool now = c.onFsCommand ? fsCommand && !fsTaken : c.tick ? *c.tick == tick : tick == test.frames;
            if (now && !sizes[i].isEmpty())
                run.pictures[i] = picture(core, sizes[i], test.lowQuality);
        }
        // Updated after the loop over all comparisons, so that several waiting for an fscommand
        // all get their picture from the same tick.
        fsTaken = fsTaken || fsCommand;
    }
    return run;
}

// Splits text at any of the three line endings and drops empty lines at the end: "a\r\nb\r\n\r\n"
// gives "a" and "b". Empty lines in the middle stay, as they count in the comparison.
QStringList linesOf(QString text)
{
    // The pair goes first; turning lone carriage returns into newlines before it would make two
    // breaks out of one.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

namespace {

// Reads the whole text as one number, with blanks around it allowed. NaN and the infinities are
// matched here in the spelling scripts print them in.
std::optional<double> numberIn(const QString& text)
{
    const QString t = text.trimmed();
    if (t == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (t == u"Infinity" || t == u"-Infinity")
        return t.startsWith(u'-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

bool near(double a, double b, double epsilon)
{
    // NaN equals nothing, not even itself, so two of them are declared equal here and a NaN
    // against a number is a difference.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Needed for the infinities: infinity minus infinity is NaN, which would fail the test against
    // epsilon.
    if (a == b)
        return true;
    return std::abs(a - b) <= epsilon;
}

// The line with each pattern's captured numbers taken out, and those numbers.
std::pair<QString, std::vector<QString>> numbersTakenOut(const QString& line, const QRegularExpression& pattern)
{
    QString rest;
    std::vector<QString> numbers;
    qsizetype at = 0;
    for (auto it = pattern.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (int g = 1; g <= pattern.captureCount(); ++g) {
            // A group that took no part in the match starts at -1, and one nested in a group
            // already taken starts before at. Both are skipped, so no stretch of the line is taken
            // out twice.
            if (m.capturedStart(g) < at)
                continue;
            // The placeholder marks where a number stood. With the pattern "([0-9]+)", "a1b" and
            // "ab1" would both leave "ab" without it and seem to agree.
            rest += line.mid(at, m.capturedStart(g) - at) + QChar(0xFFFC);
            numbers.push_back(m.captured(g));
            at = m.capturedEnd(g);
        }
    }
    rest += line.mid(at);
    return {rest, numbers};
}

// Tries the cheapest test first: equal text, then both lines as bare numbers, then the patterns.
// With an epsilon of 0.01, "1.005" and "1" agree as bare numbers.
bool linesAgree(const QString& want, const QString& have, const Approximations& approx,
    const std::vector<QRegularExpression>& patterns)
{
    if (want == have)
        return true;
    if (approx.bareNumbers) {
        const auto a = numberIn(want), b = numberIn(have);
        if (a && b && near(*a, *b, approx.epsilon))
            return true;
    }
    for (const QRegularExpression& pattern : patterns) {
        const auto [wantRest, wantNumbers] = numbersTakenOut(want, pattern);
        const auto [haveRest, haveNumbers] = numbersTakenOut(have, pattern);
        // A pattern can excuse a difference only if it finds numbers, the text around them is the
        // same and their count matches. One pattern must account for the whole difference; two
        // that each explain half of it do not add up.
        if (wantNumbers.empty() || wantRest != haveRest || wantNumbers.size() != haveNumbers.size())
            continue;
        bool all = true;
        for (std::size_t i = 0; i < wantNumbers.size() && all; ++i) {
            const auto a = numberIn(wantNumbers[i]), b = numberIn(haveNumbers[i]);
            all = a && b && near(*a, *b, approx.epsilon);
        }
        if (all)
            return true;
    }
    return false;
}

} // namespace

// Takes the quoted strings out of a TOML array, in order. Brackets, commas and blanks between them
// are skipped, so the array may span lines, and an empty text gives an empty list.
QStringList tomlStrings(const QString& array)
{
    QStringList out;
    const QString a = array.trimmed();
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QChar quote = a[i];
        if (quote != u'"' && quote != u'\'')
            continue;
        QString s;
        // The loop stops on the closing quote, and the outer loop's step then moves past it, so
        // that quote does not open a new string.
        for (++i; i < a.size() && a[i] != quote; ++i) {
            // Only double quotes know escapes; in single quotes a backslash is plain text. A
            // pattern for digits may thus be written "\\d" or '\d', and both give \d.
            if (quote == u'"' && a[i] == u'\\' && i + 1 < a.size()) {
                const QChar e = a[++i];
                s += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
            } else {
                s += a[i];
            }
        }
        out << s;
    }
    return out;
}

// Returns a description of the first pair of lines that do not agree, counted from 1, or an empty
// string when all agree.
QString firstDifference(const QStringList& expected, const QStringList& got, const Approximations& approx)
{
    std::vector<QRegularExpression> patterns;
    // The patterns are compiled once for all lines. One that is invalid or has no capture group is
    // left out, as it could take no number from a line.
    for (const QString& p : approx.numberPatterns)
        if (QRegularExpression re(p); re.isValid() && re.captureCount() > 0)
            patterns.push_back(re);
    // Runs to the end of the longer list, so surplus or absent lines are differences too, shown
    // against "<end>".
    for (qsizetype i = 0; i < std::max(got.size(), expected.size()); ++i) {
        const QString want = i < expected.size() ? expected[i] : QStringLiteral("<end>");
        const QString have = i < got.size() ? got[i] : QStringLiteral("<end>");
        // Both texts go into the message in a single arg call, so a "%3" within the expected line
        // is not taken for a place to fill.
        if (!linesAgree(want, have, approx, patterns))
            return QStringLiteral("line %1: expected \"%2\", got \"%3\"").arg(i + 1).arg(want, have);
    }
    return {};
}

// Scores a picture in two ways: against the test's own checks, and by a looser share of close
// pixels that tells a near miss from a wrong picture. The actual image must already be in ARGB32,
// as picture() returns it, since its scan lines are read as QRgb.
PictureScore comparePicture(const Comparison& c, const QImage& expectedIn, const QImage& actual)
{
    PictureScore s;
    const QImage expected = expectedIn.convertToFormat(QImage::Format_ARGB32);
    // Sizes that differ end the comparison here, before pixels are read at places one image may
    // not have. A run that took no picture holds a null image and ends here too.
    if (actual.size() != expected.size()) {
        s.note = QStringLiteral("no picture taken");
        return s;
    }
    std::vector<int> outliers(c.checks.size());
    int largest = 0;
    const int w = expected.width(), h = expected.height();
    for (int y = 0; y < h; ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // A pixel's difference is that of its worst channel, alpha included, so (10, 10, 10)
            // against (10, 14, 11) counts as 4.
            const int d = std::max({std::abs(qRed(a[x]) - qRed(e[x])), std::abs(qGreen(a[x]) - qGreen(e[x])),
                std::abs(qBlue(a[x]) - qBlue(e[x])), std::abs(qAlpha(a[x]) - qAlpha(e[x]))});
            largest = std::max(largest, d);
            // One pass counts for every check at once. A difference equal to the tolerance is
            // still within it.
            for (std::size_t k = 0; k < c.checks.size(); ++k)
                outliers[k] += d > c.checks[k].tolerance;
        }
    }
    s.maxDiff = largest;
    // Means that all checks passed, not that the pictures are identical. With a tolerance of 2 and
    // 10 outliers allowed, ten pixels off by 3 pass and eleven fail; maxDiff still says 3.
    s.exact = true;
    for (std::size_t k = 0; k < c.checks.size(); ++k)
        if (outliers[k] > c.checks[k].maxOutliers) {
            s.exact = false;
            if (!s.note.isEmpty())
                s.note += QStringLiteral(", ");
            s.note += QStringLiteral("%1 pixels over %2").arg(outliers[k]).arg(c.checks[k].tolerance);
        }
    // The share of expected pixels matched within kCloseLevels by the actual
    // pixel at the same place or one of its eight neighbours.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= kCloseLevels && std::abs(qGreen(a) - qGreen(b)) <= kCloseLevels
               && std::abs(qBlue(a) - qBlue(b)) <= kCloseLevels && std::abs(qAlpha(a) - qAlpha(b)) <= kCloseLevels;
    };
    qint64 matched = 0;
    for (int y = 0; y < h; ++y) {
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            bool ok = false;
            // Goes through the rows above, at and below the pixel and stops at the first match.
            // Rows and columns outside the picture are skipped, so a corner pixel has three
            // neighbours instead of eight.
            for (int dy = -1; dy <= 1 && !ok; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h)
                    continue;
                const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(yy));
                ok = near(e[x], a[x]) || (x > 0 && near(e[x], a[x - 1])) || (x + 1 < w && near(e[x], a[x + 1]));
            }
            matched += ok;
        }
    }
    // The width becomes a double before the multiplication, so a large picture cannot overflow an
    // int. An empty picture gives 0 instead of a division by zero.
    s.closeShare = w && h ? static_cast<double>(matched) / (static_cast<double>(w) * h) : 0;
    return s;
}

} // namespace harness
