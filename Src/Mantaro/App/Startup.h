#pragma once
// The main program from its entry to the end of its message loop: one
// instance per user, the player check, the splash, the long-lived forms made
// once in a fixed order, and the loop.
#include <QStringList>
#include <functional>
#include <memory>

class QApplication;
class QWidget;
namespace vcl {
class TFolderBrowseDlgForm;
}

namespace mantaro {

class TMainForm;
class TFullScreenForm;
class TPropertiesForm;
class TCDPresentForm;
class TfrmNews;
class TfrmAdvFind;
class TPublishForm;
class TSendMailForm;
class TMailConfForm;
class TTextEditForm;
class TOptionsForm;
class TBandSimForm;

// The forms that live from start-up to the end of the program, owned by
// the program's run (no one looks them up). The main window is made first
// and freed first, while the others it reads at close-down still exist.
struct TMantaroForms {
    TMantaroForms();
    ~TMantaroForms();
    TMantaroForms(const TMantaroForms&) = delete;
    TMantaroForms& operator=(const TMantaroForms&) = delete;

    std::unique_ptr<TMainForm> MainForm;
    std::unique_ptr<TFullScreenForm> FullScreenForm;
    std::unique_ptr<TPropertiesForm> PropertiesForm;
    std::unique_ptr<TCDPresentForm> CDPresentForm;
    std::unique_ptr<TfrmNews> frmNews;
    std::unique_ptr<TfrmAdvFind> frmAdvFind;
    std::unique_ptr<TPublishForm> PublishForm;
    std::unique_ptr<TSendMailForm> SendMailForm;
    std::unique_ptr<TMailConfForm> MailConfForm;
    std::unique_ptr<TTextEditForm> TextEditForm;
    std::unique_ptr<TOptionsForm> OptionsForm;
    std::unique_ptr<TBandSimForm> BandSimForm;
    std::unique_ptr<vcl::TFolderBrowseDlgForm> FolderBrowseDlgForm;
};

// Makes the forms, each once, in their fixed order; `created` (when set) is
// told of each right after it was made.
std::unique_ptr<TMantaroForms> CreateForms(
    const QStringList& arguments, const std::function<void(QWidget*)>& created = {});

// The steps after the single-instance guard: player check, splash, forms.
// Null when start-up ends before the message loop (the player check asked to
// end, or the idle movie is missing).
std::unique_ptr<TMantaroForms> StartMantaro(
    const QStringList& arguments, const std::function<void(QWidget*)>& created = {});

// The whole run, called from main(); returns the program's exit code.
int runMantaro(QApplication& app);

} // namespace mantaro
