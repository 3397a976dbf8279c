// The settings: every value read, all defaults as soon as one number is
// missing or mistyped, and a write that fails leaves the user's values alone.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "Platform/SettingsStore.h"
#include "Src/Kelvo/Settings.h"

namespace {

using kelvo::KelvoSettings;

// Settings are written to the store, altered there and read back, which shows what damage resets
// everything, what is tolerated and what is brought into range. The tests share one key,
// kelvo::registryKey(), and the fixture deletes it before and after each test so that no values
// carry over. Most tests write custom() first, because its values differ from the defaults and a
// silent reset would show. A test that damages values does so through its own SettingsStore on the
// same key.
class KelvoSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SettingsStore::deleteKey(kelvo::registryKey()); }
    void TearDown() override { platform::SettingsStore::deleteKey(kelvo::registryKey()); }

    // Settings that differ from the defaults in every value.
    static KelvoSettings custom()
    {
        // A value that writing or reading forgets would come back as its default and break the
        // comparison with this object. A new setting needs a line here to be covered.
        KelvoSettings s = KelvoSettings::defaults();
        s.fontFace = QStringLiteral("Courier New");
        s.fontSize = 14;
        s.wordWrap = true;
        s.codeHintsEnabled = false;
        s.viewStatusBar = false;
        s.fontColor = 0x112233;
        s.backgroundColor = 0xEEDDCC;
        // The last colour equals fontColor. The plain text colour is not stored and is read back
        // as the font colour, so another value here would break the round trip.
        s.syntaxColors = {0x010101, 0x020202, 0x030303, 0x040404, 0x050505, 0x112233};
        // The empty entries lie between used ones, so the round trip also shows that a file keeps
        // its slot and the list is not closed up.
        s.recentFiles = {QStringLiteral("/a/one.as"), QStringLiteral("/b/two.as"), QString(), QString(),
            QStringLiteral("/c/five.as")};
        auto& o = s.editorOptions;
        o.AutoIndent = false;
        o.CursorBeyondEOL = true;
        o.SmartTabs = false;
        o.LineNumbers = false;
        o.GroupUndo = false;
        o.TabsMode = true;
        o.SpacesInTab = 7;
        o.GutterVisible = false;
        o.DrawMargin = true;
        o.MarginPosition = 120;
        o.ThumbTracking = false;
        o.LeftIndent = true;
        o.BackUnindent = false;
        o.NotePadCursorStyle = false;
        o.ColorSyntax = false;
        o.ColoredLine = true;
        return s;
    }
};

TEST_F(KelvoSettingsTest, WhatIsWrittenIsReadBack)
{
    ASSERT_TRUE(kelvo::writeSettings(custom()));
    EXPECT_EQ(kelvo::readSettings(), custom());
}

TEST_F(KelvoSettingsTest, FirstStartGivesTheDefaults)
{
    // SetUp has deleted the key, so this read finds no stored value at all.
    const KelvoSettings s = kelvo::readSettings();
    EXPECT_EQ(s, KelvoSettings::defaults());
    EXPECT_EQ(s.fontFace, QStringLiteral("Verdana"));
    EXPECT_EQ(s.fontSize, 10);
    EXPECT_EQ(s.syntaxColors[kelvo::Comment], 0x800080u);
    EXPECT_EQ(s.syntaxColors[kelvo::Property], 0x00FF00u);
}

TEST_F(KelvoSettingsTest, ReadRule)
{
    struct Case {
        const char* name;
        std::function<void(platform::SettingsStore&)> change;
        bool defaults; // all defaults, the recent files empty
    };
    // The rows draw the line between kinds of value: a number, a Boolean or a colour that is
    // missing or stored as text resets everything, while a missing text value, such as the font
    // face, leaves the others alone.
    const Case cases[] = {
        {"only ColoredLine missing", [](auto& s) { s.deleteValue(QStringLiteral("ColoredLine")); }, true},
        {"FontSize stored as text", [](auto& s) { s.writeString(QStringLiteral("FontSize"), QStringLiteral("abc")); },
            true},
        {"a Boolean stored as text", [](auto& s) { s.writeString(QStringLiteral("WordWrap"), QStringLiteral("yes")); },
            true},
        {"a colour missing", [](auto& s) { s.deleteValue(QStringLiteral("MethodColor")); }, true},
        {"a recent file missing", [](auto& s) { s.deleteValue(QStringLiteral("Recent file 3")); }, false},
        {"the font face missing", [](auto& s) { s.deleteValue(QStringLiteral("FontFace")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is emptied and written anew for each row, so a value damaged by the row before
        // cannot decide this one.
        platform::SettingsStore::deleteKey(kelvo::registryKey());
        ASSERT_TRUE(kelvo::writeSettings(custom()));
        {
            // The inner block ends this store's life before the settings are read, so the change
            // is no longer held in an open object.
            platform::SettingsStore store(kelvo::registryKey());
            c.change(store);
        }
        const KelvoSettings s = kelvo::readSettings();
        if (c.defaults) {
            EXPECT_EQ(s, KelvoSettings::defaults());
            for (const QString& path : s.recentFiles)
                EXPECT_TRUE(path.isEmpty());
        } else {
            // The default font size is 10, so 14 shows that the stored values were kept and no
            // reset took place.
            EXPECT_EQ(s.fontSize, 14);
            EXPECT_EQ(s.recentFiles[0], QStringLiteral("/a/one.as"));
            EXPECT_TRUE(s.recentFiles[3].isEmpty());
        }
    }
}

TEST_F(KelvoSettingsTest, AbsurdNumbersAreBroughtIntoRange)
{
    // A number outside its range becomes the nearest end of it: 5000 spaces become 20, a margin of
    // 99999 becomes 200, and zero or less becomes 1 for both. Values inside, such as 4 and 80,
    // come back unchanged.
    const struct {
        const char* name;
        int fontSize, spaces, margin;
        int wantFont, wantSpaces, wantMargin;
    } cases[] = {
        {"huge", 100000, 5000, 99999, kelvo::MAX_FONT_SIZE, 20, 200},
        {"negative", -12, -1, -5, kelvo::MIN_FONT_SIZE, 1, 1},
        {"zero", 0, 0, 0, kelvo::MIN_FONT_SIZE, 1, 1},
        {"sound", 12, 4, 80, 12, 4, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kelvo::writeSettings(custom()));
        {
            // As a hand-edited file has them: the program itself never writes such values.
            platform::SettingsStore store(kelvo::registryKey());
            store.writeInteger(QStringLiteral("FontSize"), c.fontSize);
            store.writeInteger(QStringLiteral("SpacesInTab"), c.spaces);
            store.writeInteger(QStringLiteral("MarginPosition"), c.margin);
            store.writeInteger(QStringLiteral("FontColor"), -1);
            store.writeInteger(QStringLiteral("BackgroundColor"), 0x7FFFFFFF);
        }
        const KelvoSettings s = kelvo::readSettings();
        EXPECT_EQ(s.fontSize, c.wantFont);
        EXPECT_EQ(s.editorOptions.SpacesInTab, c.wantSpaces);
        EXPECT_EQ(s.editorOptions.MarginPosition, c.wantMargin);
        // Colours are clamped, not masked: -1 becomes 0, where keeping its low 24 bits would give
        // 0xFFFFFF.
        EXPECT_EQ(s.fontColor, 0x000000u);
        EXPECT_EQ(s.backgroundColor, 0xFFFFFFu);
    }
}

TEST_F(KelvoSettingsTest, ThePlainTextColourIsTheFontColour)
{
    KelvoSettings s = custom();
    s.syntaxColors[kelvo::PlainText] = 0xABCDEF; // not stored
    ASSERT_TRUE(kelvo::writeSettings(s));
    // The written 0xABCDEF is lost and the font colour of custom() comes back in its place.
    EXPECT_EQ(kelvo::readSettings().syntaxColors[kelvo::PlainText], 0x112233u);
}

TEST_F(KelvoSettingsTest, AWriteThatCannotBeDoneIsReported)
{
    // A store that cannot be written at all.
    platform::SettingsStore closed(QStringLiteral("\\Software\\Elsewhere\\Kelvo"));
    EXPECT_FALSE(kelvo::writeSettings(closed, custom()));

    // A settings file that cannot be replaced: the values already there stay.
    ASSERT_TRUE(kelvo::writeSettings(custom()));
    const QString file = platform::SettingsStore(kelvo::registryKey()).fileName();
    // The file has to go first, since no folder can be made over an existing file.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file)); // a folder where the file should be
    // A folder under the file's name stops the write even for the superuser, whom permission bits
    // would not stop.
    EXPECT_FALSE(kelvo::writeSettings(KelvoSettings::defaults()));
    // Later tests need a file at this path again, so the folder must not outlive the test.
    QDir(file).removeRecursively();
}

} // namespace
