// The thumbnail delegate in a list view laid out as the thumbnail view:
// each cell shows its item's picture, and items the run does not know yet
// are asked for as they are painted.

// The builder comes first: its writer has a function named like Qt's emit
// keyword macro.
#include "Tools/Fixtures/SwfBuilder.h"

#include "Src/Mantaro/Browser/FileListWidget.h"
#include "Src/Mantaro/Browser/Thumbnail.h"
#include "Src/Mantaro/Browser/ThumbnailCache.h"

#include <QFile>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include "Tests/Support/QtChecksInGtest.h"

using namespace mantaro;

namespace {

constexpr int kPathRole = Qt::UserRole + 1;

// The movie is one empty frame, so the stage colour fills the whole picture area and a cell can be
// judged by a single pixel. The mask drops a possible alpha byte.
void writeMovie(const QString& path, std::uint32_t colour)
{
    swf::SwfBuilder b(6);
    b.stage(240, 200).setBackgroundColor(colour & 0xFFFFFF);
    b.showFrame();
    const std::vector<std::uint8_t> bytes = b.bytes();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

TEST(ThumbnailView, EachCellShowsItsOwnPicture)
{
    QTemporaryDir dir;
    const std::uint32_t colours[] = {0xFF0000, 0x00A000, 0x0000FF, 0xFFFF00};
    QStandardItemModel model;
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths.append(dir.filePath(QStringLiteral("movie%1.swf").arg(i)));
        writeMovie(paths.back(), colours[i]);
        auto* item = new QStandardItem(QFileInfo(paths.back()).fileName());
        item->setData(paths.back(), kPathRole);
        model.appendRow(item);
    }

    // The thumbnailer is declared before the view, so the view and the delegate it owns, which
    // holds a pointer to the thumbnailer, are destroyed first.
    TThumbnail thumbnails;
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setGridSize(TThumbnailDelegate::cellSize(view.fontMetrics()));
    view.setItemDelegate(new TThumbnailDelegate(&thumbnails, kPathRole, &view));
    view.setModel(&model);
    // The width comes to 600 pixels, meant to give four cells room. A cell outside the viewport is
    // not painted, and its item would then never be asked for.
    view.resize(4 * 140 + 40, 200);
    // QWidget::update has several overloads, and qOverload<>() picks the one without arguments;
    // the path sent with the signal is dropped. Each new picture thus triggers a repaint.
    QObject::connect(&thumbnails, &TThumbnail::thumbnailReady, view.viewport(), qOverload<>(&QWidget::update));
    // Only the first two are listed when the run starts; the others are
    // asked for by the delegate when it paints them.
    thumbnails.Start(dir.path(), paths.mid(0, 2));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const QString& p : paths)
        QTRY_VERIFY_WITH_TIMEOUT(thumbnails.hasThumbnail(p), 20000);

    const QImage shot = view.viewport()->grab().toImage();
    for (int i = 0; i < 4; ++i) {
        const QRect cell = view.visualRect(model.index(i, 0));
        // The point lies 54 pixels below the cell's top: 4 for the space above the picture and 50
        // for half of its 100 pixel high area.
        const QPoint inPicture(cell.center().x(), cell.top() + 4 + 50);
        const QRgb got = shot.pixel(inPicture);
        const int r = int((colours[i] >> 16) & 0xff), g = int((colours[i] >> 8) & 0xff), b = int(colours[i] & 0xff);
        // The three channel differences are added up. The closest two of the four colours, red and
        // yellow, are 255 apart, so a neighbour's picture cannot pass a limit of 60.
        EXPECT_LE(std::abs(qRed(got) - r) + std::abs(qGreen(got) - g) + std::abs(qBlue(got) - b), 60)
            << "cell " << i << " shows #" << std::hex << (got & 0xffffff);
    }
}

TEST(ThumbnailView, FileListInThumbnailViewShowsPicturesButNotTheCacheFiles)
{
    QTemporaryDir dir;
    const QStringList movies = {dir.filePath(QStringLiteral("a.swf")), dir.filePath(QStringLiteral("b.swf"))};
    for (const QString& p : movies)
        writeMovie(p, 0x336699);
    FileListWidget list;
    list.resize(600, 400);
    list.setViewStyle(shelllist::vsThumbnails);
    ASSERT_TRUE(list.setFolder(dir.path()));
    for (const QString& p : movies)
        QTRY_VERIFY_WITH_TIMEOUT(list.thumbnails()->hasThumbnail(p), 20000);
    // The index may be written after the last picture has arrived. Without this wait the refresh
    // below could run while there is still no cache file to leave out.
    QTRY_VERIFY(QFile::exists(dir.filePath(QString::fromLatin1(THUMBS_INDEX_FILE))));

    list.refresh();
    EXPECT_EQ(list.model()->rowOfName(QString::fromLatin1(THUMBS_INDEX_FILE)), -1);
    EXPECT_EQ(list.model()->rowOfName(QString::fromLatin1(THUMBS_DATA_FILE)), -1);
    EXPECT_EQ(list.model()->rowCount(), 2);
    for (const QString& p : movies)
        QTRY_VERIFY(list.thumbnails()->hasThumbnail(p));

    // Leaving the thumbnail style drops the pictures held in memory at once, so this check needs
    // no retry.
    list.setViewStyle(shelllist::vsDetails);
    EXPECT_FALSE(list.thumbnails()->hasThumbnail(movies[0])) << "other view styles forget the pictures";
}
