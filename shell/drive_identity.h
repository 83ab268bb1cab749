// What tells one card from another at the same mount point, when the device name alone does
// not (a loop device given another image, a FUSE file system mounted again, a folder renamed
// into the place of another), and what makes one volume one drive however it is named.
#pragma once

#include <QString>
#include <atomic>
#include <map>

// The UUID of each block device the system names one for (/dev/disk/by-uuid), by the
// device's resolved path; empty where there is none.
std::map<QString, QString> DeviceUuids();

// Where `root` is on the system: the device and inode of the folder. A bind mount, a named
// folder and the mount point of one place give the same text; empty when it cannot be read.
QString DrivePlace(const QString& root);

// The identity text of the volume or folder at `root`, from the disk's own marks only (not
// from the mount instance, which a card put back in the reader does not keep): the volume's
// UUID (or the file system's own volume id), the ids of the root folder and of the second
// index copy where the file system keeps its file ids (a FAT driver makes them up at each
// look-up), and the header of that index copy, which only the recorder and a disk clearing
// write (locks go to the first copy). Probes the disk: call it outside any lock. `answers`,
// when given, counts each call the disk has answered, for a caller that watches for a hang.
QString DriveIdentity(const QString& root, const QString& device,
                      const std::map<QString, QString>& uuids,
                      std::atomic<unsigned>* answers = nullptr);
