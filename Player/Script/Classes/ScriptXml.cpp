// XML: parsing text into a tree of nodes (parseXML, the constructor), the
// tree back to markup (toString), and loading (load, sendAndLoad) through
// the engine's one fetch step, as loadVariables: what was read arrives on a
// later frame, through onData, then onLoad. sendAndLoad sends the document
// only to a network movie's own server; a movie from disk sends nothing.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace flash {

namespace {

// A list read last to first (kept in the order opposite to the one scripts see).
template <class List> struct Reversed {
    const List& list;
    auto begin() const { return list.rbegin(); }
    auto end() const { return list.rend(); }
};
template <class List> Reversed<List> reversed(const List& list)
{
    return {list};
}

// Nodes one parse makes; a document past it keeps what was read so far.
constexpr std::size_t kMaxXmlNodes = 100000;
constexpr int kMaxXmlDepth = 256;

enum { ElementNode = 1, TextNode = 3 };

ObjectPtr protoOf(ScriptEngine& e, const char* klass)
{
    const Value ctor = e.get(e.global, klass);
    const Value proto = ctor.isObject() ? e.get(ctor.o, "prototype") : Value();
    return proto.isObject() ? proto.o : e.objectProto;
}

// Every node a parse, createElement, createTextNode or cloneNode makes:
// its name or text counts against the movie's memory budget with it.
ObjectPtr newNode(ScriptEngine& e, int type, const std::string& nameOrValue)
{
    const Value text = e.checkString(nameOrValue);
    ObjectPtr n = e.newObject(protoOf(e, "XMLNode"));
    e.put(n, "nodeType", Value(static_cast<double>(type)));
    e.put(n, "nodeName", type == ElementNode ? text : Value::null());
    e.put(n, "nodeValue", type == ElementNode ? Value::null() : text);
    // As in the player, attributes inherit nothing (no toString, no __proto__).
    e.put(n, "attributes", Value(e.newObject(nullptr)));
    e.put(n, "childNodes", Value(e.newArray()));
    e.put(n, "parentNode", Value::null());
    e.put(n, "firstChild", Value::null());
    e.put(n, "lastChild", Value::null());
    e.put(n, "previousSibling", Value::null());
    e.put(n, "nextSibling", Value::null());
    return n;
}

// A child's place in its parent's list and in the childNodes copy of it.
void chargeChild(ScriptEngine& e)
{
    e.charge(2 * sizeof(Value));
}

void appendNode(ScriptEngine& e, const ObjectPtr& parent, const ObjectPtr& child)
{
    const Value kids = e.get(parent, "childNodes");
    const Value last = e.get(parent, "lastChild");
    chargeChild(e);
    parent->elements.push_back(Value(child));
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

// The children array of a node, when it has one. A node keeps its children
// in its own `elements`, out of the movie's reach: childNodes is a copy,
// made anew whenever the children change (what a movie put into it goes).
ObjectPtr childrenOf(ScriptEngine& e, const ObjectPtr& node)
{
    const Value kids = node ? e.get(node, "childNodes") : Value();
    return kids.isObject() && kids.o->type == Object::Type::Array ? kids.o : nullptr;
}

void refreshChildNodes(ScriptEngine& e, const ObjectPtr& parent)
{
    const ObjectPtr kids = childrenOf(e, parent);
    if (!kids)
        return;
    if (kids->spread) {
        // The elements come back dense; the array's other members stay.
        std::vector<std::string> indices;
        for (const auto& [name, p] : kids->props) {
            std::int32_t i;
            if (wrappedIndex(name, i))
                indices.push_back(name);
        }
        for (const std::string& name : indices)
            kids->removeOwn(name);
        kids->spread = false;
    }
    kids->elements = parent->elements;
    kids->holesAfter = 0;
}

// firstChild, lastChild and the siblings' links again from the children array.
void relink(ScriptEngine& e, const ObjectPtr& parent)
{
    const ObjectPtr kids = childrenOf(e, parent);
    if (!kids)
        return;
    refreshChildNodes(e, parent);
    const std::vector<Value> list = parent->elements; // the stores below may run setters that change it
    e.put(parent, "firstChild", list.empty() ? Value::null() : list.front());
    e.put(parent, "lastChild", list.empty() ? Value::null() : list.back());
    for (std::size_t k = 0; k < list.size(); ++k) {
        e.checkBudgetStep(); // a loop of appends to one node relinks them all each time
        if (!list[k].isObject())
            continue;
        e.put(list[k].o, "previousSibling", k > 0 ? list[k - 1] : Value::null());
        e.put(list[k].o, "nextSibling", k + 1 < list.size() ? list[k + 1] : Value::null());
    }
}

// Takes a node out of its parent's children.
void detach(ScriptEngine& e, const ObjectPtr& node)
{
    const Value parent = e.get(node, "parentNode");
    if (const ObjectPtr kids = parent.isObject() ? childrenOf(e, parent.o) : nullptr) {
        std::erase_if(parent.o->elements, [&](const Value& v) { return v.isObject() && v.o == node; });
        relink(e, parent.o);
    }
    e.put(node, "parentNode", Value::null());
    e.put(node, "previousSibling", Value::null());
    e.put(node, "nextSibling", Value::null());
}

// Puts `child` among `parent`'s children before `before` (at the end when
// null). A node never goes into itself or into one of its own descendants.
bool isChildOf(const ObjectPtr& parent, const ObjectPtr& child)
{
    return std::any_of(
        parent->elements.begin(), parent->elements.end(), [&](const Value& v) { return v.isObject() && v.o == child; });
}

bool insertChild(ScriptEngine& e, const ObjectPtr& parent, const ObjectPtr& child, const ObjectPtr& before)
{
    const ObjectPtr kids = childrenOf(e, parent);
    if (!kids || !child || !childrenOf(e, child))
        return false;
    int guard = 0;
    for (Value up = Value(parent); up.isObject() && guard < 4096; up = e.get(up.o, "parentNode"), ++guard)
        if (up.o == child)
            return false;
    if (before && before == child)
        return false;
    detach(e, child);
    std::vector<Value>& list = parent->elements;
    auto at = list.end();
    if (before) {
        at = std::find_if(list.begin(), list.end(), [&](const Value& v) { return v.isObject() && v.o == before; });
        if (at == list.end())
            return false;
    }
    chargeChild(e);
    list.insert(at, Value(child));
    e.put(child, "parentNode", Value(parent));
    relink(e, parent);
    return true;
}

ObjectPtr cloneOf(ScriptEngine& e, const ObjectPtr& node, bool deep, int depth)
{
    const int type = static_cast<int>(e.toNumber(e.get(node, "nodeType")));
    const Value name = e.get(node, type == ElementNode ? "nodeName" : "nodeValue");
    ObjectPtr copy = newNode(e, type, name.isNullish() ? std::string() : e.toString(name));
    if (type == ElementNode && name.isNullish())
        e.put(copy, "nodeName", Value::null());
    const Value attrs = e.get(node, "attributes");
    const ObjectPtr into = e.get(copy, "attributes").o;
    if (attrs.isObject())
        for (const std::string& key : e.enumerate(attrs.o))
            e.put(into, key, e.get(attrs.o, key));
    if (deep && depth < kMaxXmlDepth)
        if (childrenOf(e, node)) {
            const std::vector<Value> list = node->elements;
            for (const Value& k : list)
                if (k.isObject())
                    insertChild(e, copy, cloneOf(e, k.o, true, depth + 1), nullptr);
        }
    return copy;
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Character and entity references as the player decodes them; anything
// else (an unknown name, a bad number) stays as written.
std::string decodeEntities(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const std::size_t semi = s.find(';', i + 1);
        if (semi == std::string_view::npos || semi - i > 12) {
            out += s[i];
            continue;
        }
        const std::string_view name = s.substr(i + 1, semi - i - 1);
        static const std::pair<std::string_view, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        bool done = false;
        for (const auto& [n, c] : named)
            if (name == n) {
                out += c;
                done = true;
            }
        if (!done && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            char* stop = nullptr;
            const unsigned long code = digits.empty() ? 0 : std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            if (!digits.empty() && stop && *stop == 0 && code > 0 && code <= 0x10FFFF) {
                const char32_t c = static_cast<char32_t>(code);
                out += QString::fromUcs4(&c, 1).toStdString();
                done = true;
            }
        }
        if (!done) {
            out += s[i];
            continue;
        }
        i = semi;
    }
    return out;
}

// One reading of a text into a document: where it is in the text, the
// elements open, and how it went so far.
struct XmlReader {
    ScriptEngine& e;
    const ObjectPtr& doc;
    std::string_view t;
    bool ignoreWhite = false;
    Value idMap;
    std::vector<std::pair<ObjectPtr, std::string>> open;
    std::size_t nodes = 0;
    std::string xmlDecl;
    bool hasXmlDecl = false;
    int status = 0;
    std::size_t i = 0;

    XmlReader(ScriptEngine& engine, const ObjectPtr& document, std::string_view text)
        : e(engine), doc(document), t(text)
    {}

    void addText(std::string value)
    {
        if (ignoreWhite && std::all_of(value.begin(), value.end(), isXmlSpace))
            return;
        appendNode(e, open.back().first, newNode(e, TextNode, value));
        ++nodes;
    }

    // Where `closer` starts in `rest`, or 0 (with status set to `fault`) when it never comes.
    std::size_t closedBy(std::string_view rest, std::string_view opener, std::string_view closer, int fault)
    {
        const std::size_t end = rest.find(closer, opener.size());
        if (end == std::string_view::npos) {
            status = fault;
            return 0;
        }
        return end;
    }

    // A DOCTYPE, its internal subset's brackets skipped over.
    void readDocType(std::string_view rest)
    {
        std::size_t end = 2;
        int brackets = 0;
        for (; end < rest.size(); ++end) {
            if (rest[end] == '[')
                ++brackets;
            else if (rest[end] == ']')
                --brackets;
            else if (rest[end] == '>' && brackets <= 0)
                break;
        }
        if (end >= rest.size()) {
            status = -4;
        } else {
            e.put(doc, "docTypeDecl", e.checkString(std::string(rest.substr(0, end + 1))));
            i += end + 1;
        }
    }

    void readEndTag(std::string_view rest)
    {
        const std::size_t gt = rest.find('>');
        if (gt == std::string_view::npos) {
            status = -6;
            return;
        }
        std::string_view name = rest.substr(2, gt - 2);
        while (!name.empty() && isXmlSpace(name.back()))
            name.remove_suffix(1);
        if (open.size() == 1)
            status = -10;
        else if (name != open.back().second)
            status = -9;
        else
            open.pop_back();
        i += gt + 1;
    }

    // A start tag's attributes from `p` on, up to its ">" or "/>" (`empty`);
    // answers whether the tag was closed.
    bool readAttributes(std::string_view rest, std::size_t& p,
        std::vector<std::pair<std::string, std::string>>& attributes, bool& empty)
    {
        bool closed = false;
        while (p < rest.size() && status == 0) {
            while (p < rest.size() && isXmlSpace(rest[p]))
                ++p;
            if (p >= rest.size())
                break;
            if (rest[p] == '>') {
                closed = true;
                ++p;
                break;
            }
            if (rest.substr(p).starts_with("/>")) {
                closed = empty = true;
                p += 2;
                break;
            }
            const std::size_t nameStart = p;
            while (p < rest.size() && !isXmlSpace(rest[p]) && rest[p] != '=' && rest[p] != '>' && rest[p] != '/')
                ++p;
            const std::string attribute(rest.substr(nameStart, p - nameStart));
            while (p < rest.size() && isXmlSpace(rest[p]))
                ++p;
            if (attribute.empty() || p >= rest.size() || rest[p] != '=') {
                status = -6;
                break;
            }
            ++p;
            while (p < rest.size() && isXmlSpace(rest[p]))
                ++p;
            if (p >= rest.size() || (rest[p] != '"' && rest[p] != '\'')) {
                status = -6;
                break;
            }
            const std::size_t close = rest.find(rest[p], p + 1);
            if (close == std::string_view::npos) {
                status = -8;
                break;
            }
            attributes.emplace_back(attribute, decodeEntities(rest.substr(p + 1, close - p - 1)));
            p = close + 1;
        }
        return closed;
    }

    // A start tag: its name, then attributes, then ">" or "/>". False when
    // the reading stops here.
    bool readStartTag(std::string_view rest)
    {
        std::size_t p = 1;
        while (p < rest.size() && !isXmlSpace(rest[p]) && rest[p] != '>' && rest[p] != '/')
            ++p;
        const std::string name(rest.substr(1, p - 1));
        if (name.empty()) {
            status = -6;
            return false;
        }
        std::vector<std::pair<std::string, std::string>> attributes;
        bool empty = false;
        const bool closed = readAttributes(rest, p, attributes, empty);
        if (status == 0 && !closed)
            status = -6;
        if (status != 0)
            return false;
        if (open.size() > kMaxXmlDepth)
            return false;
        ObjectPtr n = newNode(e, ElementNode, name);
        const ObjectPtr attrs = e.get(n, "attributes").o;
        // Kept last to first, so that they enumerate in the order written.
        for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) {
            auto& [key, value] = *it;
            // An element with an id is found by it in the document's idMap.
            if (key == "id" && idMap.isObject())
                e.setMember(idMap, value, Value(n));
            e.put(attrs, key, e.checkString(std::move(value)));
        }
        appendNode(e, open.back().first, n);
        ++nodes;
        if (!empty)
            open.emplace_back(n, name);
        i += p;
        return true;
    }

    // The node (or run of text) at `i`; false when the reading stops here.
    bool step()
    {
        if (t[i] != '<') {
            const std::size_t lt = std::min(t.find('<', i), t.size());
            addText(decodeEntities(t.substr(i, lt - i)));
            i = lt;
            return true;
        }
        const std::string_view rest = t.substr(i);
        if (rest.starts_with("<!--")) {
            if (const std::size_t end = closedBy(rest, "<!--", "-->", -5))
                i += end + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            if (const std::size_t end = closedBy(rest, "<![CDATA[", "]]>", -2)) {
                appendNode(e, open.back().first, newNode(e, TextNode, std::string(rest.substr(9, end - 9))));
                ++nodes;
                i += end + 3;
            }
        } else if (rest.starts_with("<?")) {
            if (const std::size_t end = closedBy(rest, "<?", "?>", -3)) {
                xmlDecl += rest.substr(0, end + 2);
                hasXmlDecl = true;
                i += end + 2;
            }
        } else if (rest.starts_with("<!")) {
            readDocType(rest);
        } else if (rest.starts_with("</")) {
            readEndTag(rest);
        } else {
            return readStartTag(rest);
        }
        return true;
    }
};

// The text's nodes under `doc` (its old children dropped), read as the
// player reads them: any number of top-level nodes, text included; the
// <?...?> declarations and the DOCTYPE kept in xmlDecl and docTypeDecl;
// comments dropped. Parsing stops at the first fault, keeping what it built
// so far, and status tells which: 0 parsed, -2 CDATA, -3 declaration, -4
// DOCTYPE, -5 comment not closed, -6 malformed element, -8 attribute value
// not closed, -9 an element never closed (or closed by another's end tag),
// -10 an end tag with no element open.
void parseInto(ScriptEngine& e, const ObjectPtr& doc, const std::string& text)
{
    e.put(doc, "childNodes", Value(e.newArray()));
    doc->elements.clear();
    e.put(doc, "firstChild", Value::null());
    e.put(doc, "lastChild", Value::null());
    XmlReader r(e, doc, text);
    r.ignoreWhite = e.toBool(e.get(doc, "ignoreWhite"));
    r.idMap = e.get(doc, "idMap");
    r.open = {{doc, {}}};
    std::size_t steps = 0;
    while (r.i < r.t.size() && r.status == 0 && r.nodes < kMaxXmlNodes) {
        if ((++steps & 1023) == 0)
            e.checkBudget();
        if (!r.step())
            break;
    }
    if (r.status == 0 && r.open.size() > 1)
        r.status = -9;
    if (r.hasXmlDecl)
        e.put(doc, "xmlDecl", e.checkString(std::move(r.xmlDecl)));
    e.put(doc, "status", Value(static_cast<double>(r.status)));
}

// A node as markup: an element with its attributes and children ("<a />"
// when it has none), a text node escaped, a document (no name) its children
// after its declarations.
void serialize(ScriptEngine& e, const Value& node, std::string& out, int depth, ScriptWork& work)
{
    if (!node.isObject() || depth > kMaxXmlDepth * 2 || out.size() > (std::size_t(16) << 20))
        return;
    work.holds(out.capacity());
    auto escaped = [](std::string_view s, std::string& to) {
        for (char c : s) {
            switch (c) {
            case '&': to += "&amp;"; break;
            case '<': to += "&lt;"; break;
            case '>': to += "&gt;"; break;
            case '"': to += "&quot;"; break;
            case '\'': to += "&apos;"; break;
            default: to += c;
            }
        }
    };
    const ObjectPtr& o = node.o;
    if (e.toNumber(e.get(o, "nodeType")) == static_cast<double>(TextNode)) {
        escaped(e.toString(e.get(o, "nodeValue")), out);
        return;
    }
    const Value name = e.get(o, "nodeName");
    const bool element = !name.isNullish();
    if (element) {
        out += '<' + e.toString(name);
        const Value attrs = e.get(o, "attributes");
        if (attrs.isObject())
            for (const std::vector<std::string> keys = e.enumerate(attrs.o);
                 const std::string& key : reversed(keys)) { // as for..in lists them
                out += ' ' + key + "=\"";
                escaped(e.toString(e.get(attrs.o, key)), out);
                out += '"';
            }
    } else {
        for (const char* decl : {"xmlDecl", "docTypeDecl"}) {
            const Value v = e.get(o, decl);
            if (!v.isUndefined())
                out += e.toString(v);
        }
    }
    const Value kids = e.get(o, "childNodes");
    const double count = kids.isObject() ? e.toNumber(e.get(kids.o, "length")) : 0;
    if (element && !(count > 0)) {
        out += " />";
        return;
    }
    if (element)
        out += '>';
    for (double k = 0; k < count && k < double(kMaxXmlNodes); ++k)
        serialize(e, e.get(kids.o, e.toString(Value(k))), out, depth + 1, work);
    if (element)
        out += "</" + e.toString(name) + '>';
}

// Walks from `node` up through its parents, calling `f(attributes)` until
// it answers something other than undefined.
template <class F> Value upTheTree(ScriptEngine& e, const ObjectPtr& node, F&& f)
{
    int guard = 0;
    for (Value n = Value(node); n.isObject() && guard < kMaxXmlDepth * 4; n = e.get(n.o, "parentNode"), ++guard) {
        const Value attrs = e.get(n.o, "attributes");
        if (!attrs.isObject())
            continue;
        if (Value found = f(attrs.o); !found.isUndefined())
            return found;
    }
    return Value::null();
}

// The prefix an attribute declares a namespace for: "p" for "xmlns:p"; ""
// (the default namespace) for any other name starting "xmlns", "xmlns:" and
// "xmlnsfoo" alike; none for the rest.
std::optional<std::string> declaredPrefix(const std::string& attribute)
{
    if (attribute.rfind("xmlns", 0) != 0)
        return std::nullopt;
    return attribute.size() > 6 && attribute[5] == ':' ? attribute.substr(6) : std::string();
}

// The first declaration, in the order written, that `match` takes.
template <class F> Value firstDeclaration(ScriptEngine& e, const ObjectPtr& attrs, F&& match)
{
    for (const std::vector<std::string> names = e.enumerate(attrs); const std::string& name : reversed(names))
        if (const auto prefix = declaredPrefix(name))
            if (Value v = match(*prefix, e.get(attrs, name)); !v.isUndefined())
                return v;
    return Value();
}

// The namespace a prefix ("" the default one) stands for at `node`; null when none.
Value namespaceFor(ScriptEngine& e, const ObjectPtr& node, const std::string& prefix)
{
    return upTheTree(e, node, [&](const ObjectPtr& attrs) {
        return firstDeclaration(e, attrs,
            [&](const std::string& p, const Value& uri) { return p == prefix ? Value(e.toString(uri)) : Value(); });
    });
}

// The prefix declared for a namespace at `node` ("" for a default one); null when none.
Value prefixFor(ScriptEngine& e, const ObjectPtr& node, const std::string& uri)
{
    return upTheTree(e, node, [&](const ObjectPtr& attrs) {
        return firstDeclaration(
            e, attrs, [&](const std::string& p, const Value& v) { return e.toString(v) == uri ? Value(p) : Value(); });
    });
}

using Args = std::vector<Value>;

Value xmlNodeConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (t) {
        const int type = a.empty() ? ElementNode : static_cast<int>(e.toNumber(a[0]));
        ObjectPtr n = newNode(e, type, a.size() > 1 ? e.toString(a[1]) : std::string());
        for (const std::string& name : e.enumerate(n))
            e.put(t, name, e.get(n, name));
    }
    return Value(t);
}

// A tree as markup: the text held while it is written counts against the
// movie's budget, and the writing looks at the frame's clock as it goes.
std::string markupOf(ScriptEngine& e, const ObjectPtr& node)
{
    std::string out;
    ScriptWork work(e);
    if (node)
        serialize(e, Value(node), out, 0, work);
    return out;
}

Value nodeToString(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    return e.checkString(markupOf(e, t));
}

Value nodeHasChildNodes(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    return Value(t && childrenOf(e, t) && !t->elements.empty());
}

Value nodeAppendChild(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (t && !a.empty() && a[0].isObject())
        insertChild(e, t, a[0].o, nullptr);
    return Value();
}

Value nodeInsertBefore(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    // A node is moved in from elsewhere, never among its own siblings: one
    // already a child of this node stays where it is.
    if (t && a.size() > 1 && a[0].isObject() && a[1].isObject() && !isChildOf(t, a[0].o))
        insertChild(e, t, a[0].o, a[1].o);
    return Value();
}

Value nodeRemoveNode(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    if (t)
        detach(e, t);
    return Value();
}

Value nodeCloneNode(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    return t ? Value(cloneOf(e, t, !a.empty() && e.toBool(a[0]), 0)) : Value();
}

// Names split at the colon; namespaces declared by xmlns attributes on
// the node or above it. A node without a name has neither.
std::optional<std::pair<std::string, std::string>> nameParts(ScriptEngine& e, const ObjectPtr& t)
{
    const Value name = t ? e.get(t, "nodeName") : Value();
    if (name.isNullish())
        return std::nullopt;
    const std::string full = e.toString(name);
    const std::size_t colon = full.find(':');
    if (colon == std::string::npos)
        return std::pair{std::string(), full};
    return std::pair{full.substr(0, colon), full.substr(colon + 1)};
}

Value nodePrefix(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    const auto parts = nameParts(e, t);
    return parts ? Value(parts->first) : Value::null();
}

Value nodeLocalName(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    const auto parts = nameParts(e, t);
    return parts ? Value(parts->second) : Value::null();
}

Value nodeNamespaceURI(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    const auto parts = nameParts(e, t);
    if (!parts)
        return Value::null();
    const Value uri = namespaceFor(e, t, parts->first);
    return uri.isNull() ? Value(std::string()) : uri;
}

Value nodeGetNamespaceForPrefix(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    return t && !a.empty() ? namespaceFor(e, t, e.toString(a[0])) : Value::null();
}

Value nodeGetPrefixForNamespace(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    return t && !a.empty() ? prefixFor(e, t, e.toString(a[0])) : Value::null();
}

Value xmlCreateElement(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    return Value(newNode(e, ElementNode, a.empty() ? std::string() : e.toString(a[0])));
}

Value xmlCreateTextNode(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    return Value(newNode(e, TextNode, a.empty() ? std::string() : e.toString(a[0])));
}

Value xmlConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value();
    // A document is an element without a name, its fields those of any node.
    ObjectPtr n = newNode(e, ElementNode, std::string());
    for (const std::string& name : e.enumerate(n))
        e.put(t, name, e.get(n, name));
    e.put(t, "nodeName", Value::null());
    if (e.version() >= 8)
        e.put(t, "idMap", Value(e.newObject(e.objectProto)));
    e.put(t, "loaded", Value());
    parseInto(e, t, a.empty() || a[0].isNullish() ? std::string() : e.toString(a[0]));
    return Value(t);
}

Value xmlParseXML(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (t)
        parseInto(e, t, a.empty() ? std::string() : e.toString(a[0]));
    return Value();
}

Value xmlLoad(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || a.empty())
        return Value(false);
    e.put(t, "loaded", Value(false));
    ScriptEngine::FetchOptions options;
    options.headers = e.requestHeaders(t);
    return Value(e.queueLoad(t, e.toString(a[0]), false, options));
}

// sendAndLoad(url, target): the document is POSTed (to a network
// movie's own server only) and the answer goes to `target`.
Value xmlSendAndLoad(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t || a.size() < 2 || !a[1].isObject())
        return Value(false);
    ScriptEngine::FetchOptions options;
    options.postBody = markupOf(e, t);
    options.contentType = e.toString(e.get(t, "contentType"));
    options.headers = e.requestHeaders(t);
    e.put(a[1].o, "loaded", Value(false));
    return Value(e.queueLoad(a[1].o, e.toString(a[0]), false, options));
}

Value xmlGetBytesLoaded(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    return t ? e.get(t, "_bytesLoaded") : Value();
}

Value xmlGetBytesTotal(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    return t ? e.get(t, "_bytesTotal") : Value();
}

// The default onData: the text parsed, then onLoad(success).
Value xmlOnData(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    if (!t)
        return Value();
    const bool ok = !a.empty() && !a[0].isUndefined();
    // Nothing that arrived takes back a load that had arrived before.
    if (ok) {
        parseInto(e, t, e.toString(a[0]));
        e.put(t, "loaded", Value(true));
    }
    const Value onLoad = e.get(t, "onLoad");
    if (onLoad.isObject() && onLoad.o->isFunction())
        e.call(onLoad, t, {Value(ok)});
    return Value();
}

const ClassMember kXmlNodeMembers[] = {
    classMethod("toString", nodeToString),
    classMethod("hasChildNodes", nodeHasChildNodes),
    classMethod("appendChild", nodeAppendChild),
    classMethod("insertBefore", nodeInsertBefore),
    classMethod("removeNode", nodeRemoveNode),
    classMethod("cloneNode", nodeCloneNode),
    classAccessor("prefix", nodePrefix, nullptr),
    classAccessor("localName", nodeLocalName, nullptr),
    classAccessor("namespaceURI", nodeNamespaceURI, nullptr),
    classMethod("getNamespaceForPrefix", nodeGetNamespaceForPrefix),
    classMethod("getPrefixForNamespace", nodeGetPrefixForNamespace),
};

// XML's own, before and after its contentType.
const ClassMember kXmlMakers[] = {
    classMethod("createElement", xmlCreateElement),
    classMethod("createTextNode", xmlCreateTextNode),
};

const ClassMember kXmlLoading[] = {
    classMethod("parseXML", xmlParseXML),
    classMethod("load", xmlLoad),
    classMethod("addRequestHeader", ScriptEngine::addRequestHeader),
    classMethod("sendAndLoad", xmlSendAndLoad),
    classMethod("getBytesLoaded", xmlGetBytesLoaded),
    classMethod("getBytesTotal", xmlGetBytesTotal),
    classMethod("onData", xmlOnData),
};

} // namespace

void ScriptEngine::installXml()
{
    ObjectPtr nodeProto = newObject(objectProto);
    global->setOwn(key("XMLNode"), "XMLNode", Value(newFunction(xmlNodeConstruct, nodeProto)), Property::DontEnum);
    installMembers(*this, nodeProto, kXmlNodeMembers);

    ObjectPtr xmlProto = newObject(nodeProto);
    installMembers(*this, xmlProto, kXmlMakers);
    xmlProto->setOwn(key("contentType"), "contentType", Value("application/x-www-form-urlencoded"), Property::DontEnum);
    global->setOwn(key("XML"), "XML", Value(newFunction(xmlConstruct, xmlProto)), Property::DontEnum);
    installMembers(*this, xmlProto, kXmlLoading);
}

} // namespace flash
