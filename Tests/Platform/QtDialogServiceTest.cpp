// The real service, driven without a user: a timer presses the box's buttons.
#include "Platform/DialogService.h"
#include "Platform/FileNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

namespace {

struct SeenBox {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Shows the box through the real service and presses `press` once it is up.
MessageResult showAndPress(const platform::MessageBoxRequest& request, QMessageBox::StandardButton press, SeenBox& seen)
{
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        if (QAbstractButton* b = box->button(press))
            b->click();
        else
            box->done(-1);
    });
    poll.start();
    QTimer guard; // never hang the test run; ends with this call
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->done(-1);
    });
    guard.start(10000);
    platform::QtDialogService service;
    return service.messageBox(request);
}

} // namespace

TEST(QtDialogService, MessageBoxShowsTheRequestAndAnswersThePressedButton)
{
    const struct {
        MessageButtons buttons;
        MessageResult defaultButton;
        QMessageBox::StandardButton press;
        MessageResult expected;
        QMessageBox::StandardButton expectedDefault;
    } cases[] = {
        {MessageButtons::OK, MessageResult::None, QMessageBox::Ok, MessageResult::OK, QMessageBox::Ok},
        {MessageButtons::YesNo, MessageResult::No, QMessageBox::Yes, MessageResult::Yes, QMessageBox::No},
        {MessageButtons::YesNoCancel, MessageResult::None, QMessageBox::Cancel, MessageResult::Cancel, QMessageBox::Yes},
        {MessageButtons::RetryCancel, MessageResult::None, QMessageBox::Retry, MessageResult::Retry, QMessageBox::Retry},
        {MessageButtons::AbortRetryIgnore, MessageResult::Abort, QMessageBox::Ignore, MessageResult::Ignore, QMessageBox::Abort},
        {MessageButtons::OKCancel, MessageResult::Yes, QMessageBox::Cancel, MessageResult::Cancel, QMessageBox::Ok},
    };
    for (const auto& c : cases) {
        platform::MessageBoxRequest r;
        r.text = QStringLiteral("<LastID> is <b>not</b> markup");
        r.caption = QStringLiteral("Mantaro 2.0");
        r.icon = MessageIcon::Question;
        r.buttons = c.buttons;
        r.defaultButton = c.defaultButton;
        SeenBox seen;
        EXPECT_EQ(showAndPress(r, c.press, seen), c.expected) << platform::toString(c.buttons);
        EXPECT_EQ(seen.title, "Mantaro 2.0");
        EXPECT_EQ(seen.text, r.text);
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.defaultButton, c.expectedDefault) << platform::toString(c.buttons);
    }
}

// A question asked while the start-up picture is up must not open behind it.
TEST(QtDialogService, AQuestionHidesTheStartUpPictureFirst)
{
    QWidget splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash.resize(200, 100);
    splash.show();
    ASSERT_TRUE(splash.isVisible());
    platform::MessageBoxRequest r;
    r.text = QStringLiteral("Allow Mantaro to automatically update news?");
    r.buttons = MessageButtons::YesNo;
    bool splashShownWithBox = true;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            splashShownWithBox = splash.isVisible();
            box->button(QMessageBox::No)->click();
        }
    });
    poll.start();
    platform::QtDialogService service;
    EXPECT_EQ(service.messageBox(r), MessageResult::No);
    EXPECT_FALSE(splashShownWithBox);
}

TEST(QtDialogService, EmptyCaptionIsTheSystemsError)
{
    platform::MessageBoxRequest r;
    r.text = QStringLiteral("Operation failed");
    r.icon = MessageIcon::Error;
    SeenBox seen;
    EXPECT_EQ(showAndPress(r, QMessageBox::Ok, seen), MessageResult::OK);
    EXPECT_EQ(seen.title, "Error");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST(QtDialogService, StartsProgramsWithoutAShell)
{
    QTemporaryDir dir;
    platform::QtDialogService service;
    const QString argument = QStringLiteral("a b; touch evil");
    ASSERT_TRUE(service.startProgram(QStringLiteral("/usr/bin/touch"), {argument}, dir.path()));
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(dir.filePath(argument)) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(argument))) << "the argument reached the program as one word";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("evil"))));
    // A name in Latin-1 bytes reaches the program as those bytes.
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xe9.swf";
    ASSERT_TRUE(service.startProgram(QStringLiteral("touch"), {platform::decodeFileName(latin1)}));
    const auto made = [&] {
        struct stat st {};
        return ::stat(latin1.constData(), &st) == 0;
    };
    while (!made() && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(made());
    ::unlink(latin1.constData());
    EXPECT_FALSE(service.startProgram(dir.filePath(QStringLiteral("no-such-program")), {}));
    EXPECT_FALSE(service.playSound(dir.filePath(QStringLiteral("missing.wav"))));
}
