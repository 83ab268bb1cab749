/*
 * Checks the shell's resource table against what the dialogs expect, against the files on disk,
 * and against bad input. Two local tables hold the expectations, one for single resources and one
 * for pairs of hover and normal icons; the tests look ids up with FindResource for the registered
 * facts and with LoadResourceImage for the pixels. Image overrides and the resource folder stay
 * set after the call that sets them, so the tests that change them set them back before their last
 * check.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <random>

#include "shell/assets/resource_registry.h"

namespace {

// qRgb sets alpha to 255, and so does pixel() on an image without an alpha channel, so whole
// values can be compared.
constexpr QRgb kKey = qRgb(255, 0, 255);

// A zero in width, height or cellWidth skips that comparison; kind and cells are compared for each
// row.
struct Expected {
    int id;
    shell::ResourceKind kind;
    int width;  // 0: not fixed by the dialogs that use it
    int height;
    int cellWidth;  // 0: not fixed
    int cells;
};

constexpr shell::ResourceKind B = shell::ResourceKind::Bitmap;
constexpr shell::ResourceKind I = shell::ResourceKind::Icon;

// What the dialogs ask of each resource they name.
const Expected kExpected[] = {
    {132, I, 0, 0, 0, 1},     {139, B, 0, 0, 0, 5},   {140, B, 440, 33, 0, 1},
    {141, B, 424, 36, 0, 1},  {142, B, 0, 0, 0, 5},   {143, B, 0, 0, 0, 5},
    {144, B, 2000, 16, 0, 1}, {145, B, 18, 12, 6, 3}, {146, B, 2000, 16, 0, 1},
    {175, B, 2000, 20, 0, 1}, {176, B, 12, 12, 0, 1}, {198, B, 0, 0, 27, 5},
};

// The player panel's buttons: hover icon, normal icon.
const int kIconPairs[][2] = {
    {148, 147}, {150, 149}, {153, 151}, {155, 154}, {157, 156}, {159, 158},
    {161, 160}, {163, 162}, {172, 171}, {187, 186}, {185, 184}, {194, 193},
    {212, 211}, {216, 215}, {220, 219}, {199, 200}, {177, 177}, {178, 178},
};

// The division drops a remainder, so cells should divide the width. For resource 145, 18 / 3 gives
// cells 6 wide, and index 2 starts at x 12.
QImage Cell(const QImage& strip, int index, int cells) {
    int width = strip.width() / cells;
    return strip.copy(index * width, 0, width, strip.height());
}

TEST(ResourceRegistry, EveryResourceTheDialogsNameIsRegisteredAtItsSize) {
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.id);
        const shell::ResourceInfo* info = shell::FindResource(e.id);
        // Has to stop the test here, because the lines below read through the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->kind, e.kind);
        if (e.width) {
            EXPECT_EQ(info->width, e.width);
        }
        if (e.height) {
            EXPECT_EQ(info->height, e.height);
        }
        if (e.cellWidth) {
            // The table gives the width of one cell and the registry that of the whole strip: 198
            // has to be 27 x 5 = 135 wide.
            EXPECT_EQ(info->width, e.cellWidth * e.cells);
        }
        EXPECT_EQ(info->cells, e.cells);
    }
    for (const auto& pair : kIconPairs) {
        for (int id : pair) {
            SCOPED_TRACE(id);
            const shell::ResourceInfo* info = shell::FindResource(id);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->kind, I);
            EXPECT_EQ(info->width, info->height);
            EXPECT_TRUE(info->width == 36 || info->width == 24);
        }
        // Both lookups were asserted non-null in the loop above. Equal widths let the hover icon
        // cover the same area as the normal one.
        EXPECT_EQ(shell::FindResource(pair[0])->width, shell::FindResource(pair[1])->width);
    }
    EXPECT_EQ(shell::FindResource(152), nullptr);  // the pause pair skips it
    EXPECT_EQ(shell::FindResource(0), nullptr);
    // An unknown id is an ordinary answer, not an error: an empty path and a null image.
    EXPECT_TRUE(shell::ResourceFilePath(9999).isEmpty());
    EXPECT_TRUE(shell::LoadResourceImage(9999).isNull());
}

// Runs in the program folder, where the build copies resources/.
TEST(ResourceRegistry, EveryRegisteredFileLoadsAtItsSizeWithDistinctCells) {
    // Walks the registry itself, so a newly registered resource is covered without touching the
    // tables above.
    for (const shell::ResourceInfo& info : shell::AllResources()) {
        SCOPED_TRACE(info.id);
        QImage image = shell::LoadResourceImage(info.id);
        ASSERT_FALSE(image.isNull()) << shell::ResourceFilePath(info.id).toStdString();
        EXPECT_EQ(image.size(), QSize(info.width, info.height));
        // Must hold before the next lines, which take a remainder by cells and divide by it in
        // Cell.
        ASSERT_GE(info.cells, 1);
        EXPECT_EQ(info.width % info.cells, 0);
        // Compares each pair of cells once: 5 cells give 10 comparisons, a single cell gives none.
        for (int i = 0; i < info.cells; ++i)
            for (int j = 0; j < i; ++j)
                EXPECT_NE(Cell(image, i, info.cells), Cell(image, j, info.cells))
                    << "cells " << j << " and " << i;
        if (info.kind == I) {
            // Icons need a format with alpha for the checks below; bitmaps are expected without
            // one and mark clear pixels by colour instead.
            EXPECT_EQ(image.format(), QImage::Format_ARGB32);
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) == 255;
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);                 // clear around the glyph
            // The integer division sets the bar: a 24 x 24 icon has 576 pixels, 576 / 20 is 28, so
            // at least 29 must be fully opaque.
            EXPECT_GT(opaque, image.width() * image.height() / 20);  // a glyph, not a haze
        } else {
            EXPECT_EQ(image.format(), QImage::Format_RGB32);
        }
    }
}

TEST(ResourceRegistry, KeyColoursSitWhereTheControlsLookForThem) {
    for (int id : {139, 142, 143}) {  // skinned buttons: corners show the dialog through
        QImage strip = shell::LoadResourceImage(id);
        for (int cell = 0; cell < 5; ++cell) {
            QImage image = Cell(strip, cell, 5);
            EXPECT_EQ(image.pixel(0, 0), kKey) << id << " cell " << cell;
            // The middle of a cell must be painted, or the button would show the dialog through
            // its face.
            EXPECT_NE(image.pixel(image.width() / 2, image.height() / 2), kKey);
        }
    }
    QImage mark = shell::LoadResourceImage(176);  // the cut mark reads its key at (1, 1)
    EXPECT_EQ(mark.pixel(1, 1), kKey);
    EXPECT_NE(mark.pixel(6, 3), kKey);
    QImage menu = shell::LoadResourceImage(198);  // white is clear in the menu images
    EXPECT_EQ(menu.pixel(0, 0), qRgb(255, 255, 255));
    // A cell is 27 wide, so x 13 is its middle column; each of the five has to show something
    // other than the clear colour there.
    for (int cell = 0; cell < 5; ++cell)
        EXPECT_NE(Cell(menu, cell, 5).pixel(13, 13), qRgb(255, 255, 255));
}

TEST(ResourceRegistry, HoverIconsDifferFromTheirNormalIcons) {
    for (const auto& pair : kIconPairs) {
        // 177 and 178 use one icon for both states and would compare equal to themselves; the line
        // after the loop compares them with each other.
        if (pair[0] == pair[1]) continue;
        EXPECT_NE(shell::LoadResourceImage(pair[0]), shell::LoadResourceImage(pair[1]))
            << pair[0] << " / " << pair[1];
    }
    EXPECT_NE(shell::LoadResourceImage(177), shell::LoadResourceImage(178));
}

// The reverse of the load test: a file put in the folder without a registry entry fails here.
TEST(ResourceRegistry, EveryFileInTheSkinFolderIsRegistered) {
    QSet<QString> registered;
    for (const shell::ResourceInfo& info : shell::AllResources())
        registered.insert(QString::fromUtf8(info.file));
    QDir skin(QDir(shell::ResourceFolder()).filePath("Skin"));
    QStringList files = skin.entryList(QDir::Files);
    // Without this an empty or missing folder would pass, as the loop would have nothing to check.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files)
        EXPECT_TRUE(registered.contains("Skin/" + name)) << name.toStdString();
}

TEST(ResourceRegistry, ProgramIconFileHoldsTheWindowIconSizes) {
    QIcon icon(shell::ProgramIconPath());
    QList<QSize> sizes = icon.availableSizes();
    for (int side : {16, 32, 48}) EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    QImage large = icon.pixmap(48, 48).toImage();
    EXPECT_EQ(qAlpha(large.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(large.pixel(24, 24)), 255);
    EXPECT_TRUE(shell::SkinStyleSheetPath().endsWith("/Styles/zune.dat"));
    EXPECT_TRUE(QFile::exists(shell::SkinStyleSheetPath()));
}

TEST(ResourceRegistry, OverrideTakesThePlaceOfTheFileUntilRemoved) {
    // Deliberately not the registered 424 x 36: an override is handed out as given, without the
    // size check that files go through.
    QImage own(7, 5, QImage::Format_RGB32);
    own.fill(Qt::red);
    shell::SetResourceImageOverride(141, own);
    EXPECT_EQ(shell::LoadResourceImage(141), own);
    // A null image removes the override, so the next load reads the file again.
    shell::SetResourceImageOverride(141, QImage());
    EXPECT_EQ(shell::LoadResourceImage(141).size(), QSize(424, 36));
}

// Damaged or missing files in the program folder give a null picture or one of the
// registered size, never a crash; the controls treat a null picture as a strip that did not
// load.
TEST(ResourceRegistry, DamagedFilesLoadAsNothingOrAtTheirRegisteredSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Skin"));
    // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 random(141);
    // Read before the switch, because the undamaged sources are still opened from this folder
    // further down.
    QString real = shell::ResourceFolder();
    shell::SetResourceFolder(dir.path());
    EXPECT_TRUE(shell::LoadResourceImage(141).isNull());  // missing
    QImage other(10, 10, QImage::Format_RGB32);
    other.fill(Qt::blue);
    ASSERT_TRUE(other.save(QDir(dir.path()).filePath("Skin/bmp141.bmp"), "BMP"));
    EXPECT_TRUE(shell::LoadResourceImage(141).isNull());  // a sound picture of another size
    for (const shell::ResourceInfo& info : shell::AllResources()) {
        SCOPED_TRACE(info.id);
        QFile source(QDir(real).filePath(QString::fromUtf8(info.file)));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        // Eight rounds give each of the four kinds of damage two turns with different random
        // numbers.
        for (int round = 0; round < 8; ++round) {
            QByteArray damaged = bytes;
            switch (round % 4) {
                case 0:  // cut short
                    // The remainder lies between 0 and size - 1, so at least one byte is lost and
                    // the file may end up empty.
                    damaged.truncate(static_cast<int>(random() % damaged.size()));
                    break;
                case 1:  // header bytes changed
                    // The six positions are drawn independently and may repeat, so fewer than six
                    // bytes can change.
                    for (int i = 0; i < 6; ++i)
                        damaged[static_cast<int>(random() % 64)] = static_cast<char>(random());
                    break;
                case 2:  // a huge picture claimed
                    // The length 4 is passed because the last byte is zero, where a plain C string
                    // would end. Replacing four bytes with four keeps the file's length.
                    damaged.replace(info.kind == B ? 18 : 26, 4, QByteArray("\xff\xff\x7f\x00", 4));
                    break;
                default:  // garbage
                    for (char& c : damaged) c = static_cast<char>(random());
            }
            // The registered name includes its subfolder, which was made at the start; opening a
            // file does not create folders.
            QFile target(QDir(dir.path()).filePath(QString::fromUtf8(info.file)));
            ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target.write(damaged);
            target.close();
            QImage image = shell::LoadResourceImage(info.id);
            // A null image passes. Damage that leaves the file readable must still give the size
            // the controls count on.
            if (!image.isNull()) {
                EXPECT_EQ(image.size(), QSize(info.width, info.height));
            }
        }
    }
    // Ends the switch to the temporary folder, and the load below shows that the real file is
    // found again.
    shell::SetResourceFolder(QString());
    EXPECT_FALSE(shell::LoadResourceImage(141).isNull());
}

}  // namespace
