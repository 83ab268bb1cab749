#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTest>

#include "app/single_instance.h"

namespace {

QString TestInstance(const char* what) {
    return QStringLiteral("test-%1-%2").arg(::getpid()).arg(what);
}

QString SocketPath(const QString& instance) {
    return QDir::temp().filePath(CSingleInstance::ServerName(instance));
}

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

}  // namespace
