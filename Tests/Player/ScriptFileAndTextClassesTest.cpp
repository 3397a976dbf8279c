// A StyleSheet keeps its styles by name.

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/HostileScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> runScript(const std::string& src)
{
    swf::SwfBuilder b(8);
    b.doAction(swf::hostile::compile(src)).showFrame();
    return playTraces(b);
}

TEST(ScriptFileAndTextClasses, StyleSheetKeepsStylesByName)
{
    // s = new TextField.StyleSheet(); s.setStyle("h", {color: "#f00"});
    // trace(s.getStyle("h").color); trace(s.getStyleNames()); s.clear(); trace(s.getStyle("h"));
    EXPECT_EQ(runScript("'s' 0 'TextField' get 'StyleSheet' newm set "
                        "'color' '#f00' 1 obj 'h' 2 's' get 'setStyle' callm pop "
                        "'h' 1 's' get 'getStyle' callm 'color' getm trace 0 's' get 'getStyleNames' callm trace "
                        "0 's' get 'clear' callm pop 'h' 1 's' get 'getStyle' callm trace"),
        (std::vector<std::string>{"#f00", "h", "null"}));
}

} // namespace
