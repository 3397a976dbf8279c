/*
 * Sends one mail over SMTP with libcurl on a thread of its own. TMailThread::run hands its config
 * and message to DeliverMail, which checks them, sets up one curl transfer, performs it and
 * returns a TMailResult. The TMailCancel is shared between the thread that cancels and the one
 * that sends: curl's socket callbacks tell it which socket is open, so cancel() can break a
 * blocked transfer. The result is stored before mailDone is emitted.
 */
#include "Src/Mantaro/Dialogs/MailThread.h"
#include "Platform/FileNames.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace mantaro {

namespace {

// libcurl, with the TLS and directory libraries it pulls in, is loaded
// when the first mail goes out, not with the program: most runs send none.
struct CurlLibrary {
    // True only when the library was found and every function below was bound; none of the
    // pointers may be called otherwise.
    bool loaded = false;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_mime_init) mime_init = nullptr;
    decltype(&curl_mime_free) mime_free = nullptr;
    decltype(&curl_mime_addpart) mime_addpart = nullptr;
    decltype(&curl_mime_data) mime_data = nullptr;
    decltype(&curl_mime_type) mime_type = nullptr;
    decltype(&curl_mime_encoder) mime_encoder = nullptr;
    decltype(&curl_mime_filedata) mime_filedata = nullptr;
    decltype(&curl_mime_filename) mime_filename = nullptr;

    CurlLibrary()
    {
        // Kept for the rest of the run: curl's global state lives in it.
        void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        // Takes the pointer's type from the field itself, so each field has to be paired with its
        // own symbol name: dlsym cannot notice a mix-up.
        const auto bind = [handle](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            return fn != nullptr;
        };
        loaded = bind(global_init, "curl_global_init") && bind(slist_free_all, "curl_slist_free_all")
                 && bind(slist_append, "curl_slist_append") && bind(easy_init, "curl_easy_init")
                 && bind(easy_cleanup, "curl_easy_cleanup") && bind(easy_setopt, "curl_easy_setopt")
                 && bind(easy_perform, "curl_easy_perform") && bind(easy_strerror, "curl_easy_strerror")
                 && bind(mime_init, "curl_mime_init") && bind(mime_free, "curl_mime_free")
                 && bind(mime_addpart, "curl_mime_addpart") && bind(mime_data, "curl_mime_data")
                 && bind(mime_type, "curl_mime_type") && bind(mime_encoder, "curl_mime_encoder")
                 && bind(mime_filedata, "curl_mime_filedata") && bind(mime_filename, "curl_mime_filename");
        // curl's global setup has to come before any other use of it, and runs once because lib()
        // builds a single CurlLibrary.
        if (loaded)
            global_init(CURL_GLOBAL_DEFAULT);
    }
};

// The first call loads the library. A local static is built once even when two threads arrive
// together, so later callers find it complete.
const CurlLibrary& lib()
{
    static const CurlLibrary library;
    return library;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { lib().slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl copies the line and returns the head of the list, which for a list with entries is the same
// pointer. It is therefore released before reset, which would otherwise free the list just grown.
// A null return leaves the old list in place.
void append(Slist& list, const QByteArray& line)
{
    curl_slist* grown = lib().slist_append(list.get(), line.constData());
    if (grown) {
        (void)list.release();
        list.reset(grown);
    }
}

// Turns each control character into a space, so a value cannot start a header line of its own: a
// CR and LF pair becomes two spaces.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return text;
}

// curl calls this in place of socket(). A cancel that came first makes socketOpened refuse the
// descriptor, which is still ours to close; curl then gives up the connection. SOCK_CLOEXEC keeps
// the socket out of programs started meanwhile.
curl_socket_t openSocket(void* data, curlsocktype, struct curl_sockaddr* address)
{
    auto* cancel = static_cast<TMailCancel*>(data);
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    if (!cancel->socketOpened(fd)) {
        ::close(fd);
        return CURL_SOCKET_BAD;
    }
    return fd;
}

int closeSocket(void* data, curl_socket_t fd)
{
    static_cast<TMailCancel*>(data)->closeSocket(fd);
    return 0;
}

// A non-zero return makes curl abort. This covers the times when there is no open socket for
// cancel() to shut down.
int progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<TMailCancel*>(data)->cancelled() ? 1 : 0;
}

} // namespace

// The socket is shut down and not closed, because curl still holds the descriptor and closes it
// through closeSocket.
void TMailCancel::cancel()
{
    const std::lock_guard guard(m_lock);
    m_cancelled = true;
    // Ends a transfer that waits on the server at once; the sender then
    // fails its next read or write and finishes.
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

// Test and store happen under the lock that cancel() takes, so either cancel() sees this socket or
// this call sees the flag; no socket slips between them.
bool TMailCancel::socketOpened(int fd)
{
    const std::lock_guard guard(m_lock);
    if (m_cancelled)
        return false;
    m_socket = fd;
    return true;
}

// Forgetting and closing share one lock: otherwise cancel() could shut down a number the system
// had already given to another file. The comparison keeps a newer socket on record when an older
// one is closed.
void TMailCancel::closeSocket(int fd)
{
    const std::lock_guard guard(m_lock);
    if (m_socket == fd)
        m_socket = -1;
    ::close(fd);
}

// Empty pieces are dropped, so "one; ;two;" gives "one" and "two", and a blank text gives an empty
// list.
QStringList SplitRecipients(const QString& text)
{
    QStringList recipients;
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        const QString address = piece.trimmed();
        if (!address.isEmpty())
            recipients << address;
    }
    return recipients;
}

// Refuses what could break out of the angle brackets or split a list, then asks for text on both
// sides of the last @. In "a@b" it is at 1, below the last index 2, and passes; in "a@" it is
// itself the last character and fails.
bool IsUsableAddress(const QString& address)
{
    for (const QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char(','))
            return false;
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at > 0 && at < address.size() - 1;
}

// Plain ASCII goes out as it is; anything else becomes a Base64 encoded word. "é" is the bytes C3
// A9 in UTF-8 and gives "=?UTF-8?B?w6k=?=".
QByteArray HeaderText(const QString& text)
{
    const QString line = oneLine(text);
    bool ascii = true;
    for (const QChar c : line)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return line.toLatin1();
    return "=?UTF-8?B?" + line.toUtf8().toBase64() + "?=";
}

// Blocks until the mail is sent, fails or is cancelled, so it belongs on a worker thread. All
// settings are checked before anything connects. curl keeps pointers to the recipient list,
// headers and mime tree, so these locals have to live until easy_perform returns.
TMailResult DeliverMail(const TSmtpConfig& config, const TMailMessage& message, TMailCancel& cancel)
{
    TMailResult result;
    if (!lib().loaded) {
        result.error = QStringLiteral("An error has occured!");
        return result;
    }
    // Cleaning up the handle can close a kept connection through closeSocket, so `cancel` has to
    // outlive this function's locals.
    std::unique_ptr<CURL, decltype(lib().easy_cleanup)> curl(lib().easy_init(), lib().easy_cleanup);
    if (!curl) {
        result.error = QStringLiteral("An error has occured!");
        return result;
    }
    CURL* c = curl.get();

    QUrl url;
    // TLS from the start on the submission port for it; STARTTLS elsewhere.
    url.setScheme(config.port == 465 ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    // In strict mode a malformed name leaves the host empty, which the check further down reports
    // as a host not found.
    url.setHost(config.host.trimmed(), QUrl::StrictMode);
    url.setPort(config.port);
    if (config.host.trimmed().isEmpty()) {
        result.error = QStringLiteral("No mail server is set: press From to name the outgoing server.");
        return result;
    }
    // An address goes into the SMTP dialogue as it is: a line break in one
    // would start a command of its own. The sender from the settings is
    // checked as strictly as the recipients.
    QStringList addresses{message.fromEmail.trimmed()};
    addresses << message.to;
    for (const QString& address : addresses)
        if (!IsUsableAddress(address)) {
            result.error = QStringLiteral("\"%1\" is not a mail address.").arg(oneLine(address));
            return result;
        }
    if (!url.isValid() || url.host().isEmpty() || config.port < 1 || config.port > 65535) {
        result.error = QStringLiteral(
            "Host %1 not found! Make sure that you spelled\n the server name correctly and that you are online")
                           .arg(config.host);
        return result;
    }
    const QByteArray urlText = url.toEncoded();
    lib().easy_setopt(c, CURLOPT_URL, urlText.constData());
    lib().easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Stops curl from using signals for its timeouts, which does not suit a program with several
    // threads.
    lib().easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib().easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(config.connectTimeoutMs));
    // A server that stops answering for a minute ends the send.
    lib().easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib().easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    // With a login, encryption is required and curl fails before sending the password if the
    // server offers none. Without one, it is tried, and the mail goes out in the clear if refused.
    lib().easy_setopt(c, CURLOPT_USE_SSL, long(config.useAuthentication ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    lib().easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    lib().easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // A CA file, when given, takes the place of curl's default one; an empty name keeps the
    // default.
    const QByteArray caFile = platform::encodeFileName(config.caFile);
    if (!caFile.isEmpty())
        lib().easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    const QByteArray user = config.userId.toUtf8();
    const QByteArray password = config.password.toUtf8();
    if (config.useAuthentication) {
        lib().easy_setopt(c, CURLOPT_USERNAME, user.constData());
        lib().easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }

    lib().easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
    lib().easy_setopt(c, CURLOPT_OPENSOCKETDATA, &cancel);
    lib().easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &closeSocket);
    lib().easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &cancel);
    lib().easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &progress);
    lib().easy_setopt(c, CURLOPT_XFERINFODATA, &cancel);
    // curl leaves the progress callback uncalled while NOPROGRESS is on, which is its default.
    lib().easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    const QByteArray from = "<" + message.fromEmail.trimmed().toUtf8() + ">";
    lib().easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    Slist recipients;
    for (const QString& to : message.to)
        append(recipients, "<" + to.toUtf8() + ">");
    lib().easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    Slist headers;
    QByteArray name = HeaderText(message.fromName);
    // Double quotes in the name become single ones so that they cannot end the quoted string
    // early: A "B" is sent as "A 'B'". With no name, the address stands alone.
    append(headers, "From: " + (name.isEmpty() ? QByteArray() : "\"" + name.replace('"', '\'') + "\" ") + from);
    append(headers, "To: " + message.to.join(QStringLiteral(", ")).toUtf8());
    append(headers, "Subject: " + HeaderText(message.subject));
    append(
        headers, "Date: "
                     + QLocale::c()
                           .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss +0000"))
                           .toLatin1());
    // The part after the last @ makes the Message-ID belong to the sender's domain; the random
    // UUID makes it unique.
    const QString domain = message.fromEmail.section(QLatin1Char('@'), -1);
    append(headers, "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@"
                        + (domain.isEmpty() ? QByteArray("mantaro") : domain.toUtf8()) + ">");
    append(headers, "X-Mailer: " + HeaderText(message.mailer));
    lib().easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, decltype(lib().mime_free)> mime(lib().mime_init(c), lib().mime_free);
    curl_mimepart* text = lib().mime_addpart(mime.get());
    const QByteArray body = message.body.toUtf8();
    lib().mime_data(text, body.constData(), std::size_t(body.size()));
    lib().mime_type(text, "text/plain; charset=UTF-8");
    lib().mime_encoder(text, "quoted-printable");
    // curl opens the file itself: it gets the name's own bytes.
    const QByteArray attachment = platform::encodeFileName(message.attachmentPath);
    const QByteArray shownName = oneLine(message.attachmentName).toUtf8();
    if (!attachment.isEmpty()) {
        curl_mimepart* file = lib().mime_addpart(mime.get());
        // A file curl cannot read is reported here, before any connection is made.
        if (lib().mime_filedata(file, attachment.constData()) != CURLE_OK) {
            result.error = QStringLiteral("Cannot open the file!");
            return result;
        }
        // Replaces the name curl would take from the path, so the recipient sees attachmentName.
        lib().mime_filename(file, shownName.constData());
        lib().mime_type(file, "application/x-shockwave-flash");
        lib().mime_encoder(file, "base64");
    }
    lib().easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    char errors[CURL_ERROR_SIZE] = {};
    lib().easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    const CURLcode code = cancel.cancelled() ? CURLE_ABORTED_BY_CALLBACK : lib().easy_perform(c);
    // Asked before the code is read, because a socket shut down by cancel() comes back as an
    // ordinary network error. A cancel that arrives late also wins over a finished send.
    if (cancel.cancelled()) {
        result.cancelled = true;
        return result;
    }
    if (code == CURLE_OK) {
        result.ok = true;
        return result;
    }
    if (code == CURLE_COULDNT_RESOLVE_HOST)
        result.error = QStringLiteral(
            "Host %1 not found! Make sure that you spelled\n the server name correctly and that you are online")
                           .arg(config.host);
    else if (code == CURLE_USE_SSL_FAILED)
        result.error =
            QStringLiteral("The server %1 does not offer an encrypted connection, so the password was not sent.")
                .arg(config.host);
    else
        result.error = QString::fromUtf8(errors[0] ? errors : lib().easy_strerror(code));
    return result;
}

TMailThread::TMailThread(TSmtpConfig config, TMailMessage message, QObject* parent)
    : QThread(parent), m_config(std::move(config)), m_message(std::move(message))
{}

// The wait must come after the cancel, or it could last as long as the server keeps the transfer
// open. Destroying a QThread that still runs would end the program.
TMailThread::~TMailThread()
{
    m_cancel.cancel();
    wait();
}

// The signal's argument is true for a failure only; a cancelled send gives false like a successful
// one, and m_result tells them apart.
void TMailThread::run()
{
    m_result = DeliverMail(m_config, m_message, m_cancel);
    emit mailDone(!m_result.ok && !m_result.cancelled);
}

} // namespace mantaro
