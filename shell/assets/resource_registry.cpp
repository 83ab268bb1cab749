#include "shell/assets/resource_registry.h"

#include <QDir>
#include <QImageReader>
#include <QMap>
#include <algorithm>
#include <mutex>

#include "platform/program_dir.h"

namespace shell {

namespace {

std::mutex g_lock;
QString g_folder;
QMap<int, QImage> g_overrides;

std::vector<ResourceInfo> MakeTable() {
    // Every bitmap and icon the pages name, as tools/make_assets.py draws them.
    constexpr ResourceKind B = ResourceKind::Bitmap;
    constexpr ResourceKind I = ResourceKind::Icon;
    std::vector<ResourceInfo> table = {
        {132, I, "Skin/icon132.ico", 32, 32, 1},   // the program's icon
        {139, B, "Skin/bmp139.bmp", 440, 34, 5},   // tab buttons
        {140, B, "Skin/bmp140.bmp", 440, 33, 1},   // the tab row behind them
        {141, B, "Skin/bmp141.bmp", 424, 36, 1},   // toolbar strip
        {142, B, "Skin/bmp142.bmp", 400, 24, 5},   // page and dialog buttons
        {143, B, "Skin/bmp143.bmp", 400, 24, 5},   // the search page's other buttons
        {144, B, "Skin/bmp144.bmp", 2000, 16, 1},  // slider channel after the thumb
        {145, B, "Skin/bmp145.bmp", 18, 12, 3},    // slider thumb: normal, hover, pressed
        {146, B, "Skin/bmp146.bmp", 2000, 16, 1},  // slider fill before the thumb
        {147, I, "Skin/icon147.ico", 24, 24, 1},   // open
        {148, I, "Skin/icon148.ico", 24, 24, 1},
        {149, I, "Skin/icon149.ico", 36, 36, 1},  // play
        {150, I, "Skin/icon150.ico", 36, 36, 1},
        {151, I, "Skin/icon151.ico", 36, 36, 1},  // pause
        {153, I, "Skin/icon153.ico", 36, 36, 1},
        {154, I, "Skin/icon154.ico", 36, 36, 1},  // stop
        {155, I, "Skin/icon155.ico", 36, 36, 1},
        {156, I, "Skin/icon156.ico", 36, 36, 1},  // step
        {157, I, "Skin/icon157.ico", 36, 36, 1},
        {158, I, "Skin/icon158.ico", 24, 24, 1},  // snapshot
        {159, I, "Skin/icon159.ico", 24, 24, 1},
        {160, I, "Skin/icon160.ico", 36, 36, 1},  // faster
        {161, I, "Skin/icon161.ico", 36, 36, 1},
        {162, I, "Skin/icon162.ico", 36, 36, 1},  // slower
        {163, I, "Skin/icon163.ico", 36, 36, 1},
        {171, I, "Skin/icon171.ico", 36, 36, 1},  // normal speed
        {172, I, "Skin/icon172.ico", 36, 36, 1},
        {175, B, "Skin/bmp175.bmp", 2000, 20, 1},  // cut strip track
        {176, B, "Skin/bmp176.bmp", 12, 12, 1},    // cut mark, key colour at (1, 1)
        {177, I, "Skin/icon177.ico", 36, 36, 1},   // cut, strip hidden
        {178, I, "Skin/icon178.ico", 36, 36, 1},   // cut, strip shown
        {184, I, "Skin/icon184.ico", 24, 24, 1},   // aspect
        {185, I, "Skin/icon185.ico", 24, 24, 1},
        {186, I, "Skin/icon186.ico", 24, 24, 1},  // full screen
        {187, I, "Skin/icon187.ico", 24, 24, 1},
        {193, I, "Skin/icon193.ico", 24, 24, 1},  // map
        {194, I, "Skin/icon194.ico", 24, 24, 1},
        {198, B, "Skin/bmp198.bmp", 135, 27, 5},  // window-count menu images, white clear
        {199, I, "Skin/icon199.ico", 24, 24, 1},  // window count (hover)
        {200, I, "Skin/icon200.ico", 24, 24, 1},
        {211, I, "Skin/icon211.ico", 24, 24, 1},  // G-sensor
        {212, I, "Skin/icon212.ico", 24, 24, 1},
        {215, I, "Skin/icon215.ico", 24, 24, 1},  // equalizer
        {216, I, "Skin/icon216.ico", 24, 24, 1},
        {219, I, "Skin/icon219.ico", 24, 24, 1},  // sound
        {220, I, "Skin/icon220.ico", 24, 24, 1},
    };
    std::sort(table.begin(), table.end(),
              [](const ResourceInfo& a, const ResourceInfo& b) { return a.id < b.id; });
    return table;
}

QString Folder() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_folder.isEmpty()) return g_folder;
    return QString::fromStdString(platform::ProgramDirUtf8());
}

}  // namespace

const std::vector<ResourceInfo>& AllResources() {
    static const std::vector<ResourceInfo> table = MakeTable();
    return table;
}

const ResourceInfo* FindResource(int id) {
    const auto& table = AllResources();
    auto it = std::lower_bound(table.begin(), table.end(), id,
                               [](const ResourceInfo& r, int value) { return r.id < value; });
    return (it != table.end() && it->id == id) ? &*it : nullptr;
}

QString ResourceFolder() {
    return Folder();
}

QString SkinStyleSheetPath() {
    return QDir(Folder()).filePath("Styles/zune.dat");
}

QString ProgramIconPath() {
    return QDir(Folder()).filePath("korvaneplayer.ico");
}

QString ResourceFilePath(int id) {
    const ResourceInfo* info = FindResource(id);
    if (!info) return QString();
    return QDir(Folder()).filePath(QString::fromUtf8(info->file));
}

QImage LoadResourceImage(int id) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = g_overrides.find(id);
        if (it != g_overrides.end()) return it.value();
    }
    const ResourceInfo* info = FindResource(id);
    if (!info) return QImage();
    // A file of another size is not the resource: refused before it is decoded, so that a
    // damaged header cannot make a picture of any size the callers cut cells from.
    const QSize size(info->width, info->height);
    QImageReader reader(ResourceFilePath(id));
    const QSize claimed = reader.size();  // invalid when the format cannot tell it ahead
    if (claimed.isValid() && claimed != size) return QImage();
    QImage image = reader.read();
    if (image.size() != size) return QImage();
    if (info->kind == ResourceKind::Bitmap) return image.convertToFormat(QImage::Format_RGB32);
    return image.convertToFormat(QImage::Format_ARGB32);
}

void SetResourceImageOverride(int id, const QImage& image) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (image.isNull())
        g_overrides.remove(id);
    else
        g_overrides.insert(id, image);
}

void SetResourceFolder(const QString& folder) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_folder = folder;
}

}  // namespace shell
