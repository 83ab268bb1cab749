// The target names the converter derives from the paths the user gives.
#pragma once

#include <QString>

// The source path with its extension replaced by "avi" (the path up to and including the
// last "." of the file name); empty when the file name has no ".".
QString DeriveAviPath(const QString& source);

// A chosen target with ".avi" appended unless its file name already ends so.
QString TargetWithAviExtension(const QString& chosen);
