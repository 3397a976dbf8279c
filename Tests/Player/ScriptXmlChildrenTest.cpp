// An XML node keeps its children itself: childNodes is a copy the node makes
// anew whenever its children change.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/HostileScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ScriptXmlChildren, ChildNodesIsMadeAnewFromTheNodesOwnChildren)
{
    // x = new XML("<r><a/></r>"); r = x.firstChild; k = r.childNodes;
    // k.push(x.createElement("pushed")); trace(k.length); trace(r.lastChild.nodeName);
    // k.tag = "same"; r.appendChild(x.createElement("b")); trace(k); trace(r.childNodes.tag);
    swf::SwfBuilder b(7);
    b.doAction(
         swf::hostile::compile(
             "'x' '<r><a/></r>' 1 'XML' new set 'r' 'x' get 'firstChild' getm set 'k' 'r' get 'childNodes' getm set "
             "'pushed' 1 'x' get 'createElement' callm 1 'k' get 'push' callm pop "
             "'k' get 'length' getm trace 'r' get 'lastChild' getm 'nodeName' getm trace "
             "'k' get 'tag' 'same' setm 'b' 1 'x' get 'createElement' callm 1 'r' get 'appendChild' callm pop "
             "'k' get trace 'r' get 'childNodes' getm 'tag' getm trace"))
        .showFrame();
    // What the movie pushed is no child, and goes when the children change;
    // the array stays the same one.
    EXPECT_EQ(playTraces(b), (std::vector<std::string>{"2", "a", "<a />,<b />", "same"}));
}

} // namespace
