#pragma once
// The annotator window's own texts and small helpers, shared by the files
// its commands live in (Main.cpp assembles the window; FileCommands,
// PlayerCommands, AnnotationCommands and DrovaneCommands hold its handlers).
#include "Src/Drovane/Main.h"

#include "Src/Drovane/AboutForm.h"
#include "Src/Drovane/FileNames.h"
#include "Src/Drovane/FlashAnnotationInfo.h"
#include "Src/Drovane/FramePrint.h"
#include "Src/Drovane/OptionsForm.h"

#include "Platform/Core/AppPaths.h"
#include "Platform/Core/AtomicFile.h"
#include "Platform/DialogService.h"
#include "Platform/FileNames.h"
#include "Platform/Program.h"
#include "Platform/SettingsStore.h"
#include "Player/Widget/ShockwaveFlash.h"
#include "Vcl/GlassPanel/FlashPaintSource.h"
#include "Vcl/GraphicManager/Canvas.h"
#include "Vcl/GlassPanel/GlassPanel.h"
#include "Vcl/PlayerTransport.h"
#include "Vcl/VorlaneTrackBar.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <cmath>
#include <tuple>
#include <cstdio>
#include <cstring>
#include <span>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

namespace Vorlane::Mantaro::Drovane {

inline const QString kTitle = QString::fromLatin1(PROGRAM_TITLE);
inline const QString kMovieFilter = QStringLiteral("Flash files (*.swf)|*.swf|Any file (*.*)|*.*");
inline const QString kSettingsKey = QStringLiteral("\\Software\\Vorlane\\Drovane\\MRU Files");
// The recent files, "File1" (newest) to "File<MRU_MAX_ENTRIES>": text, or the name's bytes when it is not UTF-8.
inline constexpr platform::NumberedSetting kRecentFile{"File"};
inline const QString kSaveQuestion = QStringLiteral("You have made changes to the currently loaded movie.\n\n"
                                                    "         Would you like to save the changes?");

inline void Warn(QWidget* parent, const QString& text)
{
    platform::dialogs().message(text, kTitle, platform::MessageIcon::Warning, platform::MessageButtons::OK,
        platform::MessageResult::None, parent);
}

inline void ShowError(QWidget* parent, const QString& text)
{
    platform::dialogs().message(text, kTitle, platform::MessageIcon::Error, platform::MessageButtons::OK,
        platform::MessageResult::None, parent);
}

inline QString FileNameOf(const std::filesystem::path& p)
{
    return platform::displayFileName(platform::fromFsPath(p.filename()));
}

inline QString Q(const std::filesystem::path& p)
{
    return platform::fromFsPath(p);
}

inline std::filesystem::path AbsolutePath(const QString& name)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(platform::fsPath(name), ec).lexically_normal();
    return ec ? platform::fsPath(name) : p;
}

// A copy that replaces the target only once complete, through its links.
inline bool CopyWhole(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::ifstream in(from, std::ios::binary);
    platform::AtomicFile out(to);
    if (!in || !out.open(from))
        return false;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0 && !out.write(buffer.data(), static_cast<std::size_t>(in.gcount())))
            return false;
    }
    return in.eof() && out.commit();
}

// Read-only for this program: the user may not write it, or nobody may
// (no write bit at all; the superuser could write it, but its owner made it
// read-only and it is shown and treated as such).
inline bool IsWritableFile(const std::filesystem::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return ::access(p.c_str(), W_OK) == 0;
    return ::access(p.c_str(), W_OK) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// An annotation's text as the memo shows it: decoded like the text objects'
// texts, its CR LF breaks shown as single breaks.
inline QString MemoTextOf(const std::string& stored)
{
    QString s = vcl::TextFrom8Bit(stored);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

// An edited memo text in the stored form: UTF-8, with the kind of line break
// the text had before (CR LF for texts that had one).
inline std::string StoredTextOf(const QString& memo, const std::string& before)
{
    QString s = memo;
    if (before.find("\r\n") != std::string::npos)
        s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return vcl::TextTo8Bit(s);
}

inline QTableWidgetItem* DescriptionItem(const std::string& description)
{
    return new QTableWidgetItem(vcl::TextFrom8Bit(description));
}

// A cursor drawn for the program: a cross-hair with a small sign of the
// tool, or a double arrow along an angle for the grips.
inline QCursor DrawnCursor(int id)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    auto outlined = [&](auto draw) {
        p.setPen(QPen(Qt::white, 3));
        draw();
        p.setPen(QPen(Qt::black, 1));
        draw();
    };
    if (id >= 112 && id <= 121) {
        outlined([&] {
            p.drawLine(8, 1, 8, 15);
            p.drawLine(1, 8, 15, 8);
        });
        const QRect sign(17, 17, 12, 12);
        p.setBrush(Qt::NoBrush);
        outlined([&] {
            switch (id - 112) {
            case 0: p.drawPolygon(QPolygon({QPoint(18, 17), QPoint(18, 29), QPoint(27, 24)})); break;
            case 1: p.drawLine(sign.bottomLeft(), sign.topRight()); break;
            case 2:
                p.drawLine(sign.bottomLeft(), sign.topRight());
                p.drawLine(sign.topRight(), sign.topRight() + QPoint(-5, 0));
                p.drawLine(sign.topRight(), sign.topRight() + QPoint(0, 5));
                break;
            case 3: p.drawRect(sign); break;
            case 4: p.drawEllipse(sign); break;
            case 5: p.drawPolyline(QPolygon({QPoint(17, 29), QPoint(21, 18), QPoint(25, 27), QPoint(29, 17)})); break;
            case 6:
                p.drawArc(sign, 0, 180 * 16);
                p.drawArc(sign.translated(0, 4), 180 * 16, 180 * 16);
                break;
            case 7:
                p.fillRect(sign.adjusted(0, 4, 0, -4), QColor(255, 255, 0, 160));
                p.drawRect(sign.adjusted(0, 4, 0, -4));
                break;
            case 8:
                p.drawRect(sign);
                p.drawLine(sign.bottomLeft(), sign.center());
                p.drawLine(sign.center(), sign.bottomRight());
                break;
            default: p.drawText(sign, Qt::AlignCenter, QStringLiteral("T")); break;
            }
        });
        return QCursor(pm, 8, 8);
    }
    const QPoint c(16, 16);
    auto doubleArrow = [&](double degrees) {
        const double a = degrees * M_PI / 180.0;
        const QPointF d(std::cos(a) * 12, -std::sin(a) * 12);
        for (const QPointF& tip : {QPointF(c) + d, QPointF(c) - d}) {
            const QPointF back = (QPointF(c) - tip) / 12.0 * 5.0;
            const QPointF side(-back.y() * 0.6, back.x() * 0.6);
            outlined([&] {
                p.drawLine(tip, tip + back + side);
                p.drawLine(tip, tip + back - side);
            });
        }
        outlined([&] { p.drawLine(QPointF(c) + d, QPointF(c) - d); });
    };
    switch (id) {
    case 122:
        outlined([&] { p.drawPolygon(QPolygon({QPoint(2, 2), QPoint(2, 20), QPoint(13, 14)})); });
        return QCursor(pm, 2, 2);
    case 123:
        doubleArrow(0);
        doubleArrow(90);
        break;
    case 124:
        doubleArrow(30);
        doubleArrow(120);
        break;
    case 125: doubleArrow(90); break;
    case 126: doubleArrow(0); break;
    case 127: doubleArrow(45); break;
    default: doubleArrow(135); break;
    }
    return QCursor(pm, 16, 16);
}

} // namespace Vorlane::Mantaro::Drovane
