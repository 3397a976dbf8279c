// The projector's window and its keys, as the settings of an enhanced
// projector lay it out.

#include "Src/Projector/ProjectorWindow.h"

#include "Engine/ProjectorMaker.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Player/Media/SoundMixer.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "Tests/Support/QtChecksInGtest.h" // last: it replaces the check macros of <QTest>

namespace {

projector::RuntimeResources enhanced(const swf::EnhancedSettings& settings)
{
    projector::RuntimeResources resources;
    resources.enhanced = true;
    resources.settingsText = QByteArray::fromStdString(swf::MakeSettingsText(settings, "movie.exe"));
    return resources;
}

} // namespace

// Esc leaves full screen; a window without a border has no close button, so
// there Esc closes it; a framed window stays.
TEST(ProjectorWindow, EscapeLeavesFullScreenAndClosesABorderlessWindow)
{
    flash::SoundMixer::setGlobalMute(true);
    struct Case {
        const char* what;
        bool borderless;
        bool allowResize;
        bool fullScreen;
        bool closes;
    };
    const Case cases[] = {
        {"borderless", true, false, false, true},
        {"fixed border", false, false, false, false},
        {"resizable border", false, true, false, false},
        {"full screen", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        swf::EnhancedSettings settings;
        settings.borderless = c.borderless;
        settings.allowResize = c.allowResize;
        settings.fullScreen = c.fullScreen;
        settings.width = 320;
        settings.height = 240;
        TShockwaveFlash player;
        projector::setUpWindow(player, enhanced(settings), QSize(550, 400), QRect(0, 0, 1280, 1024));
        EXPECT_EQ(bool(player.windowFlags() & Qt::FramelessWindowHint), c.borderless);
        player.show();
        QApplication::setActiveWindow(&player);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&player));
        EXPECT_EQ(bool(player.windowState() & Qt::WindowFullScreen), c.fullScreen);
        QTest::keyClick(&player, Qt::Key_Escape);
        EXPECT_EQ(player.isVisible(), !c.closes);
        EXPECT_FALSE(player.windowState() & Qt::WindowFullScreen);
    }
}
