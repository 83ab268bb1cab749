// One running player per user and instance text: a local socket named by both. The first
// start holds the name; a later start asks it to show its window and ends.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

class CSingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Claim { Claimed, OtherRunning, Failed };

    explicit CSingleInstance(const QString& instanceText);
    ~CSingleInstance() override;

    // The socket's path: in the user's runtime folder (XDG_RUNTIME_DIR) when it is the user's
    // own and the path fits what Qt's local server takes (106 bytes), else in
    // /tmp/korvane-<uid> (made for the user alone); the file is named by the program, the user
    // id and the instance text, or a digest of the text when the path would not fit.
    static QString ServerName(const QString& instanceText);

    // Takes the name, or asks the player holding it to show itself. A name left behind by a
    // player that died is removed and taken.
    Claim ClaimOrAskOther();
    // Lets the name go: a player started after this takes it.
    void Release();

    // Runs on the UI thread when a later start asks this player to show itself.
    void SetShowHandler(std::function<void()> handler) { m_showHandler = std::move(handler); }

  private:
    bool AskOtherToShow();
    bool Listen();
    void OnNewConnection();

    QString m_name;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_showHandler;
};
