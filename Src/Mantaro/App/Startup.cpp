#include "Src/Mantaro/App/Startup.h"
#include "Src/Mantaro/Model/Text.h"

#include <QApplication>

#include "Src/Mantaro/Dialogs/AdvFind.h"
#include "Platform/Core/AppPaths.h"
#include "Src/Mantaro/Dialogs/BandSim.h"
#include "Src/Mantaro/Dialogs/CDpresent.h"
#include "Engine/Constants.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Playback/FullScreen.h"
#include "Src/Mantaro/Dialogs/MailConf.h"
#include "Src/Mantaro/Dialogs/Mailer.h"
#include "Src/Mantaro/App/Main.h"
#include "Src/Mantaro/Dialogs/NewsList.h"
#include "Src/Mantaro/Dialogs/Options.h"
#include "Platform/Program.h"
#include "Src/Mantaro/Dialogs/Props.h"
#include "Src/Mantaro/Dialogs/Publish.h"
#include "Src/Mantaro/App/Splash.h"
#include "Src/Mantaro/Dialogs/TextEdit.h"
#include "Vcl/VorlFolderDlg.h"
#include "Engine/Util.h"

namespace mantaro {

namespace {

template <typename Form> void make(std::unique_ptr<Form>& slot, const std::function<void(QWidget*)>& created)
{
    slot = std::make_unique<Form>();
    if (created)
        created(slot.get());
}

} // namespace

TMantaroForms::TMantaroForms() = default;

TMantaroForms::~TMantaroForms()
{
    // The main window's close-down reads the other forms.
    MainForm.reset();
}

std::unique_ptr<TMantaroForms> CreateForms(const QStringList& arguments, const std::function<void(QWidget*)>& created)
{
    auto forms = std::make_unique<TMantaroForms>();
    make(forms->MainForm, created);
    forms->MainForm->setCommandLine(arguments);
    make(forms->FullScreenForm, created);
    make(forms->PropertiesForm, created);
    make(forms->CDPresentForm, created);
    make(forms->frmNews, created);
    make(forms->frmAdvFind, created);
    make(forms->PublishForm, created);
    make(forms->SendMailForm, created);
    make(forms->MailConfForm, created);
    make(forms->TextEditForm, created);
    make(forms->OptionsForm, created);
    make(forms->BandSimForm, created);
    make(forms->FolderBrowseDlgForm, created);
    // Each window is handed the others it works with; none looks them up.
    forms->MainForm->setPeers({forms->FullScreenForm.get(), forms->PropertiesForm.get(), forms->CDPresentForm.get(),
        forms->frmNews.get(), forms->frmAdvFind.get(), forms->PublishForm.get(), forms->SendMailForm.get(),
        forms->MailConfForm.get(), forms->TextEditForm.get(), forms->OptionsForm.get(), forms->BandSimForm.get()});
    forms->OptionsForm->setFullScreenBackground(forms->FullScreenForm->backgroundAccess());
    return forms;
}

std::unique_ptr<TMantaroForms> StartMantaro(const QStringList& arguments, const std::function<void(QWidget*)>& created)
{
    swf::FlashCheckHooks hooks;
    hooks.askYesNo = [](std::string_view caption, std::string_view text) {
        return platform::dialogs().message(
                   fromView(text), fromView(caption), platform::MessageIcon::Question, platform::MessageButtons::YesNo)
               == platform::MessageResult::Yes;
    };
    hooks.showError = [](std::string_view caption, std::string_view text) {
        platform::dialogs().message(fromView(text), fromView(caption), platform::MessageIcon::Error);
    };
    hooks.programFolder = platform::AppPaths::programDir();
    // A declined or failed player install still makes the forms; the program
    // then ends where the message loop would start.
    const bool playerReady = swf::CheckFlashPlayer(hooks);

    SplashForm = new TSplashForm;
    auto forms = CreateForms(arguments, created);
    if (!playerReady || forms->MainForm->terminationRequested()) {
        delete SplashForm;
        SplashForm = nullptr;
        return nullptr;
    }
    return forms;
}

int runMantaro(QApplication& app)
{
    // No application display name: the window system would append it to
    // titles that already carry the product's name.
    platform::ProgramSession session(QStringLiteral("mantaro"));
    // A later start has asked the running instance to come to the front (or
    // learnt that it does not answer, which exitCode() reports).
    if (!session.isPrimary())
        return session.exitCode();

    auto forms = StartMantaro(QApplication::arguments().mid(1));
    if (!forms)
        return 0;
    TMainForm* main = forms->MainForm.get();
    session.setMainWindow(main);
    QObject::connect(main, &TMainForm::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // The size a bare X server (no window manager to maximise) shows.
    main->resize(1200, 760);
    main->showMaximized();
    // Without a window manager (a bare X server) nothing else activates it.
    main->activateWindow();
    app.exec();
    forms.reset();
    return 0;
}

} // namespace mantaro
