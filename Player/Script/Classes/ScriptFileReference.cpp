// flash.net.FileReference and FileReferenceList: a movie asks the user for
// files to read or a place to save, and uploads or downloads one. The
// dialogs and the transfers are the owner's (OutsideWorld); the movie only
// ever learns a chosen file's name, size and dates, and hears how it went
// through its listeners. Without an owner's hook a dialog is cancelled and
// a transfer fails.

#include "Player/Script/Classes/ScriptNet.h"

#include "Player/Script/ScriptClassTable.h"

#include "Platform/Core/AtomicFile.h"

#include <filesystem>

namespace flash {

namespace {

using Args = std::vector<Value>;

// Dialog filters and names longer than these are refused with the call.
constexpr std::size_t kMaxFilters = 64;
constexpr std::size_t kMaxNameLength = 1024;

struct FileRefData : HostData {
    std::optional<FileChoice> file;
    bool busy = false;  // a dialog or a transfer is under way
    int generation = 0; // cancel() makes what is under way stale
    std::size_t bytes() const override { return sizeof(*this) + (file ? file->path.size() + file->name.size() : 0); }
};

FileRefData* fileData(const ObjectPtr& t)
{
    return t ? dynamic_cast<FileRefData*>(t->host.get()) : nullptr;
}

// "name.txt" -> ".txt"; none for a name without an extension.
Value extensionOf(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size())
        return Value();
    return Value(name.substr(dot));
}

// A browse()'s type list: an array of {description, extension}; anything
// else given in its place, or an entry without both, refuses the call.
std::optional<std::vector<std::pair<std::string, std::string>>> filtersOf(ScriptEngine& e, const Args& a)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (a.empty() || a[0].isUndefined() || a[0].isNull())
        return out;
    if (!a[0].isObject() || a[0].o->type != Object::Type::Array)
        return std::nullopt;
    if (e.arrayLength(*a[0].o) > static_cast<std::int32_t>(kMaxFilters))
        return std::nullopt;
    const std::vector<Value> entries = e.arrayValues(a[0].o); // the reads below may run scripts
    for (const Value& entry : entries) {
        const Value description = e.getMember(entry, "description");
        const Value extension = e.getMember(entry, "extension");
        if (description.isUndefined() || extension.isUndefined())
            return std::nullopt;
        out.emplace_back(e.toString(description), e.toString(extension));
    }
    return out;
}

// A new FileReference of `choice` (FileReferenceList's entries).
ObjectPtr fileObject(ScriptEngine& e, const ObjectPtr& proto, const FileChoice& choice)
{
    ObjectPtr o = e.newObject(proto);
    auto data = std::make_shared<FileRefData>();
    data->file = choice;
    o->host = data;
    makeBroadcaster(e, o);
    return o;
}

// Runs the owner's dialog (later, once the scripts have ended) and hands its choice to `chosen`.
void askUser(ScriptEngine& e, FileDialogAsk ask, std::function<void(ScriptEngine&, std::vector<FileChoice>)> chosen)
{
    e.postHostEvent([&e, ask = std::move(ask), chosen = std::move(chosen)] {
        if (!e.outside.fileDialog) {
            chosen(e, {});
            return;
        }
        e.outside.fileDialog(ask, [&e, chosen](std::vector<FileChoice> files) {
            e.postHostEvent([&e, chosen, files = std::move(files)] { chosen(e, files); });
        });
        // The time the user took to choose is not the scripts'.
        e.beginFrame();
    });
}

// A movie from the network transfers to and from its own server; one from
// disk sends nothing, and downloads only what its own folder holds.
void defaultTransfer(ScriptEngine& e, const FileTransfer& t, std::function<void(FileTransferResult)> done)
{
    if (t.upload || t.file.path.empty()) {
        done({});
        return;
    }
    const std::string target = t.file.path;
    const bool asked = e.fetch(
        t.url,
        [done, target](FetchResult& r) {
            FileTransferResult result;
            if (r.ok) {
                // The user's file is replaced only by the whole download: a full
                // disk or a failed write leaves it as it was.
                platform::AtomicFile out{std::filesystem::path(target)};
                if (out.open() && out.write(r.data.data(), r.data.size()) && out.commit())
                    result.outcome = FileTransferResult::Outcome::Complete;
            }
            done(result);
        },
        FetchOptions{FetchKind::Media, std::nullopt, {}, {}});
    (void)asked; // a refusal answers through `done` as well
}

void transfer(ScriptEngine& e, const ObjectPtr& self, FileTransfer t)
{
    FileRefData* data = fileData(self);
    if (!data)
        return;
    const int generation = data->generation;
    std::weak_ptr<Object> weak = self;
    auto finished = [&e, weak, generation, t](FileTransferResult r) {
        e.postHostEvent([&e, weak, generation, t, r] {
            const ObjectPtr file = weak.lock();
            FileRefData* d = fileData(file);
            if (!d || d->generation != generation)
                return; // cancelled meanwhile
            d->busy = false;
            const double size = t.file.size;
            switch (r.outcome) {
            case FileTransferResult::Outcome::Complete:
                if (!t.upload)
                    broadcastEvent(e, file, "onOpen");
                broadcastEvent(e, file, "onProgress", {Value(size), Value(size)});
                broadcastEvent(e, file, "onComplete");
                break;
            case FileTransferResult::Outcome::HttpError:
                broadcastEvent(e, file, "onProgress", {Value(size), Value(size)});
                broadcastEvent(e, file, "onHTTPError", {Value(r.httpStatus)});
                break;
            case FileTransferResult::Outcome::IoError:
                if (!t.upload)
                    e.trace("Error opening URL '" + t.url + "'");
                broadcastEvent(e, file, "onIOError");
                break;
            }
        });
    };
    e.postHostEvent([&e, weak, t, finished] {
        const ObjectPtr file = weak.lock();
        if (!fileData(file))
            return;
        // An upload reads the file first: the movie hears it open before anything is sent.
        if (t.upload)
            broadcastEvent(e, file, "onOpen");
        if (e.outside.fileTransfer)
            e.outside.fileTransfer(t, finished);
        else
            defaultTransfer(e, t, finished);
    });
}

// A class of the package whose objects keep a FileRefData and their own listeners.
ObjectPtr fileClass(ScriptEngine& e, const ObjectPtr& net, const char* name)
{
    ObjectPtr proto = e.newObject(e.objectProto);
    ObjectPtr ctor = e.newFunction(
        [](ScriptEngine& en, const ObjectPtr& t, Args&) {
            if (!t)
                return Value();
            t->host = std::make_shared<FileRefData>();
            makeBroadcaster(en, t);
            return Value(); // as a script class's constructor: `new` alone answers the object
        },
        proto);
    net->setOwn(e.key(name), name, Value(ctor));
    return proto;
}

// browse(typeList) of either class: true when the dialog is asked for; a
// choice goes to `chosen`, a cancel is told as onCancel.
Value browse(ScriptEngine& e, const ObjectPtr& t, const Args& a, FileDialogAsk::Kind kind,
    std::function<void(ScriptEngine&, const ObjectPtr&, FileRefData&, std::vector<FileChoice>)> chosen)
{
    auto filters = filtersOf(e, a);
    FileRefData* d = fileData(t); // after the filters, whose getters may run anything
    if (!d || d->busy || !filters)
        return Value(false);
    d->busy = true;
    std::weak_ptr<Object> weak = t;
    askUser(e, {kind, std::move(*filters), {}}, [weak, chosen](ScriptEngine& e2, std::vector<FileChoice> files) {
        const ObjectPtr self = weak.lock();
        FileRefData* data = fileData(self);
        if (!data)
            return;
        data->busy = false;
        if (files.empty())
            broadcastEvent(e2, self, "onCancel");
        else
            chosen(e2, self, *data, std::move(files));
    });
    return Value(true);
}

// ---- FileReference

// What the movie may know of the chosen file; nothing before one was chosen.
template <Value (*Read)(ScriptEngine&, const FileChoice&)> Value chosenField(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    const FileRefData* d = fileData(t);
    return d && d->file ? Read(e, *d->file) : Value();
}

Value fileName(ScriptEngine&, const FileChoice& f)
{
    return Value(f.name);
}
Value fileSize(ScriptEngine&, const FileChoice& f)
{
    return Value(f.size);
}
Value fileType(ScriptEngine&, const FileChoice& f)
{
    return extensionOf(f.name);
}
Value fileCreator(ScriptEngine&, const FileChoice&)
{
    return Value();
}

Value fileCreationDate(ScriptEngine& e, const FileChoice& f)
{
    return f.createdMs ? e.construct(e.get(e.global, "Date"), {Value(*f.createdMs)}) : Value();
}

Value fileModificationDate(ScriptEngine& e, const FileChoice& f)
{
    return f.modifiedMs ? e.construct(e.get(e.global, "Date"), {Value(*f.modifiedMs)}) : Value();
}

// browse(typeList): true when the dialog is asked for; the choice comes
// as onSelect (the file's fields filled in) or onCancel.
Value fileBrowse(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    return browse(e, t, a, FileDialogAsk::Kind::Open,
        [](ScriptEngine& e2, const ObjectPtr& self, FileRefData& data, std::vector<FileChoice> files) {
            data.file = files.front();
            broadcastEvent(e2, self, "onSelect");
        });
}

// download(url, defaultName): asks where to save, then fetches there.
Value fileDownload(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    FileRefData* d = fileData(t);
    if (!d || d->busy || a.empty() || !a[0].isString() || a[0].str().empty() || a[0].str().size() > 4096)
        return Value(false);
    const std::string url = a[0].str();
    const std::string name = a.size() > 1 && !a[1].isUndefined() ? e.toString(a[1]) : std::string();
    if (name.size() > kMaxNameLength)
        return Value(false);
    d->busy = true;
    std::weak_ptr<Object> weak = t;
    askUser(e, {FileDialogAsk::Kind::Save, {}, name}, [weak, url](ScriptEngine& e2, std::vector<FileChoice> files) {
        const ObjectPtr self = weak.lock();
        FileRefData* data = fileData(self);
        if (!data)
            return;
        if (files.empty()) {
            data->busy = false;
            broadcastEvent(e2, self, "onCancel");
            return;
        }
        data->file = files.front();
        broadcastEvent(e2, self, "onSelect");
        transfer(e2, self, {false, url, *data->file, {}});
    });
    return Value(true);
}

// upload(url, fieldName = "Filedata"): the chosen file, sent to `url`.
Value fileUpload(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    FileRefData* d = fileData(t);
    if (!d || d->busy || !d->file || a.empty() || !a[0].isString() || a[0].str().empty() || a[0].str().size() > 4096)
        return Value(false);
    const std::string field = a.size() > 1 && a[1].isString() && !a[1].str().empty() ? a[1].str() : "Filedata";
    d->busy = true;
    transfer(e, t, {true, a[0].str(), *d->file, field});
    return Value(true);
}

Value fileCancel(ScriptEngine&, const ObjectPtr& t, Args&)
{
    if (FileRefData* d = fileData(t)) {
        ++d->generation;
        d->busy = false;
    }
    return Value();
}

const ClassMember kFileReferenceMembers[] = {
    classAccessor("name", chosenField<fileName>, nullptr),
    classAccessor("size", chosenField<fileSize>, nullptr),
    classAccessor("type", chosenField<fileType>, nullptr),
    classAccessor("creator", chosenField<fileCreator>, nullptr),
    classAccessor("creationDate", chosenField<fileCreationDate>, nullptr),
    classAccessor("modificationDate", chosenField<fileModificationDate>, nullptr),
    classMethod("browse", fileBrowse),
    classMethod("download", fileDownload),
    classMethod("upload", fileUpload),
    classMethod("cancel", fileCancel),
};

// ---- FileReferenceList: several files at once, as FileReferences in fileList.

Value listBrowse(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    return browse(e, t, a, FileDialogAsk::Kind::OpenMany,
        [](ScriptEngine& e2, const ObjectPtr& self, FileRefData&, std::vector<FileChoice> files) {
            std::vector<Value> entries;
            for (const FileChoice& f : files)
                entries.emplace_back(fileObject(e2, e2.classTables.fileReferenceProto.lock(), f));
            e2.put(self, "fileList", Value(e2.newArray(std::move(entries))));
            broadcastEvent(e2, self, "onSelect");
        });
}

const ClassMember kFileReferenceListMembers[] = {
    classMethod("browse", listBrowse),
};

} // namespace

void broadcastEvent(ScriptEngine& e, const ObjectPtr& self, const char* name, std::vector<Value> more)
{
    std::vector<Value> args{Value(name), Value(self)};
    args.insert(args.end(), more.begin(), more.end());
    e.callMethod(Value(self), "broadcastMessage", std::move(args));
}

void makeBroadcaster(ScriptEngine& e, const ObjectPtr& self)
{
    const Value broadcaster = e.get(e.global, "AsBroadcaster");
    if (broadcaster.isObject())
        e.callMethod(broadcaster, "initialize", {Value(self)});
}

void installFileReference(ScriptEngine& e, const ObjectPtr& net)
{
    ObjectPtr proto = fileClass(e, net, "FileReference");
    installMembers(e, proto, kFileReferenceMembers);
    e.classTables.fileReferenceProto = proto;
    installMembers(e, fileClass(e, net, "FileReferenceList"), kFileReferenceListMembers);
}

} // namespace flash
