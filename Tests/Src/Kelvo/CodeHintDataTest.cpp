// The code-hint files as the reader takes them: the forms it knows, the
// tags it skips, first-key-wins, and a missing file.

#include "Src/Kelvo/CodeHintData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelvo;

namespace {

// Writes each item as kind and name, such as 1:m1, so one comparison covers both as well as the
// order. The kinds seen here are 0 for a property, 1 for a method and 2 for an event. A missing
// list gives the same empty result as a list without items.
QStringList namesOf(const THintItemList* list)
{
    QStringList names;
    if (list)
        for (const THintItem* item : *list)
            names << QString::number(item->Kind) + QLatin1Char(':') + item->Name;
    return names;
}

} // namespace

TEST(CodeHintData, TagScannerSkipsWhatIsNoTag)
{
    // Three tags remain: the start of a, the empty e and the end of a. The declaration, the
    // DOCTYPE with its nested brackets, the comment, the text, the CDATA section and the tag that
    // never closes yield nothing.
    const auto tags = scanXmlTags(R"X(<?xml version="1.0"?><!DOCTYPE x [<!ELEMENT a ANY>]><!-- <type/> -->
<a b='1' c="x &amp; &lt;y&gt; &#65;">text<![CDATA[<type object="no"/>]]><e/></a><broken attr="never closed)X");
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].kind, XmlTag::Start);
    EXPECT_EQ(tags[0].attribute(QStringLiteral("b")), QStringLiteral("1"));
    EXPECT_EQ(tags[0].attribute(QStringLiteral("c")), QStringLiteral("x & <y> A"));
    EXPECT_EQ(tags[0].attribute(QStringLiteral("missing")), QString());
    EXPECT_EQ(tags[1].kind, XmlTag::Empty);
    EXPECT_EQ(tags[2].kind, XmlTag::End);
}

TEST(CodeHintData, TypeInfoTakesEmptyTypeTagsAndTheFirstOfAPattern)
{
    TCodeHintDataSource data;
    // Tag names match in any case, attribute names only as written. The second *_mc loses to the
    // first, and the type with a separate end tag is not taken, because only empty tags count.
    data.readTypeInfo(R"X(<t>
      <type object="MovieClip" pattern="*_mc"/>
      <TYPE object="Second" pattern="*_mc"/>
      <Type object="NoPattern"/>
      <type object="Sound" Pattern="*_snd"/>
      <type object="Open" pattern="x"></type>
    </t>)X");
    const TCodeHintDataSource::TTypeInfoMap expected{
        {QStringLiteral("*_mc"), QStringLiteral("MovieClip")},
        {QString(), QStringLiteral("NoPattern")}, // the later "Pattern" attribute reads as empty too: first wins
    };
    EXPECT_EQ(data.typeInfo(), expected);
}

TEST(CodeHintData, HintInfoPlacesMembersAsTheirTagsEnd)
{
    TCodeHintDataSource data;
    // The raw string needs its own delimiter, since forms such as "m1(a)" contain the characters
    // that would end a plain one. Entries before the first object or method are dropped, the
    // second A is discarded, and neither the property with an end tag nor the empty method tag
    // adds a member.
    data.readHintInfo(R"X(
      <property name="beforeAnyObject"/>
      <proto form="beforeAnyMethod"/>
      <object name="A">
        <method name="m1"><proto form="m1(a)"/><proto form="m1(a, b)"/><quickey string="mo"/></method>
        <property name="p1"/>
        <property name="withEnd"></property>
        <method name="emptyForm"/>
        <event name="e1"/>
        <proto>ignored</proto>
      </object>
      <property name="stray"/>
      <proto form="m1(late)"/>
      <object name="A"><property name="duplicate"/></object>
      <Object name="B"><METHOD name="x"></Method></object>
    )X");
    // m1 takes its place at its end tag, after nothing; p1 and e1 where they
    // stand; the stray property joins A's list, which stays current.
    EXPECT_EQ(namesOf(data.membersOf(QStringLiteral("A"))), (QStringList{"1:m1", "0:p1", "2:e1", "0:stray"}));
    EXPECT_EQ(namesOf(data.membersOf(QStringLiteral("B"))), (QStringList{"1:x"}));
    const THintItem* m1 = data.membersOf(QStringLiteral("A"))->front();
    EXPECT_EQ(m1->QuickKey, QStringLiteral("mo"));
    // The late form still reaches m1 after its end tag and even after the object's end. The empty
    // method tag in between did not take over as the current method.
    EXPECT_EQ(m1->Prototypes, (QStringList{"m1(a)", "m1(a, b)", "m1(late)"}));
    EXPECT_EQ(data.membersOf(QStringLiteral("a")), nullptr); // keys are case-sensitive
}

TEST(CodeHintData, PatternsCountAHintOnceAndStoreAtTheEnd)
{
    TCodeHintDataSource data;
    // The orphan has no pattern to join and is lost. The late hint still joins getURL, whose list
    // stays current after its end tag. The second getURL is dropped because the first one wins.
    data.readPatterns(R"X(
      <hint name="orphan"/>
      <codehint pattern="getURL"><hint name="a"/><hint name="b">text</hint></codehint>
      <hint name="late"/>
      <codehint pattern="empty"/>
      <codehint pattern="getURL"><hint name="dup"/></codehint>
    )X");
    ASSERT_NE(data.patternsOf(QStringLiteral("getURL")), nullptr);
    EXPECT_EQ(*data.patternsOf(QStringLiteral("getURL")), (QStringList{"a", "b", "late"}));
    // A pattern written as an empty tag never reaches an end tag, where the list would be stored.
    EXPECT_EQ(data.patternsOf(QStringLiteral("empty")), nullptr);
}

TEST(CodeHintData, AMissingFileStopsTheLoadWithItsMessage)
{
    struct Case {
        QStringList present;
        const char* message; // nullptr: loads
    };
    // Each case adds the next file in load order, so the message names the first one missing.
    const Case cases[] = {
        {{}, "Unable to open typeinfo file!"},
        {{"TypeInfo.xml"}, "Unable to open hint file!"},
        {{"TypeInfo.xml", "HintInfo.xml"}, "Unable to open code pattern file!"},
        {{"TypeInfo.xml", "HintInfo.xml", "Patterns.xml"}, nullptr},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        for (const QString& name : c.present) {
            QFile f(QDir(dir.path()).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The three files get the same text. It holds one type tag, which is why one entry is
            // expected below once TypeInfo.xml is there.
            f.write(R"X(<type object="T" pattern="*_t"/><object name="T"><property name="p"/></object>)X");
        }
        TCodeHintDataSource data;
        QStringList shown;
        // The callback collects the messages, so the comparison also proves that a failed load
        // reports just once and a complete one not at all.
        data.Load(dir.path(), [&](const QString& text) { shown << text; });
        SCOPED_TRACE(c.present.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(data.IsLoaded(), c.message == nullptr);
        EXPECT_EQ(shown, c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
        // What was read before the missing file stays.
        EXPECT_EQ(data.typeInfo().size(), c.present.isEmpty() ? 0u : 1u);
    }
}

TEST(CodeHintData, TheProjectsOwnFilesLoadAndTypeTheRootClip)
{
    // The source folder comes from the environment. Without the variable the path becomes /Data,
    // and unless the files are there the load fails with its message in the test output.
    const QString folder = qEnvironmentVariable("MANTARO_SOURCE_DIR") + QStringLiteral("/Data");
    TCodeHintDataSource data;
    QStringList shown;
    data.Load(folder, [&](const QString& text) { shown << text; });
    EXPECT_TRUE(data.IsLoaded()) << shown.join(QLatin1Char(' ')).toStdString();
    ASSERT_NE(data.membersOf(QStringLiteral("MovieClip")), nullptr);
    EXPECT_GT(data.membersOf(QStringLiteral("MovieClip"))->size(), 40u);
    EXPECT_NE(data.patternsOf(QStringLiteral("fscommand")), nullptr);
}
