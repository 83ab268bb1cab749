// What tells one card from another at the same mount point, when the device name alone does
// not (a loop device given another image, a FUSE file system mounted again, a folder renamed
// into the place of another): the file system's ids of the root, the volume's UUID where the
// system names one, and the header of the recorder's second index copy, which only the
// recorder and a disk clearing write (locks go to the first copy).
#pragma once

#include <QString>
#include <map>

// The UUID of each block device the system names one for (/dev/disk/by-uuid), by the
// device's resolved path; empty where there is none.
std::map<QString, QString> DeviceUuids();

// The identity text of the volume or folder at `root`; `folder` adds the ids of the index
// file (a named folder's file system keeps its file ids, a FAT card's driver makes them up).
// Probes the disk: call it outside any lock.
QString DriveIdentity(const QString& root, const QString& device, bool folder,
                      const std::map<QString, QString>& uuids);
