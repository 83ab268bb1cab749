// The real player's windows as assistive technology reads them: a session bus of the test's
// own (a dbus-daemon it starts and ends), on which the player's accessibility bus comes up,
// and the player's accessible objects read over AT-SPI: the names a screen reader says, their
// roles and places, and the action that presses a button. So a test reads the texts of
// windows the player builds itself (Qt's message boxes and pickers) without a hook in it.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <optional>
#include <vector>

namespace player_test {

// One accessible object's address on the accessibility bus.
struct AccessibleRef {
    QString service;
    QDBusObjectPath path;
};

}  // namespace player_test

Q_DECLARE_METATYPE(player_test::AccessibleRef)
Q_DECLARE_METATYPE(QList<player_test::AccessibleRef>)

inline QDBusArgument& operator<<(QDBusArgument& a, const player_test::AccessibleRef& r) {
    a.beginStructure();
    a << r.service << r.path;
    a.endStructure();
    return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, player_test::AccessibleRef& r) {
    a.beginStructure();
    a >> r.service >> r.path;
    a.endStructure();
    return a;
}

namespace player_test {

struct AccessibleNode {
    AccessibleRef ref;
    QString name;
    QString role;   // AT-SPI's role name: "push button", "label", "dialog", ...
    QRect extents;  // on the screen
    bool showing = false;
    int depth = 0;
};

// The objects inside nodes[at] (those after it deeper than it, up to the next one that is not).
inline std::vector<AccessibleNode> Inside(const std::vector<AccessibleNode>& nodes,
                                          std::size_t at) {
    std::vector<AccessibleNode> inside;
    for (std::size_t i = at + 1; i < nodes.size() && nodes[i].depth > nodes[at].depth; ++i)
        inside.push_back(nodes[i]);
    return inside;
}

class AccessibilityBus {
  public:
    static constexpr int kMostNodes = 4000;

    AccessibilityBus() {
        qDBusRegisterMetaType<AccessibleRef>();
        qDBusRegisterMetaType<QList<AccessibleRef>>();
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({"--session", "--nofork", "--print-address=1"});
        daemon_.start();
        if (!daemon_.waitForStarted(10000)) return;
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~AccessibilityBus() {
        if (a11y_) QDBusConnection::disconnectFromBus(QStringLiteral("kv-a11y"));
        if (!address_.isEmpty()) QDBusConnection::disconnectFromBus(QStringLiteral("kv-session"));
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(5000)) daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    bool Ready() const { return !address_.isEmpty(); }

    // What a player needs to publish its windows on this bus.
    QStringList PlayerEnvironment() const {
        return {"DBUS_SESSION_BUS_ADDRESS=" + address_, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
    }

    // Every accessible object of every application on the bus, depth first.
    std::vector<AccessibleNode> Nodes() {
        std::vector<AccessibleNode> nodes;
        if (!Connect()) return nodes;
        Walk({QStringLiteral("org.a11y.atspi.Registry"),
              QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))},
             0, &nodes);
        return nodes;
    }
    // The shown objects of a role (all roles when empty) whose name is `name`.
    std::vector<AccessibleNode> Find(const QString& role, const QString& name) {
        std::vector<AccessibleNode> found;
        for (const AccessibleNode& n : Nodes())
            if (n.showing && (role.isEmpty() || n.role == role) && n.name == name)
                found.push_back(n);
        return found;
    }
    // The object's first action: a button's press, a check box's click.
    bool DoAction(const AccessibleNode& node) {
        if (!Connect()) return false;
        return Call(node.ref, "org.a11y.atspi.Action", "DoAction", {0}).type() ==
               QDBusMessage::ReplyMessage;
    }

  private:
    bool Connect() {
        if (a11y_) return a11y_->isConnected();
        if (address_.isEmpty()) return false;
        QDBusConnection session =
            QDBusConnection::connectToBus(address_, QStringLiteral("kv-session"));
        const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
            "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
        a11y_ = QDBusConnection::connectToBus(reply.arguments().at(0).toString(),
                                              QStringLiteral("kv-a11y"));
        return a11y_->isConnected();
    }

    QDBusMessage Call(const AccessibleRef& ref, const char* interface, const char* method,
                      const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(),
                                                           QString::fromLatin1(interface),
                                                           QString::fromLatin1(method));
        call.setArguments(arguments);
        return a11y_->call(call, QDBus::Block, 10000);
    }
    // The reply's first argument, when it is a reply with one.
    static std::optional<QVariant> First(const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().at(0);
    }

    void Walk(const AccessibleRef& ref, int depth, std::vector<AccessibleNode>* nodes) {
        if (nodes->size() >= static_cast<std::size_t>(kMostNodes) || depth > 30) return;
        AccessibleNode node;
        node.ref = ref;
        node.depth = depth;
        if (auto name =
                First(Call(ref, "org.freedesktop.DBus.Properties", "Get",
                           {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")})))
            node.name = name->value<QDBusVariant>().variant().toString();
        if (auto role = First(Call(ref, "org.a11y.atspi.Accessible", "GetRoleName")))
            node.role = role->toString();
        if (auto state = First(Call(ref, "org.a11y.atspi.Accessible", "GetState"))) {
            QList<uint> bits;
            state->value<QDBusArgument>() >> bits;
            constexpr int kShowing = 25;  // ATSPI_STATE_SHOWING
            node.showing = !bits.isEmpty() && (bits[0] & (1u << kShowing)) != 0;
        }
        if (auto extents = First(Call(ref, "org.a11y.atspi.Component", "GetExtents", {uint(0)}))) {
            int x = 0, y = 0, w = 0, h = 0;
            const QDBusArgument box = extents->value<QDBusArgument>();
            box.beginStructure();
            box >> x >> y >> w >> h;
            box.endStructure();
            node.extents = QRect(x, y, w, h);
        }
        const QString role = node.role;
        const bool showing = node.showing;
        nodes->push_back(node);
        // Nothing inside a hidden window or page shows (depth 0 is the desktop, 1 the
        // applications); the rows of a picker's file views say nothing of its texts.
        if ((depth >= 2 && !showing) || role == QLatin1String("tree") ||
            role == QLatin1String("table") || role == QLatin1String("tree table"))
            return;
        auto children = First(Call(ref, "org.a11y.atspi.Accessible", "GetChildren"));
        if (!children) return;
        QList<AccessibleRef> refs;
        children->value<QDBusArgument>() >> refs;
        for (const AccessibleRef& child : refs) Walk(child, depth + 1, nodes);
    }

    QProcess daemon_;
    QString address_;
    std::optional<QDBusConnection> a11y_;
};

}  // namespace player_test
