/*
 * Builds the folder and environment a player process under test runs with, and watches that
 * process from outside through the X server and /proc. The window queries each make a round trip
 * on one shared connection, and a missing reply becomes an empty, zero, false or -1 result, so a
 * window that vanishes between two calls does not stop a test. Closing is only a request, so
 * CloseAndTime sends it and then polls until the process has no windows listed.
 */
#include "tests/app/player_process.h"

namespace player_test {

QString BuildBinDir() {
    return QString::fromStdString(platform::ProgramDirUtf8());
}

void PlayerFolder::AddButtonImages() const {
    QDir().mkpath(File("Skin"));
    // QFile::copy does not overwrite, so an image already in the folder stays as it is.
    for (const QString& name : QDir(BuildBinDir() + "/Skin").entryList(QDir::Files))
        QFile::copy(BuildBinDir() + "/Skin/" + name, File("Skin/" + name));
}

bool PlayerFolder::ReadyForChannels(int channels) const {
    if (!Ready()) return false;
    AddButtonImages();
    return platform::WriteProfileString(File("Vevavuviz.dat"), "XML", "MaxChnNum",
                                        QString::number(channels));
}

// The process id keeps test programs running at the same time apart: process 4242 with "clearsafe"
// gives "ptest-4242-clearsafe".
QString InstanceName(const char* what) {
    return QStringLiteral("ptest-%1-%2").arg(::getpid()).arg(what);
}

QStringList PromptEnvironment(const QString& script, const QString& log) {
    return {"KORVANE_PROMPT_SCRIPT=" + script, "KORVANE_PROMPT_LOG=" + log};
}

std::vector<xcb_window_t> XServer::Stack() {
    std::vector<xcb_window_t> windows;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return windows;
    xcb_window_t* children = xcb_query_tree_children(tree);
    // The children lie inside the reply's own memory, so they are copied out before it is freed.
    windows.assign(children, children + xcb_query_tree_children_length(tree));
    free(tree);
    return windows;
}

// X lists the root's children from bottom to top, so a higher index is nearer the viewer; -1 means
// the window is not a direct child of the root.
int XServer::StackIndex(xcb_window_t window) {
    std::vector<xcb_window_t> stack = Stack();
    for (size_t i = 0; i < stack.size(); ++i)
        if (stack[i] == window) return static_cast<int>(i);
    return -1;
}

QString XServer::Title(xcb_window_t window) {
    // The length counts 32-bit units, so up to 4096 bytes of title are read; a property that is
    // absent or of another type gives an empty title.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, nameAtom_, utf8Atom_, 0, 1024),
        nullptr);
    if (!reply) return {};
    QString title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                      xcb_get_property_value_length(reply));
    free(reply);
    return title;
}

void XServer::Close(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocolsAtom_;
    event.data.data32[0] = deleteAtom_;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    // No reply is awaited here, so without the flush the event could stay in the client's buffer.
    xcb_flush(connection_);
}

xcb_atom_t XServer::Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, strlen(name), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

qint64 XServer::Pid(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    qint64 pid = -1;
    // An absent property still brings a reply, with length 0; the length check keeps the read
    // within the value.
    if (reply && xcb_get_property_value_length(reply) == 4)
        pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    free(reply);
    return pid;
}

bool XServer::Mapped(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    // Viewable also requires every ancestor to be mapped.
    bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return mapped;
}

int XServer::Width(xcb_window_t window) {
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    int width = reply ? reply->width : 0;
    free(reply);
    return width;
}

std::vector<qint64> ProcessesOf(const QString& exe) {
    std::vector<qint64> found;
    // The /proc exe links hold resolved paths, so the path sought must be free of symbolic links
    // too.
    const QString target = QFileInfo(exe).canonicalFilePath();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        if (QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == target) found.push_back(pid);
    }
    return found;
}

qint64 CloseAndTime(XServer& x, PlayerProcess& player, xcb_window_t window, int ms) {
    QElapsedTimer closing;
    closing.start();
    x.Close(window);
    const qint64 pid = player.Pid();
    // The time ends when the windows are gone, not when the process exits; -1 means they outlasted
    // the limit.
    if (!WaitUntil([&] { return x.WindowsOf(pid).empty(); }, ms)) return -1;
    return closing.elapsed();
}

FileState FileState::Of(const QString& path) {
    FileState state;
    QFile file(path);
    // This is what tells an empty file from a missing or unreadable one, as bytes is empty for
    // each.
    state.exists = file.open(QIODevice::ReadOnly);
    if (state.exists) state.bytes = file.readAll();
    state.changed = QFileInfo(path).lastModified();
    return state;
}

}  // namespace player_test
