#include "app/single_instance.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <cstdio>

namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;
constexpr int kClaimLockMs = 10000;
const QByteArray kShowRequest = "show\n";
const QByteArray kShownAnswer = "shown\n";
// The longest socket path Qt's local server takes: it refuses a name that leaves fewer than
// two bytes of the system's path field free, though the system itself needs only the one of
// the ending zero.
constexpr int kMostPathBytes = static_cast<int>(sizeof(sockaddr_un::sun_path)) - 2;

// The file's name when the instance text makes the path too long: the program, the user id
// and 16 hexadecimal digits of a digest of the text.
QString ShortName(const QString& instanceText) {
    const QByteArray digest =
        QCryptographicHash::hash(instanceText.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("korvane-player-%1-%2").arg(::getuid()).arg(QLatin1String(digest));
}

// The path of `name` in `folder` when it fits, else empty.
QString PathThatFits(const QByteArray& folder, const QString& name) {
    const QString path = QFile::decodeName(folder) + u'/' + name;
    return QFile::encodeName(path).size() <= kMostPathBytes ? path : QString();
}

// A folder that is this user's alone: a real directory (no link), owned by the user, that
// nobody else may write.
bool IsOwnFolder(const QByteArray& path) {
    struct stat info {};
    return !path.isEmpty() && path.startsWith('/') && ::lstat(path.constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 022) == 0;
}

// The folder made for the user alone under /tmp, short enough for any name's short form;
// empty when it cannot be had.
QByteArray OwnTmpFolder() {
    const QByteArray own = "/tmp/korvane-" + QByteArray::number(::getuid());
    ::mkdir(own.constData(), 0700);
    return IsOwnFolder(own) ? own : QByteArray();
}

}  // namespace

CSingleInstance::CSingleInstance(const QString& instanceText) : m_name(ServerName(instanceText)) {}

CSingleInstance::~CSingleInstance() {
    Release();
}

QString CSingleInstance::ServerName(const QString& instanceText) {
    const QString name = QStringLiteral("korvane-player-%1-%2").arg(::getuid()).arg(instanceText);
    const QString shortName = ShortName(instanceText);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (IsOwnFolder(runtime)) {
        for (const QString& n : {name, shortName})
            if (QString path = PathThatFits(runtime, n); !path.isEmpty()) return path;
    }
    const QByteArray own = OwnTmpFolder();
    if (own.isEmpty()) return name;  // Qt's own place; Listen tells when it fails
    if (QString path = PathThatFits(own, name); !path.isEmpty()) return path;
    return PathThatFits(own, shortName);
}

CSingleInstance::Claim CSingleInstance::ClaimOrAskOther() {
    // Two starts at the same moment: the lock makes one of them find the other's server, and
    // keeps a start from removing a name that another start has just taken.
    QLockFile lock(QDir::temp().filePath(m_name + ".lock"));  // beside the socket
    lock.setStaleLockTime(kClaimLockMs);
    if (!lock.tryLock(kClaimLockMs)) {
        std::fprintf(stderr, "korvane-player: the instance lock of %s cannot be taken\n",
                     qPrintable(m_name));
    }
    if (AskOtherToShow()) return Claim::OtherRunning;
    return Listen() ? Claim::Claimed : Claim::Failed;
}

bool CSingleInstance::AskOtherToShow() {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kConnectMs)) return false;
    socket.write(kShowRequest);
    socket.waitForBytesWritten(kConnectMs);
    // Wait for the answer, so that the window is up front before this start ends; a player
    // too busy to answer is still the running one.
    while (!socket.canReadLine() && socket.waitForReadyRead(kAnswerMs)) {
    }
    return true;
}

bool CSingleInstance::Listen() {
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // Nobody answered on the name, so it was left by a player that died.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name)) {
            std::fprintf(stderr, "korvane-player: cannot take the instance name %s: %s\n",
                         qPrintable(m_name), qPrintable(m_server->errorString()));
            m_server.reset();
            return false;
        }
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    return true;
}

void CSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kShowRequest.size()) socket->abort();
                return;
            }
            if (socket->readLine() == kShowRequest && m_showHandler) m_showHandler();
            socket->write(kShownAnswer);
            socket->disconnectFromServer();
        });
    }
}

void CSingleInstance::Release() {
    if (!m_server) return;
    m_server->close();  // also removes the socket's file
    m_server.reset();
}
