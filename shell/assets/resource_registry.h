// The player's bitmaps and icons by the resource numbers the dialogs use. The files lie under
// the program folder (resources/ in the source tree, drawn by tools/make_assets.py); this is
// the one place that maps a number to its file.
#pragma once

#include <QImage>
#include <QString>
#include <vector>

namespace shell {

enum class ResourceKind { Bitmap, Icon };

struct ResourceInfo {
    int id;
    ResourceKind kind;
    const char* file;  // relative to the program folder
    int width;         // the size the file is drawn at
    int height;
    int cells;  // equal cells side by side (1 for a plain picture or an icon)
};

// Every resource the player names, in number order.
const std::vector<ResourceInfo>& AllResources();
// The entry of a resource number, or null for a number the player does not know.
const ResourceInfo* FindResource(int id);
// Absolute path of a resource's file, empty for an unknown number.
QString ResourceFilePath(int id);

// The picture of a bitmap or icon resource (icons keep their alpha); a null image when the
// number is unknown or the file cannot be read or is not of the resource's size. Bitmaps come as
// RGB32 with magenta (255, 0, 255) as their key colour, as drawn.
QImage LoadResourceImage(int id);

// The program's files that have no number: the skin (a Qt style sheet) and the window icon
// file, both beside the program.
QString SkinStyleSheetPath();
QString ProgramIconPath();

// Tests may put an image of their own in place of a resource; a null image removes it.
void SetResourceImageOverride(int id, const QImage& image);

// The program folder the files are looked for in; the executable's folder unless set.
void SetResourceFolder(const QString& folder);
QString ResourceFolder();

}  // namespace shell
