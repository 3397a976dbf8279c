// The XML object model from scripts: a document's own fields, attributes in
// the order written, names split at the colon, namespaces found up the tree
// from xmlns attributes, and elements found by id.

#include "Tests/Player/ScriptGraphicsSupport.h"

using namespace graphicstest;

namespace {

// Builds the document with the movie's own global XML constructor, so the text goes through the
// same parser a script would use. It keeps only a reference to the movie, which must outlive it.
struct XmlDoc {
    V8Movie& m;
    Value doc;
    XmlDoc(V8Movie& movie, const std::string& text)
        : m(movie), doc(movie.e().construct(movie.e().getMember(Value(movie.e().global), "XML"), {Value(text)}))
    {}
    // A node by the child indexes leading to it.
    Value node(const std::vector<int>& path)
    {
        // An empty path gives the document itself. {0, 1} takes childNodes["0"] of the document,
        // then childNodes["1"] of that node, so the first index picks the root element.
        Value n = doc;
        for (int i : path)
            n = m.get(m.get(n, "childNodes"), std::to_string(i).c_str());
        return n;
    }
    // Null and undefined get words of their own, so a lookup that finds nothing can be told from
    // one that gives an empty string.
    std::string show(const Value& v) { return v.isNull() ? "null" : v.isUndefined() ? "undefined" : m.e().toString(v); }
};

TEST(ScriptXmlModel, ADocumentHasTheFieldsOfANode)
{
    V8Movie m(boxesV8());
    XmlDoc x(m, "<a/>");
    for (const char* field :
        {"nodeValue", "parentNode", "previousSibling", "nextSibling", "prefix", "localName", "namespaceURI"})
        EXPECT_TRUE(m.get(x.doc, field).isNull()) << field;
    EXPECT_TRUE(m.get(x.doc, "attributes").isObject());
    EXPECT_TRUE(m.get(x.node({0}), "nextSibling").isNull());
}

TEST(ScriptXmlModel, AttributesKeepTheOrderWritten)
{
    V8Movie m(boxesV8());
    XmlDoc x(m, "<n b=\"1\" a=\"2\" c=\"3\"/>");
    EXPECT_EQ(m.e().toString(x.doc), "<n b=\"1\" a=\"2\" c=\"3\" />");
    std::string listed;
    // for..in lists the last enumerated name first
    const auto names = m.e().enumerate(m.get(x.node({0}), "attributes").o);
    // Walking the names backwards undoes the order of for..in and gives the written order, b, a,
    // c. Sorted names would give "abc" and fail.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        listed += *it;
    EXPECT_EQ(listed, "bac");
}

TEST(ScriptXmlModel, NamespacesComeFromXmlnsAttributesUpTheTree)
{
    V8Movie m(boxesV8());
    XmlDoc x(m, "<p:outer xmlns:p='urn:p' xmlns='urn:d'>"
                "<inner xmlnsx='urn:x' xmlns:q='urn:q'/>"
                "<other xmlns:='urn:colon' xmlns='urn:late'/>"
                "</p:outer>");
    struct Case {
        std::vector<int> path;
        const char* prefix;
        const char* localName;
        const char* namespaceURI;
    };
    // The inner element inherits xmlns='urn:d', but its own xmlnsx comes nearer and wins. The
    // other element has two default declarations, and 'xmlns:' stands before xmlns.
    const std::vector<Case> cases = {
        {{0}, "p", "outer", "urn:p"},
        {{0, 0}, "", "inner", "urn:x"},     // any name starting xmlns declares the default one
        {{0, 1}, "", "other", "urn:colon"}, // the first written wins
    };
    for (const Case& c : cases) {
        const Value n = x.node(c.path);
        EXPECT_EQ(x.show(m.get(n, "prefix")), c.prefix);
        EXPECT_EQ(x.show(m.get(n, "localName")), c.localName);
        EXPECT_EQ(x.show(m.get(n, "namespaceURI")), c.namespaceURI) << c.localName;
    }
    const Value inner = x.node({0, 0});
    EXPECT_EQ(x.show(m.call(inner, "getNamespaceForPrefix", {Value("p")})), "urn:p") << "found on the parent";
    EXPECT_EQ(x.show(m.call(inner, "getNamespaceForPrefix", {Value("z")})), "null");
    EXPECT_EQ(x.show(m.call(inner, "getPrefixForNamespace", {Value("urn:q")})), "q");
    // The outer element declares urn:d without a prefix, so the answer is an empty string. A
    // namespace that nobody declares gives null instead, as the next check shows.
    EXPECT_EQ(x.show(m.call(inner, "getPrefixForNamespace", {Value("urn:d")})), "");
    EXPECT_EQ(x.show(m.call(inner, "getPrefixForNamespace", {Value("urn:none")})), "null");
}

TEST(ScriptXmlModel, ElementsWithAnIdAreInTheIdMap)
{
    V8Movie m(boxesV8());
    XmlDoc x(m, "<a id='one'><b id='two'/></a>");
    const Value map = m.get(x.doc, "idMap");
    ASSERT_TRUE(map.isObject());
    // Strict equality asks for the very same object, so the map must hold the node of the tree and
    // not a copy.
    EXPECT_TRUE(m.e().strictEquals(m.get(map, "two"), x.node({0, 0})));
    // The map is fetched and marked before the second parse. Finding both "three" and the mark in
    // this same object shows that parseXML neither replaced nor emptied it.
    m.set(map, "mine", Value(1));
    m.call(x.doc, "parseXML", {Value("<c id='three'/>")});
    EXPECT_TRUE(m.get(map, "three").isObject()) << "a later parse adds to the same map";
    EXPECT_EQ(m.num(map, "mine"), 1);
}

} // namespace
