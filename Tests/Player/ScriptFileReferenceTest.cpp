// FileReference and FileReferenceList: the owner's dialog and transfer
// answers reach the movie's listeners, in order, once the scripts have ended.

#include "Tests/Player/ScriptGraphicsSupport.h"

#include "Platform/Core/AtomicFile.h"

#include <QTemporaryDir>

#include <cerrno>
#include <fstream>
#include <iterator>

using namespace graphicstest;
using flash::FileChoice;
using flash::FileTransferResult;
using flash::ObjectPtr;

namespace {

using Outcome = FileTransferResult::Outcome;

// A listener that writes down each event it hears ("onSelect", "onProgress 5/5", ...).
Value recorder(V8Movie& m, std::vector<std::string>& heard)
{
    // A plain script object is enough to listen: what matters is that it carries functions under
    // the event names set below.
    Value listener(m.e().newObject(m.e().objectProto));
    for (const char* name :
        {"onSelect", "onCancel", "onOpen", "onProgress", "onComplete", "onHTTPError", "onIOError"}) {
        // Each handler captures the event name by value, which is fine because the names are
        // string literals, and the list by reference, so the caller's vector must still exist
        // whenever events are run.
        m.set(listener, name,
            Value(m.e().newFunction([&heard, name](flash::ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a) {
                std::string line = name;
                // The first argument is left out of the line. The second follows a space and later
                // ones a slash, so two further arguments of 5 and 5 give "onProgress 5/5" and a
                // single 500 gives "onHTTPError 500".
                for (std::size_t i = 1; i < a.size(); ++i)
                    line += (i == 1 ? " " : "/") + e.toString(a[i]);
                heard.push_back(line);
                return Value();
            })));
    }
    return listener;
}

// What the owner will reply, and a record of what it was asked. The hooks hold this by reference,
// so it has to stay alive while the movie can still call them.
struct Answers {
    std::vector<FileChoice> files; // what the dialog gives; none cancels
    // Left empty, no transfer hook is installed at all, which is a different case from a hook that
    // answers with IoError.
    std::optional<FileTransferResult> transfer;
    std::vector<flash::FileDialogAsk> asked;
};

void answerWith(V8Movie& m, Answers& answers)
{
    // The hook answers before it returns, so any delay before the listeners hear of it comes from
    // the engine's event queue and not from the dialog.
    m.e().outside.fileDialog = [&answers](const flash::FileDialogAsk& ask, auto done) {
        answers.asked.push_back(ask);
        done(answers.files);
    };
    // This is tested once, at installation, so the transfer must be filled in before answerWith is
    // called.
    if (answers.transfer)
        m.e().outside.fileTransfer = [&answers](const flash::FileTransfer&, auto done) { done(*answers.transfer); };
}

TEST(ScriptFileReference, DialogAndTransferAnswersReachTheListenersInOrder)
{
    // The size of 5 comes back in "onProgress 5/5". The empty fourth value leaves creationDate
    // undefined, and the 1000.0 is read back through modificationDate's getTime.
    const FileChoice report{"/tmp/x/report.pdf", "report.pdf", 5, {}, 1000.0};
    struct Case {
        const char* name;
        const char* call; // browse, download or upload (after a browse)
        std::vector<FileChoice> files;
        std::optional<FileTransferResult> transfer;
        std::vector<std::string> heard;
    };
    // Failures differ by direction: a failed download goes from onSelect straight to onIOError,
    // while a failed upload has already given onOpen. An HTTP error comes later still, after
    // progress has reached 5/5.
    const std::vector<Case> cases = {
        {"browseCancelled", "browse", {}, {}, {"onCancel"}},
        {"browseChosen", "browse", {report}, {}, {"onSelect"}},
        {"downloadCancelled", "download", {}, {}, {"onCancel"}},
        {"downloadDone", "download", {report}, FileTransferResult{Outcome::Complete, 200},
            {"onSelect", "onOpen", "onProgress 5/5", "onComplete"}},
        {"downloadFailed", "download", {report}, FileTransferResult{Outcome::IoError, 0}, {"onSelect", "onIOError"}},
        {"uploadDone", "upload", {report}, FileTransferResult{Outcome::Complete, 200},
            {"onSelect", "onOpen", "onProgress 5/5", "onComplete"}},
        {"uploadHttpError", "upload", {report}, FileTransferResult{Outcome::HttpError, 500},
            {"onSelect", "onOpen", "onProgress 5/5", "onHTTPError 500"}},
        {"uploadFailed", "upload", {report}, FileTransferResult{Outcome::IoError, 0},
            {"onSelect", "onOpen", "onIOError"}},
        // without the owner's transfer a movie from disk sends nothing
        {"uploadWithoutOwner", "upload", {report}, {}, {"onSelect", "onOpen", "onIOError"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V8Movie m(boxesV8());
        Answers answers{c.files, c.transfer, {}};
        answerWith(m, answers);
        std::vector<std::string> heard;
        const Value ref = m.make("net", "FileReference");
        m.call(ref, "addListener", {recorder(m, heard)});
        EXPECT_TRUE(m.get(ref, "name").isUndefined());
        const std::string call = c.call;
        bool asked = false;
        if (call == "download") {
            // A download asks for its own save dialog, so no browse goes before it.
            asked = m.e().toBool(m.call(ref, "download", {Value("http://example.com/r.pdf"), Value("r.pdf")}));
        } else {
            asked = m.e().toBool(m.call(ref, "browse"));
            EXPECT_TRUE(heard.empty()) << "answers come once the scripts have ended";
            // Delivers the browse answer first, since an upload is refused until a file has been
            // chosen.
            m.e().runHostEvents();
            if (call == "upload")
                asked = m.e().toBool(m.call(ref, "upload", {Value("http://example.com/up")}));
        }
        EXPECT_TRUE(asked);
        // For a download this one run carries everything, from the dialog's answer to the last
        // transfer event.
        m.e().runHostEvents();
        EXPECT_EQ(heard, c.heard);
        if (!c.files.empty()) {
            EXPECT_EQ(m.str(ref, "name"), "report.pdf");
            EXPECT_EQ(m.str(ref, "type"), ".pdf");
            EXPECT_EQ(m.num(ref, "size"), 5);
            EXPECT_TRUE(m.get(ref, "creationDate").isUndefined());
            EXPECT_EQ(m.e().toNumber(m.call(m.get(ref, "modificationDate"), "getTime")), 1000);
        } else {
            EXPECT_TRUE(m.get(ref, "size").isUndefined());
        }
        if (call == "download") {
            ASSERT_EQ(answers.asked.size(), 1u);
            // The suggested name is the script's second argument, "r.pdf", whereas the reference
            // takes its name from the file chosen, "report.pdf".
            EXPECT_EQ(answers.asked[0].kind, flash::FileDialogAsk::Kind::Save);
            EXPECT_EQ(answers.asked[0].defaultName, "r.pdf");
        }
    }
}

TEST(ScriptFileReference, RefusedCallsAskNothing)
{
    V8Movie m(boxesV8());
    // The transfer is set to succeed, so a missing onComplete at the end can only come from the
    // cancel.
    Answers answers{{{"", "a.txt", 1, {}, {}}}, FileTransferResult{Outcome::Complete, 200}, {}};
    answerWith(m, answers);
    const Value ref = m.make("net", "FileReference");
    EXPECT_FALSE(m.e().toBool(m.call(ref, "upload", {Value("http://example.com/up")}))) << "no file chosen yet";
    EXPECT_FALSE(m.e().toBool(m.call(ref, "download", {Value("")})));
    EXPECT_FALSE(m.e().toBool(m.call(ref, "browse", {m.array({m.object({{"description", Value("Text")}})})})))
        << "a filter without its extensions";
    // Filters must come as an array of objects; a bare pattern string is refused.
    EXPECT_FALSE(m.e().toBool(m.call(ref, "browse", {Value("*.txt")})));
    EXPECT_TRUE(m.e().toBool(
        m.call(ref, "browse", {m.array({m.object({{"description", Value("Text")}, {"extension", Value("*.txt")}})})})));
    // The first browse still counts as open, although the hook has already answered, because its
    // events have not been run.
    EXPECT_FALSE(m.e().toBool(m.call(ref, "browse"))) << "one dialog at a time";
    m.e().runHostEvents();
    // Only the one accepted browse reached the owner; none of the refused calls did.
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].filters, (std::vector<std::pair<std::string, std::string>>{{"Text", "*.txt"}}));
    // A cancelled transfer is heard of no more.
    std::vector<std::string> heard;
    // Added after the browse has been answered, so the list starts without an onSelect.
    m.call(ref, "addListener", {recorder(m, heard)});
    EXPECT_TRUE(m.e().toBool(m.call(ref, "upload", {Value("http://example.com/up")})));
    // Cancelling before the events run still lets onOpen through, but drops the progress and
    // completion that would have followed.
    m.call(ref, "cancel");
    m.e().runHostEvents();
    EXPECT_EQ(heard, std::vector<std::string>{"onOpen"});
}

TEST(ScriptFileReference, ListHoldsAFileReferencePerChosenFile)
{
    V8Movie m(boxesV8());
    Answers answers{{{"", "a.txt", 1, {}, {}}, {"", "b.png", 2, {}, {}}}, {}, {}};
    answerWith(m, answers);
    std::vector<std::string> heard;
    const Value list = m.make("net", "FileReferenceList");
    m.call(list, "addListener", {recorder(m, heard)});
    EXPECT_TRUE(m.get(list, "fileList").isUndefined());
    EXPECT_TRUE(m.e().toBool(m.call(list, "browse")));
    m.e().runHostEvents();
    EXPECT_EQ(heard, std::vector<std::string>{"onSelect"});
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].kind, flash::FileDialogAsk::Kind::OpenMany);
    const Value files = m.get(list, "fileList");
    EXPECT_EQ(m.num(files, "length"), 2);
    EXPECT_EQ(m.str(m.get(files, "1"), "name"), "b.png");
    EXPECT_EQ(m.num(m.get(files, "1"), "size"), 2);
    EXPECT_TRUE(m.e().instanceOf(m.get(files, "0"), m.cls("net", "FileReference").o));
    // Without an owner's dialog the choice is cancelled.
    m.e().outside = {};
    // The second listener writes to the same vector, so the earlier onSelect has to go first.
    heard.clear();
    const Value other = m.make("net", "FileReferenceList");
    m.call(other, "addListener", {recorder(m, heard)});
    EXPECT_TRUE(m.e().toBool(m.call(other, "browse")));
    m.e().runHostEvents();
    EXPECT_EQ(heard, std::vector<std::string>{"onCancel"});
    EXPECT_TRUE(m.get(other, "fileList").isUndefined());
}

} // namespace

// A download without the owner's transfer replaces the chosen file only with
// the whole download: a disk that fills up half-way leaves the file as it was.
TEST(ScriptFileReference, DownloadReplacesTheChosenFileWhole)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("report.pdf").toStdString();
    for (const bool diskFull : {false, true}) {
        SCOPED_TRACE(diskFull ? "disk full" : "written");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the movie starts. Truncating also removes what the previous round downloaded.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "the user's own file";
        V8Movie m(boxesV8());
        // 19 is the length of the text just written. With no transfer given, the player does the
        // download itself.
        Answers answers{{FileChoice{path, "report.pdf", 19, {}, {}}}, {}, {}};
        answerWith(m, answers);
        m.e().outside.standInWeb = [](const flash::FetchRequest&) {
            flash::FetchResult r;
            r.ok = true;
            r.data = std::string(64 * 1024, 'd');
            return std::optional<flash::FetchResult>(r);
        };
        // The plus turns the captureless lambda into a function pointer, giving both arms of the
        // conditional a common type.
        platform::setWriteStepHook(diskFull ? +[](platform::WriteStep step, std::size_t& size) {
            if (step != platform::WriteStep::Data)
                return 0;
            // Shortening the size as well as returning ENOSPC imitates a disk that takes at most
            // 100 bytes of a write and then fills up.
            size = std::min<std::size_t>(size, 100);
            return ENOSPC;
        } : nullptr);
        std::vector<std::string> heard;
        const Value ref = m.make("net", "FileReference");
        m.call(ref, "addListener", {recorder(m, heard)});
        ASSERT_TRUE(
            m.e().toBool(m.call(ref, "download", {Value("http://example.com/report.pdf"), Value("report.pdf")})));
        // Events and loads are run in turn, because the dialog's answer has to arrive before the
        // download can load, and its outcome is heard only afterwards.
        for (int round = 0; round < 4; ++round) {
            m.e().runHostEvents();
            m.e().runPendingLoads();
        }
        // Cleared before the next round, so that the cut-off does not reach later writes.
        platform::setWriteStepHook(nullptr);
        std::ifstream in(path, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (diskFull) {
            EXPECT_EQ(now, "the user's own file");
            EXPECT_EQ(heard.back(), "onIOError");
        } else {
            // Compared inside EXPECT_TRUE so that a mismatch prints a byte count and not 64 KiB of
            // text.
            EXPECT_TRUE(now == std::string(64 * 1024, 'd')) << now.size() << " bytes";
            EXPECT_EQ(heard.back(), "onComplete");
        }
    }
}
