#include "shell/assets/resource_registry.h"

#include <QDir>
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
    // Filled with every bitmap and icon the pages name; kept in number order.
    std::vector<ResourceInfo> table = {
        {139, ResourceKind::Bitmap, "Skin/bmp139.bmp", 0, 0, 5},
        {142, ResourceKind::Bitmap, "Skin/bmp142.bmp", 0, 0, 5},
        {143, ResourceKind::Bitmap, "Skin/bmp143.bmp", 0, 0, 5},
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
    QImage image(ResourceFilePath(id));
    if (image.isNull()) return image;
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
