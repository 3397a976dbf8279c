/*
 * Checks SettingsStore by writing values under registry-style keys and reading them back from one
 * .conf file per program. The fixture points XDG_CONFIG_HOME at a temporary folder, which every
 * store opened in a test depends on. A table of named values passes through write() and
 * expectRead(), first on the open store and then on a reopened one. Stores are closed by leaving a
 * block wherever a test needs their values in the file, because that is when they are expected
 * there. The other tests cover failed reads, subkeys, deletion, file rights and refused names.
 */
#include "Platform/SettingsStore.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <variant>

using platform::SettingsStore;

namespace {

const QString kMantaro = QStringLiteral("\\Software\\Vorlane\\Mantaro");
// One level below the program key, so it shares Mantaro.conf with it and appears there as a group.
const QString kSmtp = QStringLiteral("\\Software\\Vorlane\\Mantaro\\SMTP");

// Each test gets a config folder of its own.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The variable belongs to the whole test process, so its old value is kept for TearDown().
        // It has to be replaced before a test opens its first store.
        m_saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_saved); }
    // Where the file of a program is expected: the vendor's folder under the configuration folder,
    // then the program's name.
    QString conf(const char* program) const { return m_dir.path() + "/Vorlane/" + program + ".conf"; }

    QTemporaryDir m_dir;
    QByteArray m_saved;
};

using Value = std::variant<QString, qint32, bool, QByteArray>;

// The type held by the value decides which write and read methods are used for it.
struct Case {
    const char* name;
    Value value;
};

// All 256 byte values, zero included, to catch an encoding that cuts, escapes or changes some of
// them.
QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(static_cast<char>(i));
    return b;
}

// All entries go into the same key, so their names must differ. Many texts imitate the syntax of a
// settings file: commas, quotes, comment signs, outer spaces, line breaks and the @ByteArray( mark
// that QSettings uses for binary data. "Password" gives its length of 6, since without it the
// bytes would end at the first zero, after "a".
const Case kCases[] = {
    {"Plain", QStringLiteral("C:/Movies")},
    {"Empty", QString()},
    {"Comma", QStringLiteral("a, b, c")},
    {"Spaces", QStringLiteral("  padded  ")},
    {"Quotes", QStringLiteral("say \"hi\" ; # not a comment")},
    {"AtSign", QStringLiteral("@ByteArray(not binary)")},
    {"Newline", QStringLiteral("line one\nline two")},
    {"Unicode", QStringLiteral("Fl\u00e4che \u65e5\u672c")},
    {"Digits", QStringLiteral("0042")},
    {"Zero", 0},
    {"Negative", -1},
    {"Min", std::numeric_limits<qint32>::min()},
    {"Max", std::numeric_limits<qint32>::max()},
    {"Colour", 0x00FF0080},
    {"True", true},
    {"False", false},
    {"Password", QByteArray("a\0b\0\0c", 6)},
    {"AllBytes", allBytes()},
    {"EmptyBinary", QByteArray()},
};

// Tries the variant's types in turn; binary is what remains, so the final std::get cannot throw.
void write(SettingsStore& s, const Case& c)
{
    const QString name = QLatin1String(c.name);
    bool ok = false;
    if (auto* t = std::get_if<QString>(&c.value))
        ok = s.writeString(name, *t);
    else if (auto* i = std::get_if<qint32>(&c.value))
        ok = s.writeInteger(name, *i);
    else if (auto* b = std::get_if<bool>(&c.value))
        ok = s.writeBool(name, *b);
    else
        ok = s.writeBinary(name, std::get<QByteArray>(c.value));
    EXPECT_TRUE(ok) << c.name;
}

// Checks the value and also that its kind is kept: text and integers must not read as binary, nor
// binary as text or integer. A bool is the exception and also reads as integer 0 or 1.
void expectRead(const SettingsStore& s, const Case& c)
{
    const QString name = QLatin1String(c.name);
    ASSERT_TRUE(s.valueExists(name)) << c.name;
    if (auto* t = std::get_if<QString>(&c.value)) {
        // Compared as optionals, so a stored empty text is told apart from a failed read, which
        // would give no value.
        EXPECT_EQ(s.readString(name), std::optional<QString>(*t)) << c.name;
        EXPECT_FALSE(s.readBinary(name)) << c.name << ": text is not binary";
    } else if (auto* i = std::get_if<qint32>(&c.value)) {
        EXPECT_EQ(s.readInteger(name), std::optional<qint32>(*i)) << c.name;
        EXPECT_FALSE(s.readBinary(name)) << c.name;
    } else if (auto* b = std::get_if<bool>(&c.value)) {
        EXPECT_EQ(s.readBool(name), std::optional<bool>(*b)) << c.name;
        EXPECT_EQ(s.readInteger(name), std::optional<qint32>(*b ? 1 : 0)) << c.name << ": stored as 0 or 1";
    } else {
        const auto bytes = s.readBinary(name);
        // Has to stop here on failure, as the next line dereferences the result.
        ASSERT_TRUE(bytes) << c.name;
        EXPECT_EQ(*bytes, std::get<QByteArray>(c.value)) << c.name;
        EXPECT_FALSE(s.readString(name)) << c.name << ": binary is not text";
        EXPECT_FALSE(s.readInteger(name)) << c.name;
    }
}

} // namespace

TEST_F(SettingsStoreTest, EveryValueKindRoundTripsInTheSameRunAndAfterReopening)
{
    {
        SettingsStore s(kMantaro);
        ASSERT_TRUE(s.isOpen());
        for (const Case& c : kCases)
            write(s, c);
        for (const Case& c : kCases)
            expectRead(s, c); // before anything reached the file
    }
    ASSERT_TRUE(QFile::exists(conf("Mantaro"))) << "written when the store closed";
    SettingsStore again(kMantaro);
    for (const Case& c : kCases)
        expectRead(again, c);
    // Also shows that the store adds no entries of its own: the names match the table in number.
    EXPECT_EQ(again.valueNames().size(), static_cast<qsizetype>(std::size(kCases)));
}

TEST_F(SettingsStoreTest, MissingAndWrongKindValuesFailTheRead)
{
    {
        SettingsStore s(kMantaro);
        s.writeString(QStringLiteral("KeepAspect"), QStringLiteral("abc"));
        // This is 2 to the power of 32. Cut down to 32 bits it would read as 0, so the failed read
        // below shows that the range is checked.
        s.writeString(QStringLiteral("Huge"), QStringLiteral("4294967296"));
    }
    SettingsStore s(kMantaro);
    EXPECT_FALSE(s.valueExists(QStringLiteral("Nothing")));
    EXPECT_FALSE(s.readString(QStringLiteral("Nothing")));
    EXPECT_FALSE(s.readInteger(QStringLiteral("Nothing")));
    EXPECT_FALSE(s.readBool(QStringLiteral("Nothing")));
    EXPECT_FALSE(s.readBinary(QStringLiteral("Nothing")));
    // Existence does not depend on the kind: the value is there although the integer and bool
    // reads of it fail.
    EXPECT_TRUE(s.valueExists(QStringLiteral("KeepAspect")));
    EXPECT_FALSE(s.readInteger(QStringLiteral("KeepAspect"))) << "a text that is no number";
    EXPECT_FALSE(s.readBool(QStringLiteral("KeepAspect")));
    EXPECT_FALSE(s.readInteger(QStringLiteral("Huge"))) << "beyond 32 bits";
}

TEST_F(SettingsStoreTest, SubkeysAreGroupsOfTheProgramsFile)
{
    EXPECT_FALSE(SettingsStore::keyExists(kSmtp));
    {
        SettingsStore smtp(kSmtp);
        ASSERT_TRUE(smtp.isOpen());
        EXPECT_EQ(smtp.fileName(), conf("Mantaro"));
        smtp.writeString(QStringLiteral("SMTP Server"), QStringLiteral("mail.example"));
        smtp.writeInteger(QStringLiteral("Port"), 25);
        // Opened while the SMTP store is still open on the same file; neither may lose what the
        // other wrote. Both use the name "Port", with 25 in the subkey and 7 in the program key,
        // so a mix-up of the groups would show.
        SettingsStore root(kMantaro);
        root.writeInteger(QStringLiteral("Port"), 7);
    }
    EXPECT_TRUE(SettingsStore::keyExists(kSmtp));
    SettingsStore root(QStringLiteral("Software/Vorlane/Mantaro")); // either separator, leading one optional
    EXPECT_EQ(root.readInteger(QStringLiteral("Port")), 7) << "the program key's own value";
    // Each list stays on its own level: the group is no value, and "SMTP Server" does not appear
    // among the program key's values.
    EXPECT_EQ(root.subkeyNames(), QStringList{QStringLiteral("SMTP")});
    EXPECT_EQ(root.valueNames(), QStringList{QStringLiteral("Port")});
    SettingsStore smtp(kSmtp);
    EXPECT_EQ(smtp.readInteger(QStringLiteral("Port")), 25);
    EXPECT_EQ(smtp.readString(QStringLiteral("SMTP Server")), QStringLiteral("mail.example"));
}

TEST_F(SettingsStoreTest, DeleteValueAndKeys)
{
    {
        SettingsStore root(kMantaro);
        root.writeInteger(QStringLiteral("A"), 1);
        root.writeInteger(QStringLiteral("B"), 2);
        SettingsStore smtp(kSmtp);
        smtp.writeInteger(QStringLiteral("Port"), 25);
    }
    {
        SettingsStore root(kMantaro);
        // The answer tells whether there was something to delete, so the same call gives false the
        // second time.
        EXPECT_TRUE(root.deleteValue(QStringLiteral("A")));
        EXPECT_FALSE(root.deleteValue(QStringLiteral("A"))) << "already gone";
    }
    {
        // Opened anew, so this shows that the deletion lasted beyond the store that made it and
        // left B alone.
        SettingsStore root(kMantaro);
        EXPECT_FALSE(root.valueExists(QStringLiteral("A")));
        EXPECT_EQ(root.readInteger(QStringLiteral("B")), 2);
    }
    EXPECT_TRUE(SettingsStore::deleteKey(kSmtp));
    EXPECT_FALSE(SettingsStore::keyExists(kSmtp));
    EXPECT_TRUE(SettingsStore::keyExists(kMantaro)) << "deleting a subkey keeps the program key";
    EXPECT_TRUE(SettingsStore::deleteKey(kMantaro));
    EXPECT_FALSE(SettingsStore::keyExists(kMantaro));
    // A store can be made again on a deleted key, but it finds nothing of the old values.
    EXPECT_FALSE(SettingsStore(kMantaro).valueExists(QStringLiteral("B")));
}

TEST_F(SettingsStoreTest, OneFilePerProgramKeptToTheUser)
{
    // The file follows the program part of the key: "MRU Files" below Drovane still goes to
    // Drovane.conf. The last row differs in case and must end in Pellum.conf, not in a file
    // spelled as the key.
    const struct {
        const char* key;
        const char* file;
    } programs[] = {
        {"\\Software\\Vorlane\\Mantaro", "Mantaro"},
        {"\\Software\\Vorlane\\Kelvo", "Kelvo"},
        {"\\Software\\Vorlane\\Drovane\\MRU Files", "Drovane"},
        {"\\SOFTWARE\\vorlane\\PELLUM", "Pellum"},
    };
    for (const auto& p : programs) {
        {
            SettingsStore s(QString::fromLatin1(p.key));
            ASSERT_TRUE(s.isOpen()) << p.key;
            s.writeInteger(QStringLiteral("X"), 1);
        }
        EXPECT_TRUE(QFile::exists(conf(p.file))) << p.key;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(conf(p.file)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << p.file << ": the file may hold a mail password";
    }
}

TEST_F(SettingsStoreTest, ForeignKeysAndBadNamesAreRefused)
{
    // In turn: an unknown program, another vendor, no program, no leading path, and a key of
    // another system. The store can still be constructed, but stays closed, and each call on it
    // fails quietly.
    for (const char* key : {"\\Software\\Vorlane\\Other", "\\Software\\Elsewhere\\Mantaro", "\\Software\\Vorlane",
             "Mantaro", "\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001"}) {
        SettingsStore s(QString::fromLatin1(key));
        EXPECT_FALSE(s.isOpen()) << key;
        EXPECT_FALSE(s.writeInteger(QStringLiteral("X"), 1)) << key;
        EXPECT_FALSE(s.readInteger(QStringLiteral("X"))) << key;
        EXPECT_FALSE(SettingsStore::keyExists(QString::fromLatin1(key))) << key;
        EXPECT_FALSE(SettingsStore::deleteKey(QString::fromLatin1(key))) << key;
    }
    // This store is open, so a refusal here can only come from the value's name.
    SettingsStore s(kMantaro);
    EXPECT_FALSE(s.writeInteger(QString(), 1)) << "no unnamed value";
    EXPECT_FALSE(s.writeInteger(QStringLiteral("a/b"), 1)) << "a slash would make a group";
    EXPECT_FALSE(s.writeInteger(QStringLiteral("a\\b"), 1));
}
