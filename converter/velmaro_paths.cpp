/*
 * Derives AVI names by editing the path text alone; the disk is not asked.
 */
#include "converter/velmaro_paths.h"

QString DeriveAviPath(const QString& source) {
    int dot = source.lastIndexOf('.');
    int slash = source.lastIndexOf('/');
    if (dot < 0 || dot < slash) return QString();  // a "." of a folder name does not count
    // Only the last extension goes: "clip.v2.qbv" becomes "clip.v2.avi".
    return source.left(dot + 1) + "avi";
}

QString TargetWithAviExtension(const QString& chosen) {
    if (chosen.endsWith(".avi", Qt::CaseInsensitive)) return chosen;
    return chosen + ".avi";
}
