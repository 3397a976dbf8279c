// Values edited by hand (or written by a broken build) into the settings file
// come back inside the ranges the windows rely on: no zero news interval that
// would poll without pause, no pane wider than any screen, no port 0.
#include <gtest/gtest.h>

#include "Platform/SettingsStore.h"
#include "Src/Mantaro/App/RegInfo.h"
#include "Src/Mantaro/Dialogs/MailConf.h"
#include "Src/Mantaro/Dialogs/NewsGetter.h"
#include "Tests/Src/Mantaro/MainFrameFixture.h"

using namespace mantaro;

namespace {

// Puts out-of-range integers straight into the settings store and checks what the program's own
// loading functions make of them. Each row overwrites one named value, reads the settings back and
// compares a single field. Rows with ordinary values stand beside the absurd ones to show that
// those pass unchanged. The raw write must follow any regular save, which would otherwise replace
// it.
struct AbsurdCase {
    const char* name;
    qint32 stored;
    qint32 expected;
};

class StoredValueRangeTest : public frametest::MainFrameTest {};

// Bypasses the saving functions, so no range check of theirs can touch the value. The flush makes
// it visible to the store that the reader opens next.
void writeRaw(const QString& key, const char* name, qint32 value)
{
    platform::SettingsStore store(key);
    ASSERT_TRUE(store.writeInteger(QLatin1String(name), value));
    ASSERT_TRUE(store.flush());
}

} // namespace

TEST_F(StoredValueRangeTest, MainWindowValues)
{
    // The pointer to member lets one loop check different fields. Widths are cut to the nearest
    // bound, -40 to 0 and 2000000000 to 32767, whereas ViewStyle falls back to 3 from both sides,
    // for 99 as for -2.
    const struct {
        AbsurdCase c;
        std::optional<int> TMainWindowSettings::*field;
    } cases[] = {
        {{"PreviewWindowWidth", -40, 0}, &TMainWindowSettings::PreviewWindowWidth},
        {{"PreviewWindowWidth", 2000000000, 32767}, &TMainWindowSettings::PreviewWindowWidth},
        {{"PreviewWindowHeight", -1, 0}, &TMainWindowSettings::PreviewWindowHeight},
        {{"PreviewOnExtract", 7, 1}, &TMainWindowSettings::PreviewOnExtract},
        {{"ViewStyle", 99, 3}, &TMainWindowSettings::ViewStyle},
        {{"ViewStyle", -2, 3}, &TMainWindowSettings::ViewStyle},
        {{"ViewStyle", 1, 1}, &TMainWindowSettings::ViewStyle},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.c.name) + " = " + std::to_string(row.c.stored));
        // Names repeat between rows, so the key is emptied to keep an earlier row's value from
        // answering for this one.
        platform::SettingsStore::deleteKey(frametest::registryKey());
        writeRaw(frametest::registryKey(), row.c.name, row.c.stored);
        const platform::SettingsStore store(frametest::registryKey());
        const TMainWindowSettings s = ReadMainWindowSettings(store);
        ASSERT_TRUE((s.*row.field).has_value());
        EXPECT_EQ(*(s.*row.field), row.c.expected);
    }
}

TEST_F(StoredValueRangeTest, NewsAndMailValues)
{
    const AbsurdCase news[] = {
        {"NewsReadInterval", 0, 60000},
        {"NewsReadInterval", -5, 60000},
        {"NewsReadInterval", 3600000, 3600000},
    };
    for (const auto& c : news) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.stored));
        // A complete set of settings is saved first, so the load finds every other value and only
        // the named one is odd.
        TNewsSettings written;
        {
            platform::SettingsStore store(frametest::registryKey());
            written.SaveNewsSettings(store);
        }
        writeRaw(frametest::registryKey(), c.name, c.stored);
        TNewsSettings read;
        ASSERT_TRUE(read.LoadNewsSettings(platform::SettingsStore(frametest::registryKey())));
        EXPECT_EQ(read.NewsReadInterval, c.expected);
    }

    // Zero rises to 1 and 70000 falls to 65535, the highest port number, while 587 stays.
    const AbsurdCase ports[] = {{"Port", 0, 1}, {"Port", 70000, 65535}, {"Port", 587, 587}};
    for (const auto& c : ports) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.stored));
        TMailSettings written;
        written.SmtpServer = QStringLiteral("mail.example.org");
        // No row expects 25, so a load that missed the raw write would fail.
        written.SmtpPort = 25;
        SaveMailSettings(written);
        writeRaw(MailSettingsKey(), c.name, c.stored);
        TMailSettings read;
        ASSERT_TRUE(LoadMailSettings(read));
        EXPECT_EQ(read.SmtpPort, c.expected);
    }
}
