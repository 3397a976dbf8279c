// XML: parsing text into a tree of nodes (parseXML, the constructor) and
// loading it (load, sendAndLoad) through the same sandbox as loadVariables:
// what was read arrives on a later frame, through onData, then onLoad.
// Nothing is sent anywhere: sendAndLoad only reads its answer's file.

#include "Player/ScriptEngine.h"

#include <QXmlStreamReader>

namespace flash {

namespace {

// Nodes one parse makes; a document past it keeps what was read so far.
constexpr std::size_t kMaxXmlNodes = 100000;
// The stack it is compared with includes the document itself, so 256 elements can be nested; one
// more ends the parse.
constexpr int kMaxXmlDepth = 256;

enum { ElementNode = 1, TextNode = 3 };

// Looked up through the global on each call, so a class or prototype that a script replaced is
// followed. If either is not an object, the plain object prototype serves.
ObjectPtr protoOf(ScriptEngine& e, const char* klass)
{
    const Value ctor = e.get(e.global, klass);
    const Value proto = ctor.isObject() ? e.get(ctor.o, "prototype") : Value();
    return proto.isObject() ? proto.o : e.objectProto;
}

// Each link is written even when null, because the XMLNode constructor copies over whatever it
// enumerates here. Any type but 1 is treated like text: the string becomes nodeValue and nodeName
// is null.
ObjectPtr newNode(ScriptEngine& e, int type, const std::string& nameOrValue)
{
    ObjectPtr n = e.newObject(protoOf(e, "XMLNode"));
    e.put(n, "nodeType", Value(static_cast<double>(type)));
    e.put(n, "nodeName", type == ElementNode ? Value(nameOrValue) : Value::null());
    e.put(n, "nodeValue", type == ElementNode ? Value::null() : Value(nameOrValue));
    e.put(n, "attributes", Value(e.newObject(e.objectProto)));
    e.put(n, "childNodes", Value(e.newArray()));
    e.put(n, "parentNode", Value::null());
    e.put(n, "firstChild", Value::null());
    e.put(n, "lastChild", Value::null());
    e.put(n, "previousSibling", Value::null());
    e.put(n, "nextSibling", Value::null());
    return n;
}

void appendNode(ScriptEngine& e, const ObjectPtr& parent, const ObjectPtr& child)
{
    const Value kids = e.get(parent, "childNodes");
    // Read before the child goes in, since the old last child becomes its previous sibling.
    // Appending b after a gives b.previousSibling = a, a.nextSibling = b and lastChild = b, while
    // firstChild stays a.
    const Value last = e.get(parent, "lastChild");
    if (kids.isObject())
        e.callMethod(kids, "push", {Value(child)});
    e.put(child, "parentNode", Value(parent));
    e.put(child, "previousSibling", last.isObject() ? last : Value::null());
    if (last.isObject())
        e.put(last.o, "nextSibling", Value(child));
    else
        e.put(parent, "firstChild", Value(child));
    e.put(parent, "lastChild", Value(child));
}

// The text's nodes under `doc` (its old children dropped); status as the
// player reports it: 0 parsed, -9 malformed.
void parseInto(ScriptEngine& e, const ObjectPtr& doc, const std::string& text)
{
    e.put(doc, "childNodes", Value(e.newArray()));
    e.put(doc, "firstChild", Value::null());
    e.put(doc, "lastChild", Value::null());
    const bool ignoreWhite = e.toBool(e.get(doc, "ignoreWhite"));
    QXmlStreamReader reader(QByteArray::fromStdString(text));
    // The elements whose end tag has not come yet, innermost last. The document sits at the bottom
    // and is not popped, so open.back() is a valid parent throughout.
    std::vector<ObjectPtr> open{doc};
    std::size_t nodes = 0;
    while (!reader.atEnd() && nodes < kMaxXmlNodes) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Charged when the node count is a multiple of 1024, so a long document cannot outrun the
        // script's budget.
        if ((nodes & 1023) == 0)
            e.checkBudget();
        if (token == QXmlStreamReader::StartElement) {
            if (open.size() > kMaxXmlDepth)
                break;
            ObjectPtr n = newNode(e, ElementNode, reader.qualifiedName().toString().toStdString());
            const ObjectPtr attrs = e.get(n, "attributes").o;
            for (const QXmlStreamAttribute& a : reader.attributes())
                e.put(attrs, a.qualifiedName().toString().toStdString(), Value(a.value().toString().toStdString()));
            appendNode(e, open.back(), n);
            open.push_back(n);
            ++nodes;
        } else if (token == QXmlStreamReader::EndElement) {
            if (open.size() > 1)
                open.pop_back();
        } else if (token == QXmlStreamReader::Characters) {
            // Skipped blanks make no node and do not count towards the limit.
            if (ignoreWhite && reader.isWhitespace())
                continue;
            appendNode(e, open.back(), newNode(e, TextNode, reader.text().toString().toStdString()));
            ++nodes;
        } else if (token == QXmlStreamReader::DTD) {
            e.put(doc, "docTypeDecl", Value(reader.text().toString().toStdString()));
        }
    }
    // Text that merely ends early is judged by the stack: "<a><b></b>" leaves a open and gives -9,
    // while empty text leaves only the document and gives 0. Stopping at a limit inside an element
    // gives -9 too.
    const bool bad = reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError;
    e.put(doc, "status", Value(bad || open.size() > 1 ? -9.0 : 0.0));
}

} // namespace

void ScriptEngine::installXml()
{
    using Args = std::vector<Value>;
    auto method = [this](const ObjectPtr& o, const char* name, NativeFunction f) {
        o->setOwn(key(name), name, Value(newFunction(std::move(f))), Property::DontEnum);
    };
    ObjectPtr nodeProto = newObject(objectProto);
    global->setOwn(key("XMLNode"), "XMLNode",
        Value(newFunction([](ScriptEngine& e, const ObjectPtr& t, Args& a) {
            // The object under construction already exists, so a full node is built aside and its
            // members are copied onto it. newNode makes a plain object with the right prototype
            // and does not come back through this constructor.
            if (t) {
                const int type = a.empty() ? ElementNode : static_cast<int>(e.toNumber(a[0]));
                ObjectPtr n = newNode(e, type, a.size() > 1 ? e.toString(a[1]) : std::string());
                for (const std::string& name : e.enumerate(n))
                    e.put(t, name, e.get(n, name));
            }
            return Value(t);
        }, nodeProto)),
        Property::DontEnum);

    // Documents inherit from the node prototype, so whatever is put there reaches them too.
    ObjectPtr xmlProto = newObject(nodeProto);
    global->setOwn(key("XML"), "XML",
        Value(newFunction([](ScriptEngine& e, const ObjectPtr& t, Args& a) {
            if (!t)
                return Value();
            e.put(t, "nodeType", Value(static_cast<double>(ElementNode)));
            e.put(t, "nodeName", Value::null());
            e.put(t, "loaded", Value());
            // Null and undefined give an empty document; converted to text they would be parsed as
            // content.
            parseInto(e, t, a.empty() || a[0].isNullish() ? std::string() : e.toString(a[0]));
            return Value(t);
        }, xmlProto)),
        Property::DontEnum);
    method(xmlProto, "parseXML", [](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        if (t)
            parseInto(e, t, a.empty() ? std::string() : e.toString(a[0]));
        return Value();
    });
    method(xmlProto, "load", [](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        if (!t || a.empty())
            return Value(false);
        // Set before the request is queued. The member is undefined after construction, false
        // while a load is pending, and takes the outcome in onData.
        e.put(t, "loaded", Value(false));
        return Value(e.queueLoad(t, e.toString(a[0]), false));
    });
    // sendAndLoad(url, target): the answer goes to `target`; nothing is sent.
    method(xmlProto, "sendAndLoad", [](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        if (!t || a.size() < 2 || !a[1].isObject())
            return Value(false);
        e.put(a[1].o, "loaded", Value(false));
        return Value(e.queueLoad(a[1].o, e.toString(a[0]), false));
    });
    // The default onData: the text parsed, then onLoad(success).
    method(xmlProto, "onData", [](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        if (!t)
            return Value();
        // An undefined argument marks a failed load, and the old tree is then kept. An empty
        // string is a success and parses to an empty document.
        const bool ok = !a.empty() && !a[0].isUndefined();
        if (ok)
            parseInto(e, t, e.toString(a[0]));
        // Stored after the tree is built and before onLoad is called, so the handler finds both in
        // place. Success means that text arrived: a malformed document still reports true, with
        // the error in status.
        e.put(t, "loaded", Value(ok));
        const Value onLoad = e.get(t, "onLoad");
        if (onLoad.isObject() && onLoad.o->isFunction())
            e.call(onLoad, t, {Value(ok)});
        return Value();
    });
}

} // namespace flash
