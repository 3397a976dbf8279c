// Sending a movie by mail against a real SMTP server on loopback (Debian's
// aiosmtpd, run by the test with a certificate of its own): the attachment
// arrives byte for byte under its base name, credentials go only over TLS, a
// wrong password or a server without STARTTLS delivers nothing, Cancel ends
// the transfer at once; and the send checks, the recipient rules and the
// password kept out of the settings file.
#include "Tools/Fixtures/SwfBuilder.h" // before Qt: its writer has a function named emit

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "Engine/Constants.h"
#include "Platform/FileNames.h"
#include "Platform/SettingsStore.h"
#include "Src/Mantaro/Dialogs/MailConf.h"
#include "Src/Mantaro/Dialogs/MailPassword.h"
#include "Src/Mantaro/Dialogs/MailThread.h"
#include "Src/Mantaro/Dialogs/Mailer.h"
#include "Tests/Support/ScriptedDialogs.h"

using namespace mantaro;

namespace {

// The sink is started with this name and password, and configFor sends the same pair, so a login
// succeeds unless a test passes another password.
const QString kUser = QStringLiteral("movie-maker");
const QString kPassword = QStringLiteral("Tr0ub4dor&3-secret");

// The certificate the sink presents, made once for all tests.
struct TestCertificate {
    // The folder belongs to the static object in certificate(), so the files last until the
    // program ends.
    QTemporaryDir dir;
    QString cert() const { return dir.filePath(QStringLiteral("cert.pem")); }
    QString key() const { return dir.filePath(QStringLiteral("key.pem")); }
    TestCertificate()
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
                "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key(), "-out", cert()});
        // The result is not looked at here. If openssl is missing or fails, there is no cert.pem,
        // and MailTest::SetUp reports that.
        openssl.waitForFinished(60000);
    }
};

// Made at the first call and then shared. The sink and the client configuration must get the same
// files, since the client accepts the sink's certificate only through this copy.
const TestCertificate& certificate()
{
    static TestCertificate made;
    return made;
}

// The aiosmtpd sink of Servers/smtp_sink.py.
class SmtpSink {
public:
    // Starts the server script and waits for the line in which it prints its port. The script
    // leaves what it received as files in m_dir, and the tests read the outcome from there. A
    // server that does not come up leaves port() at 0, so each test checks the port first.
    explicit SmtpSink(const QString& mode)
    {
        // MANTARO_SOURCE_DIR has to be set in the environment. Without it the path points nowhere,
        // the script does not start and the port stays 0.
        const QString script =
            qEnvironmentVariable("MANTARO_SOURCE_DIR") + QStringLiteral("/Tests/Src/Mantaro/Servers/smtp_sink.py");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The checking allocator of the test programs is not for Python.
        env.remove(QStringLiteral("LD_PRELOAD"));
        env.remove(QStringLiteral("MALLOC_CHECK_"));
        m_process.setProcessEnvironment(env);
        QStringList arguments{script, "--dir", m_dir.path(), "--mode", mode, "--user", kUser, "--password", kPassword};
        if (mode == QLatin1String("starttls"))
            arguments << "--cert" << certificate().cert() << "--key" << certificate().key();
        // The interpreter is named by its full path because Debian installs aiosmtpd for the
        // system's Python, which need not be the one found first in PATH.
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        QElapsedTimer waited;
        waited.start();
        // Waits in steps of 200 ms until a line is there, 30 seconds have passed or the process
        // has ended. The last condition spares the full wait when the script fails at once.
        while (!m_process.canReadLine() && waited.elapsed() < 30000 && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(200);
        // toInt gives 0 for an empty or unreadable line, and that is the sign of a failed start.
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~SmtpSink()
    {
        // Closing its standard input asks the script to end. If it does not within 3 seconds it is
        // killed, and the second wait collects the killed process so that it is gone before the
        // folder is removed.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    int port() const { return m_port; }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    bool has(const QString& name) const { return QFile::exists(file(name)); }
    // Messages are numbered from 1 for each sink. A missing file gives an empty object, whose
    // fields read as false or empty, so the checks fail plainly instead of crashing.
    QJsonObject message(int n) const
    {
        QFile f(file(QStringLiteral("%1.json").arg(n)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    QByteArray attachment(int n) const
    {
        QFile f(file(QStringLiteral("%1.attachment").arg(n)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // Declared before the process and therefore destroyed after it: the server is gone before its
    // folder is deleted.
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// `padTo` is the size of the whole file and not an amount to add; 0 or a size below the bare
// movie's adds nothing. As 131 is odd, any 256 padding bytes in a row hold each byte value once.
QByteArray movieBytes(std::size_t padTo = 0)
{
    swf::SwfBuilder builder(6);
    builder.showFrame();
    std::vector<std::uint8_t> bytes = builder.bytes();
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    // Bytes after the End tag, every value among them (line ends and NULs
    // included): the header still reads, the file has the size asked for.
    for (std::size_t i = std::size_t(data.size()); i < padTo; ++i)
        data.append(char((i * 131 + 7) & 0xFF));
    return data;
}

// Also used for files that are no movies, such as notes.txt. The stream closes when the function
// returns, so the content is complete on disk before a caller sends the file.
QString writeMovie(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    // By the name's bytes: a name may be one an older system wrote (not UTF-8).
    const QString path = dir.filePath(name);
    std::ofstream f(platform::fsPath(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.constData(), bytes.size());
    return path;
}

// Settings that fit the given sink. Tests change single fields afterwards, so that one thing at a
// time differs from a configuration that works.
TSmtpConfig configFor(const SmtpSink& sink, bool auth, const QString& password = kPassword)
{
    TSmtpConfig c;
    c.host = QStringLiteral("127.0.0.1");
    c.port = sink.port();
    c.useAuthentication = auth;
    c.userId = kUser;
    c.password = password;
    // The self-signed certificate is accepted because it is itself given as the authority. Sinks
    // without TLS get the field too, where it plays no part.
    c.caFile = certificate().cert();
    c.connectTimeoutMs = 10000;
    return c;
}

// A valid message to two recipients, so a test can tell that both were passed to the server.
TMailMessage messageWith(const QString& attachment)
{
    TMailMessage m;
    m.fromEmail = QStringLiteral("me@sender.example");
    m.fromName = QStringLiteral("Me");
    m.to = {QStringLiteral("a@x.example"), QStringLiteral("b@y.example")};
    m.subject = QStringLiteral("New Flash sent to you with Mantaro");
    m.body = QStringLiteral("This message was sent using Mantaro 1.1");
    m.attachmentPath = attachment;
    // The path and the name differ on purpose: the path must reach the file by its own bytes,
    // while the name is what the recipient reads and has to be proper text.
    m.attachmentName = platform::displayFileName(QFileInfo(attachment).fileName());
    return m;
}

class MailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SettingsStore::deleteKey(MailSettingsKey());
        // The first test to get here creates the certificate, which can take a while for the key.
        // Checking it now gives one clear message in place of TLS errors later.
        ASSERT_TRUE(QFile::exists(certificate().cert())) << "openssl made no certificate";
    }
    void TearDown() override { platform::SettingsStore::deleteKey(MailSettingsKey()); }
    QTemporaryDir m_dir;
};

TEST_F(MailTest, TheMovieArrivesByteForByteOverStartTlsWithLogin)
{
    // A plain name, and one in Latin-1 bytes (sent under its letters).
    for (const QString& name : {QStringLiteral("clip one.swf"), platform::decodeFileName("caf\xe9 one.swf")}) {
        SCOPED_TRACE(platform::displayFileName(name).toStdString());
        // A new sink for each name, so the message is number 1 both times.
        SmtpSink sink(QStringLiteral("starttls"));
        ASSERT_GT(sink.port(), 0);
        // Large enough to hold each byte value many times over. A transfer that converted line
        // ends or stopped at a NUL would not give the same bytes back.
        const QByteArray bytes = movieBytes(70000);
        const QString path = writeMovie(m_dir, name, bytes);
        TMailCancel cancel;
        const TMailResult result = DeliverMail(configFor(sink, true), messageWith(path), cancel);
        ASSERT_TRUE(result.ok) << result.error.toStdString();

        const QJsonObject got = sink.message(1);
        EXPECT_TRUE(got.value("authenticated").toBool());
        EXPECT_EQ(got.value("rcpt").toArray().size(), 2);
        EXPECT_EQ(got.value("subject").toString(), QStringLiteral("New Flash sent to you with Mantaro"));
        EXPECT_EQ(got.value("mailer").toString(), QStringLiteral("Mantaro 1.1"));
        EXPECT_EQ(got.value("attachment").toString(), platform::displayFileName(name));
        // Just the beginning is compared, which leaves room for line ends that follow the text in
        // the mail.
        EXPECT_TRUE(got.value("body").toString().startsWith(QStringLiteral("This message was sent using Mantaro 1.1")));
        EXPECT_EQ(sink.attachment(1), bytes);
        std::error_code gone; // QTemporaryDir cannot remove names that are not UTF-8
        std::filesystem::remove(platform::fsPath(path), gone);
    }
}

TEST_F(MailTest, NoCredentialsWithoutTlsAndNothingDeliveredOnAWrongPassword)
{
    const QString path = writeMovie(m_dir, QStringLiteral("m.swf"), movieBytes());
    {
        // This server offers no STARTTLS while the configuration asks for a login. The send has to
        // fail before the login, which the absence of auth.log shows.
        SmtpSink plain(QStringLiteral("plain"));
        ASSERT_GT(plain.port(), 0);
        TMailCancel cancel;
        const TMailResult result = DeliverMail(configFor(plain, true), messageWith(path), cancel);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_FALSE(plain.has(QStringLiteral("auth.log"))) << "credentials went out in the clear";
        EXPECT_FALSE(plain.has(QStringLiteral("1.json")));
    }
    {
        SmtpSink tls(QStringLiteral("starttls"));
        ASSERT_GT(tls.port(), 0);
        TMailCancel cancel;
        const TMailResult result =
            DeliverMail(configFor(tls, true, QStringLiteral("wrong")), messageWith(path), cancel);
        EXPECT_FALSE(result.ok);
        // The error must not repeat the password. As the password used here is the word "wrong",
        // an error text that contains this word for another reason fails the check too.
        EXPECT_FALSE(result.error.contains(QStringLiteral("wrong")));
        EXPECT_FALSE(tls.has(QStringLiteral("1.json")));
    }
    {
        // A certificate nobody vouches for is refused, even without a login.
        SmtpSink tls(QStringLiteral("starttls"));
        ASSERT_GT(tls.port(), 0);
        // No login is asked for, so the refusal can come from the certificate alone. The system's
        // authorities do not include the one made for this test.
        TSmtpConfig config = configFor(tls, false);
        config.caFile = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
        TMailCancel cancel;
        EXPECT_FALSE(DeliverMail(config, messageWith(path), cancel).ok);
        EXPECT_FALSE(tls.has(QStringLiteral("1.json")));
    }
}

// An address with a line break would carry commands of its own into the
// SMTP dialogue: the sender from the settings and every recipient are
// refused before anything is sent.
TEST_F(MailTest, AnAddressWithALineBreakSendsNothing)
{
    const QString path = writeMovie(m_dir, QStringLiteral("m.swf"), movieBytes());
    // A plain server and no login, so neither TLS nor credentials can be the reason for a refusal.
    // The error text is checked as well, to pin it to the address.
    SmtpSink sink(QStringLiteral("plain"));
    ASSERT_GT(sink.port(), 0);
    struct Case {
        const char* name;
        QString from;
        QStringList to;
    };
    // CR with LF, LF alone and CR alone are tried because a server may take any of them as the end
    // of a line. Each case has one bad address and is otherwise valid.
    const Case cases[] = {
        {"sender with CR LF", QStringLiteral("me@sender.example>\r\nRCPT TO:<evil@z.example"),
            {QStringLiteral("a@x.example")}},
        {"sender with LF", QStringLiteral("me@sender.example\nRSET"), {QStringLiteral("a@x.example")}},
        {"recipient with CR", QStringLiteral("me@sender.example"),
            {QStringLiteral("a@x.example\rRCPT TO:<evil@z.example>")}},
    };
    for (const Case& c : cases) {
        TMailMessage message = messageWith(path);
        message.fromEmail = c.from;
        message.to = c.to;
        TMailCancel cancel;
        const TMailResult result = DeliverMail(configFor(sink, false), message, cancel);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_TRUE(result.error.contains(QStringLiteral("is not a mail address")))
            << c.name << ": " << result.error.toStdString();
    }
    // One sink serves the three cases, so a message that slipped through in any of them would be
    // number 1.
    EXPECT_FALSE(sink.has(QStringLiteral("1.json")));
}

TEST(MailRules, RecipientsAndAddresses)
{
    // Parts are trimmed and empty ones dropped: " ; ;" falls into three blank parts and gives no
    // recipient at all.
    const std::vector<std::pair<const char*, QStringList>> splits = {
        {"a@x.example; b@y.example", {"a@x.example", "b@y.example"}},
        {"a@x.example;", {"a@x.example"}},
        {" ; ;", {}},
        {"", {}},
    };
    for (const auto& [text, expected] : splits)
        EXPECT_EQ(SplitRecipients(QString::fromLatin1(text)), expected) << text;

    // Besides line breaks, these characters have a meaning of their own in the dialogue or in a
    // header: angle brackets enclose an address, and a comma separates two. Both sides of the @
    // must have text.
    const std::vector<std::pair<const char*, bool>> addresses = {
        {"a@x.example", true},
        {"a@x.example\r\nRCPT TO:<evil@z>", false},
        {"a b@x.example", false},
        {"<a@x.example>", false},
        {"@x.example", false},
        {"a@", false},
        {"a,b@x", false},
    };
    for (const auto& [text, ok] : addresses)
        EXPECT_EQ(IsUsableAddress(QString::fromLatin1(text)), ok) << text;

    // CR and LF each become a space, hence the two spaces. The rest stays within the same header
    // line and cannot start a Bcc of its own.
    EXPECT_EQ(HeaderText(QStringLiteral("line\r\nBcc: x@y")), QByteArray("line  Bcc: x@y"));
    // Text beyond ASCII goes out as one encoded word, the Base64 of its UTF-8 bytes, because a
    // plain header carries ASCII.
    EXPECT_EQ(HeaderText(QStringLiteral("Grüße")),
        QByteArray("=?UTF-8?B?") + QStringLiteral("Grüße").toUtf8().toBase64() + "?=");
    // 0 stands for "no valid port", so the text "0" gives the same result as "x" or an empty
    // field. 65535 is the highest port accepted.
    for (const auto& [text, port] : std::vector<std::pair<const char*, int>>{
             {"25", 25}, {"587", 587}, {"65535", 65535}, {"0", 0}, {"65536", 0}, {"x", 0}, {"", 0}})
        EXPECT_EQ(ParseMailPort(QString::fromLatin1(text)), port) << text;
}

// A keyring that never answers: the password stays in memory.
class NoKeyring : public TMailPasswordStore {
public:
    std::optional<QString> read(const QString& account) override
    {
        const auto it = m_memory.find(account);
        return it == m_memory.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    // The result says whether the password reached a keyring and not whether it was kept: it is
    // false here although read() will find the password.
    bool write(const QString& account, const QString& password) override
    {
        m_memory[account] = password;
        return false;
    }
    // Three answers are possible: yes, no, and no value while it is not yet known. This store
    // gives a definite no, which the password note in the dialog depends on.
    std::optional<bool> keyringAvailable() const override { return false; }
    std::map<QString, QString> m_memory;
};

// Puts a store in place of the program-wide one and takes it out again at the end of the scope. It
// does not own the store, so it must be declared after it; otherwise the pointer would outlive the
// object.
struct StoreInPlace {
    explicit StoreInPlace(TMailPasswordStore* store) { setMailPasswordStore(store); }
    ~StoreInPlace() { setMailPasswordStore(nullptr); }
};

TEST_F(MailTest, ThePasswordNeverReachesTheSettingsFile)
{
    NoKeyring keyring;
    StoreInPlace inPlace(&keyring);
    testsupport::ScriptedDialogs dialogs;
    {
        TSendMailForm form;
        form.Prepare(QString());
        // The note has to say that the password lasts for this session, since the store has
        // reported that there is no keyring.
        EXPECT_TRUE(form.ConfForm()->PasswordNote()->text().contains(QStringLiteral("only until")));
        // Registered before the button is clicked, because the click opens the dialog and the
        // script fills it in.
        dialogs.expectModal(QDialog::Accepted, [](QDialog& d) {
            auto& conf = static_cast<TMailConfForm&>(d);
            conf.SMTPServerEdit()->setText(QStringLiteral("mail.example"));
            conf.SMTPPortEdit()->setText(QStringLiteral("587"));
            conf.EmailEdit()->setText(QStringLiteral("me@sender.example"));
            conf.NameEdit()->setText(QStringLiteral("Me"));
            conf.AuthBox()->setChecked(true);
            conf.AuthUserIDEdit()->setText(kUser);
            conf.PasswdEdit()->setText(kPassword);
        });
        form.ConfigureButtonClick();
        EXPECT_EQ(form.FromEdit()->text(), QStringLiteral("Me <me@sender.example>"));
    } // the form saves its settings as it goes
    QFile file(platform::SettingsStore(MailSettingsKey()).fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // This check gives the next two their meaning: it proves that the settings were written to
    // this very file, so a missing password is not just an empty file.
    EXPECT_TRUE(text.contains("mail.example"));
    EXPECT_FALSE(text.contains(kPassword.toUtf8()));
    EXPECT_FALSE(text.toLower().contains("password"));
    // Passwords are filed under user, server and port together, so the test has to build the key
    // from the same three values it typed into the dialog.
    EXPECT_EQ(keyring.read(MailAccountKey(kUser, QStringLiteral("mail.example"), 587)), kPassword);

    // The next dialog of this session has the password again.
    TSendMailForm again;
    again.Prepare(QString());
    EXPECT_EQ(again.Settings().AuthPassword, kPassword);
    EXPECT_EQ(again.Settings().SmtpPort, 587);
}

TEST(MailKeyring, WhateverTheDesktopOffersThePasswordComesBackThisSession)
{
    // With a keyring the password goes there; without one (no session bus
    // here, as a rule) it stays in memory and the store says so.
    TKeyringPasswordStore store;
    // Limits the wait for a desktop service that does not answer to 5 seconds.
    store.setTimeoutMs(5000);
    const QString account = MailAccountKey(QStringLiteral("keyring-test"), QStringLiteral("mail.example"), 465);
    const bool inKeyring = store.write(account, kPassword);
    // After a write the store must know whether there is a keyring. An optional without a value
    // equals neither true nor false, so "not yet known" would fail here.
    EXPECT_EQ(store.keyringAvailable(), inKeyring);
    EXPECT_EQ(store.read(account), kPassword);
}

class MailFormTest : public MailTest {
protected:
    // Saves settings without a login for a server on loopback. It goes through the stored settings
    // and not through the form, so it is called before the form is made.
    void configure(int port)
    {
        TMailSettings s;
        s.SmtpServer = QStringLiteral("127.0.0.1");
        s.SmtpPort = port;
        s.SenderEmail = QStringLiteral("me@sender.example");
        s.SenderName = QStringLiteral("Me");
        SaveMailSettings(s);
    }
    static void waitUntilIdle(TSendMailForm& form, int ms)
    {
        // Handles events while it waits, so that the form can learn that its transfer has ended.
        // Running out of time is reported, but the test goes on.
        EXPECT_TRUE(QTest::qWaitFor([&form] { return !form.Sending(); }, ms)) << "still sending";
    }
};

// Before any mail settings exist the form shows no made-up sender, the
// password note claims no keyring that has not answered, and a send without
// a server says that none is set rather than naming an empty host.
TEST_F(MailFormTest, BeforeAnySettingsNothingIsClaimed)
{
    testsupport::ScriptedDialogs dialogs;
    TSendMailForm form;
    form.Prepare(writeMovie(m_dir, QStringLiteral("a.swf"), movieBytes(1000)));
    EXPECT_EQ(form.FromEdit()->text(), QString());
    EXPECT_FALSE(form.FromEdit()->placeholderText().isEmpty());
    TMailConfForm conf;
    EXPECT_TRUE(conf.PasswordNote()->text().contains(QStringLiteral("when one answers")))
        << conf.PasswordNote()->text().toStdString();

    // Both objects are left at their defaults, so the sender is empty as well. The expected text
    // shows that the missing server is reported ahead of the missing address.
    TSmtpConfig config;
    TMailMessage message;
    TMailCancel cancel;
    const TMailResult result = DeliverMail(config, message, cancel);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("No mail server is set"))) << result.error.toStdString();
}

TEST_F(MailFormTest, SendChecksStopBeforeAnythingIsSent)
{
    testsupport::ScriptedDialogs dialogs;
    // The sends below are meant to stop before a connection, and the last one is cancelled, so no
    // sink is started for this test.
    configure(1);
    const QString text = m_dir.filePath(QStringLiteral("notes.txt"));
    writeMovie(m_dir, QStringLiteral("notes.txt"), QByteArray("not a movie at all, just text"));
    // The threshold is 512000 bytes: a file of exactly this size is sent without a question, one
    // byte more brings up the question about large files.
    const QString exact = writeMovie(m_dir, QStringLiteral("exact.swf"), movieBytes(512000));
    const QString large = writeMovie(m_dir, QStringLiteral("large.swf"), movieBytes(512001));
    TSendMailForm form;

    form.Prepare(exact);
    // Each expected box is queued just before the click that opens it. The recipient is checked
    // ahead of the file, so the first two cases use a valid movie.
    dialogs.expectMessage(platform::MessageResult::OK, "Mantaro 2.0", "Your message must have a recipient!");
    form.SendButtonClick();
    form.ToEdit()->setText(QStringLiteral("a@x.example\nRCPT TO:<evil@z>"));
    dialogs.expectMessage(
        platform::MessageResult::OK, "Mantaro 2.0", testsupport::TextMatch::contains("is not a mail address"));
    form.SendButtonClick();
    // Prepare leaves the recipient alone, so this address serves the remaining sends, and from
    // here on the checks of the file are what stops them.
    form.ToEdit()->setText(QStringLiteral("a@x.example"));

    form.Prepare(text);
    dialogs.expectMessage(platform::MessageResult::OK, "Mantaro 2.0",
        QStringLiteral("File ") + text + QStringLiteral(" doesn't appear to be a Flash file!"));
    form.SendButtonClick();
    form.Prepare(m_dir.filePath(QStringLiteral("gone.swf")));
    dialogs.expectMessage(platform::MessageResult::OK, "Mantaro 2.0", testsupport::TextMatch::contains("not found!"));
    form.SendButtonClick();

    form.Prepare(large);
    // Answering No must end the send: nothing is running afterwards, and the status is still empty
    // because none of the refused sends got as far as setting it.
    dialogs.expectMessage(platform::MessageResult::No, "Mantaro 2.0",
        testsupport::TextMatch::contains("You have selected a large file."));
    form.SendButtonClick();
    EXPECT_FALSE(form.Sending());
    EXPECT_EQ(form.StatusLabel()->text(), QString());

    // At the threshold there is no question; the send starts (and is stopped).
    form.Prepare(exact);
    form.SendButtonClick();
    EXPECT_TRUE(form.Sending());
    form.CancelButtonClick();
    waitUntilIdle(form, 5000);
    EXPECT_EQ(form.StatusLabel()->text(), QStringLiteral("Disconnected."));
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST_F(MailFormTest, CancelEndsAStalledTransferWithinASecond)
{
    SmtpSink sink(QStringLiteral("stall"));
    ASSERT_GT(sink.port(), 0);
    configure(sink.port());
    testsupport::ScriptedDialogs dialogs;
    TSendMailForm form;
    form.Prepare(writeMovie(m_dir, QStringLiteral("m.swf"), movieBytes()));
    form.ToEdit()->setText(QStringLiteral("a@x.example"));
    form.SendButtonClick();
    EXPECT_EQ(form.StatusLabel()->text(), QStringLiteral("Sending message..."));
    EXPECT_FALSE(form.SendButton()->isEnabled());
    // Cancelling is of interest while the server holds up the data. A cancel before this point
    // would test no more than breaking off a connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.has(QStringLiteral("data.started")); }, 20000));

    // Started right before the click, so the time spent on connecting and on starting the data
    // does not count.
    QElapsedTimer cancelled;
    cancelled.start();
    form.CancelButtonClick();
    EXPECT_EQ(form.StatusLabel()->text(), QStringLiteral("Attempting to disconnect..."));
    // The wait is longer than the limit checked next, so a cancel that takes too long is reported
    // with its measured time.
    waitUntilIdle(form, 5000);
    EXPECT_LT(cancelled.elapsed(), 1000);
    EXPECT_EQ(form.StatusLabel()->text(), QStringLiteral("Disconnected."));
    EXPECT_TRUE(form.SendButton()->isEnabled());
    EXPECT_TRUE(dialogs.calls().empty()); // no failure box after a cancel
}

} // namespace
