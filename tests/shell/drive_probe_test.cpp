#include "shell/drive_probe.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const char kTable[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:26 / /proc rw,nosuid - proc proc rw\n"
    // A mount point with a space, a tab and a backslash, and two optional fields.
    "41 22 8:17 / /media/my\\040card\\011x\\134y rw shared:7 master:2 - vfat /dev/sdb1 rw\n"
    // The same point mounted again: the later mount hides the earlier.
    "42 22 8:33 / /mnt/card rw - vfat /dev/sdc1 rw\n"
    "43 42 0:50 / /mnt/card rw - fuse.kv_fault_disk kv_fault_disk rw\n"
    "44 22 0:51 /sub /mnt/bind/ rw - ext4 /dev/sdd1 rw\n";

TEST(DriveProbe, TheMountTableGivesEachMountPointItsVisibleVolume) {
    const std::vector<MountedVolume> v = ParseMountInfo(QByteArray(kTable));
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].root, "/");
    EXPECT_EQ(v[1].type, "proc");
    EXPECT_EQ(v[2].root, QString::fromUtf8("/media/my card\tx\\y"));
    EXPECT_EQ(v[2].device, "/dev/sdb1");
    EXPECT_EQ(v[2].type, "vfat");
    EXPECT_EQ(v[3].root, "/mnt/card");
    EXPECT_EQ(v[3].type, "fuse.kv_fault_disk");
    EXPECT_EQ(v[3].device, "kv_fault_disk");
    EXPECT_EQ(v[4].root, "/mnt/bind");  // no trailing '/'
}

// Damaged lines are skipped and never read past their fields: no separator, too few fields,
// a relative or empty mount point, an escape cut short; random damage of a sound table.
TEST(DriveProbe, ADamagedMountTableGivesOnlyWholeLines) {
    const char* damaged[] = {
        "",
        "\n\n",
        "1 2 3 4 /a rw ext4 /dev/x rw",  // no separator
        "1 2 3 4 /a rw -",               // nothing after it
        "1 2 3 4 /a rw - ext4",          // no source
        "1 2 3 4 rel rw - ext4 /dev/x rw",
        "1 2 3 4  rw - ext4 /dev/x rw",
        "- - - - - - - - -",
        "1 2 3 4 /a\\04 rw - ext4 /dev/x rw",
        "1 2 3 4 /a\\999 rw - ext4 /dev/x\\ rw",
    };
    for (const char* line : damaged) {
        for (const MountedVolume& v : ParseMountInfo(QByteArray(line)))
            EXPECT_TRUE(v.root.startsWith('/')) << line;
    }
    EXPECT_TRUE(ParseMountInfo(QByteArray(damaged[2])).empty());
    EXPECT_TRUE(ParseMountInfo(QByteArray(damaged[5])).empty());
    EXPECT_EQ(ParseMountInfo(QByteArray(damaged[8])).at(0).root, "/a\\04");

    std::mt19937 random(61);
    const QByteArray sound(kTable);
    for (int round = 0; round < 2000; ++round) {
        QByteArray text = sound;
        const int changes = 1 + int(random() % 8);
        for (int c = 0; c < changes; ++c) {
            const int at = int(random() % unsigned(text.size()));
            switch (random() % 3) {
                case 0:
                    text[at] = char(random() % 256);
                    break;
                case 1:
                    text.remove(at, 1 + int(random() % 6));
                    break;
                default:
                    text.insert(at, "\\ -\n"[random() % 4]);
            }
        }
        for (const MountedVolume& v : ParseMountInfo(text)) ASSERT_TRUE(v.root.startsWith('/'));
    }
}

}  // namespace
