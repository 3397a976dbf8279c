#pragma once
// Every value the main program keeps in its settings file, declared once:
// name, kind, default and the range a reader may rely on. The file's keys and
// their stored forms are those earlier versions wrote.
#include <limits>

#include "Platform/SettingsStore.h"

namespace mantaro::settings {

using platform::FlagSetting;
using platform::IntSetting;
using platform::NumberedSetting;
using platform::TextSetting;

inline constexpr qint32 kMaxPaneSize = 32767;
inline constexpr qint32 kIntMax = std::numeric_limits<qint32>::max();

// The main window
inline constexpr NumberedSetting Location{"Location"}; // 0 .. history size - 1
inline constexpr TextSetting LastLocation{"LastLocation"};
inline constexpr IntSetting PreviewWindowWidth{"PreviewWindowWidth", 304, 0, kMaxPaneSize};
inline constexpr IntSetting PreviewWindowHeight{"PreviewWindowHeight", 240, 0, kMaxPaneSize};
inline constexpr IntSetting PreviewOnExtract{"PreviewOnExtract", 0, 0, 1};
inline constexpr FlagSetting KeepAspect{"KeepAspect", false};
inline constexpr FlagSetting ShowSWFOnly{"ShowSWFOnly", false};
inline constexpr FlagSetting Autoplay{"Autoplay", false};
inline constexpr FlagSetting MinimizeToTray{"MinimizeToTray", true};
// 0 thumbnails, 1 icons, 2 list, 3 details; an unknown style is the details view.
inline constexpr IntSetting ViewStyle{"ViewStyle", 3, 0, 3, IntSetting::Outside::Fallback};
inline constexpr TextSetting AlbumLocation{"AlbumLocation"};
inline constexpr FlagSetting CacheEnabled{"CacheEnabled", true};

// Links of the Help menu: the user's to set, none is built in.
inline constexpr TextSetting WebpageAddress{"WebpageAddress"};
inline constexpr TextSetting ContactAddress{"ContactAddress"};
inline constexpr TextSetting FlashAddress{"FlashAddress"};
inline constexpr TextSetting VorlaneAddress{"VorlaneAddress"};

// Options
inline constexpr FlagSetting Grid{"Grid", false};
inline constexpr FlagSetting RowSelect{"RowSelect", false};
inline constexpr FlagSetting Slider{"Slider", false};
inline constexpr FlagSetting CheckNewVersion{"CheckNewVersion", false};

// Full screen: a colour as 0x00BBGGRR, or the negative "window background".
inline constexpr qint32 kWindowBackground = static_cast<qint32>(0xFF000001u);
inline constexpr IntSetting FullScreenBkg{"FullScreenBkg", kWindowBackground, kWindowBackground, 0x00FFFFFF};
// Stored under this name, it says whether the bars are SHOWN (older builds wrote it so).
inline constexpr FlagSetting HideBars{"HideBars", true};

// News. The interval is stored in milliseconds; Options shows minutes.
inline constexpr qint32 kMsPerMinute = 60000;
inline constexpr IntSetting NewsReadInterval{"NewsReadInterval", 900000, kMsPerMinute, kIntMax};
inline constexpr FlagSetting EnableNews{"EnableNews", false};
inline constexpr IntSetting NewsAction{"NewsAction", 0, 0, 3}; // 2: animate the tray icon, 1: play the sound
inline constexpr NumberedSetting NewsID{"NewsID"};             // 0 .. 4
inline constexpr IntSetting LastNewsID{"LastNewsID", 0, std::numeric_limits<qint32>::min(), kIntMax};
inline constexpr FlagSetting FirstRun{"FirstRun", true};
inline constexpr TextSetting LastNewsRead{"LastNewsRead"};
inline constexpr TextSetting NewsServiceUrl{"NewsServiceUrl"};

// Bandwidth simulator
inline constexpr IntSetting CustomSpeedSetting{"CustomSpeedSetting", 1000, 1000, 999999};
// An index into the speed list; one outside it picks the usual speed, not the custom one.
inline constexpr IntSetting Bandwidth{"Bandwidth", 1, 0, 5, IntSetting::Outside::Fallback};

// Resource export
inline constexpr TextSetting ExtractDir{"ExtractDir"};

// Mail (the "SMTP" group)
inline constexpr TextSetting SmtpServer{"SMTP Server"};
inline constexpr IntSetting SmtpPort{"Port", 25, 1, 65535};
inline constexpr TextSetting SenderName{"Name"};
inline constexpr TextSetting SenderEmail{"Email"};
inline constexpr FlagSetting Authentification{"Authentification", false};
inline constexpr TextSetting UserID{"UserID"};
// Never written: an older build's clear-text password, removed on save.
inline constexpr TextSetting Password{"Password"};

} // namespace mantaro::settings
