#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <vector>

#include "app/single_instance.h"

namespace {

QString TestInstance(const char* what) {
    return QStringLiteral("test-%1-%2").arg(::getpid()).arg(what);
}

QString SocketPath(const QString& instance) {
    return CSingleInstance::ServerName(instance);
}

// Sets an environment variable for one scope, and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// What a player that died leaves: the socket's file with nobody listening.
void LeaveStaleSocket(const QString& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    ASSERT_LT(static_cast<size_t>(bytes.size()), sizeof(address.sun_path));
    std::copy(bytes.begin(), bytes.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
}

TEST(SingleInstance, TheNameHoldsTheUserAndTheInstanceText) {
    const QString name = CSingleInstance::ServerName("abc");
    EXPECT_TRUE(name.contains(QString("-%1-").arg(::getuid())));
    EXPECT_TRUE(name.endsWith("-abc"));
    EXPECT_NE(CSingleInstance::ServerName("abd"), name);
}

TEST(SingleInstance, AStaleNameIsTakenOverAndLetGoOnRelease) {
    const QString instance = TestInstance("stale");
    LeaveStaleSocket(SocketPath(instance));
    CSingleInstance first(instance);
    ASSERT_EQ(first.ClaimOrAskOther(), CSingleInstance::Claim::Claimed);

    int shown = 0;
    first.SetShowHandler([&shown] { ++shown; });
    QLocalSocket asker;
    asker.connectToServer(CSingleInstance::ServerName(instance));
    ASSERT_TRUE(asker.waitForConnected(1000));
    asker.write("show\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return asker.canReadLine(); }, 3000));
    EXPECT_EQ(asker.readLine(), "shown\n");
    EXPECT_EQ(shown, 1);

    // Bytes that are no request: the connection is dropped, nothing is shown.
    QLocalSocket noise;
    noise.connectToServer(CSingleInstance::ServerName(instance));
    ASSERT_TRUE(noise.waitForConnected(1000));
    noise.write(QByteArray(200, 'x'));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return noise.state() == QLocalSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(shown, 1);

    first.Release();
    EXPECT_FALSE(QFile::exists(SocketPath(instance)));
    CSingleInstance next(instance);
    EXPECT_EQ(next.ClaimOrAskOther(), CSingleInstance::Claim::Claimed);
}

// A temporary folder whose path alone passes the 107 bytes of a Unix socket's path, with or
// without a runtime folder: the name still fits, and a second claim finds the first.
TEST(SingleInstance, ALongTemporaryFolderStillKeepsASecondStartOut) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    QString longTemp = base.path();
    while (longTemp.size() < 200) longTemp += "/aaaaaaaaaaaaaaaaaaaaaaaa";
    ASSERT_TRUE(QDir().mkpath(longTemp));
    QDir().mkpath(base.filePath("runtime"));
    QFile::setPermissions(base.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case {
        const char* name;
        QByteArray runtime;  // null: unset
    };
    const Case cases[] = {
        {"no runtime folder", QByteArray()},
        {"a runtime folder", QFile::encodeName(base.filePath("runtime"))},
        {"a runtime folder as long as the temporary one", QFile::encodeName(longTemp)},
    };
    const ScopedEnv temp("TMPDIR", QFile::encodeName(longTemp));
    ASSERT_EQ(QDir::tempPath(), longTemp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        const QString instance = TestInstance("long") + QString(80, u'x');
        EXPECT_LE(QFile::encodeName(SocketPath(instance)).size(), 107);
        CSingleInstance first(instance);
        ASSERT_EQ(first.ClaimOrAskOther(), CSingleInstance::Claim::Claimed);
        EXPECT_TRUE(QFile::exists(SocketPath(instance)));
        CSingleInstance second(instance);
        EXPECT_EQ(second.ClaimOrAskOther(), CSingleInstance::Claim::OtherRunning);
        first.Release();
        EXPECT_FALSE(QFile::exists(SocketPath(instance)));
    }
}

// Runtime folders of every length around the point where the player's own 64-character
// instance text makes the path reach the socket's limit (25 characters for user 0, fewer for
// longer user ids), and one far past it: the first claim always holds the name and a second
// start always finds it.
TEST(SingleInstance, EveryRuntimeFolderLengthKeepsASecondStartOut) {
    char base[] = "/tmp/kvXXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    QString instance = TestInstance("len");
    instance += QString(64 - instance.size(), u'x');
    std::vector<int> lengths;
    for (int n = 20; n <= 30; ++n) lengths.push_back(n);
    lengths.push_back(200);
    for (int length : lengths) {
        SCOPED_TRACE(length);
        const QString folder =
            QString::fromLatin1(base) + u'/' + QString(length - int(sizeof(base)), u'r');
        ASSERT_EQ(folder.size(), length);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        const QString path = SocketPath(instance);
        EXPECT_EQ(path.startsWith(folder + u'/'), length <= 60) << qPrintable(path);
        CSingleInstance first(instance);
        ASSERT_EQ(first.ClaimOrAskOther(), CSingleInstance::Claim::Claimed);
        CSingleInstance second(instance);
        EXPECT_EQ(second.ClaimOrAskOther(), CSingleInstance::Claim::OtherRunning);
        first.Release();
        EXPECT_FALSE(QFile::exists(path));
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }
    ::rmdir(base);
}

}  // namespace
