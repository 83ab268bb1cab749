// The web view inside the map window: loads a map page by its absolute path, keeps the scripts
// queued for it and runs them, in the order queued, once the page has loaded. Scripts may be
// queued from any thread; they run on the UI thread when they arrive and when a load ends.
// A failed load is tried again after a pause, one that never ends after a minute; a page that
// is missing or fails is said in the window.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>

#include "shell/map/map_script_queue.h"

class QLabel;
class QTimer;
class QWebEngineLoadingInfo;
class QWebEngineView;
class CMapWebPage;

class CWebViewCtrl : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRetryPauseMs = 15000;
    static constexpr int kLoadLimitMs = 60000;
    // Queued scripts go to the page in calls of at most this many, in order.
    static constexpr int kScriptsPerRun = 250;

    explicit CWebViewCtrl(QWidget* parent = nullptr);
    ~CWebViewCtrl() override;

    // The view's place inside the parent (right and bottom exclusive).
    void SetPos(int left, int top, int right, int bottom);
    // Loads the page at the absolute path; its scripts wait until it has loaded.
    void LoadUrl(const QString& absolutePath);
    // Queues a script; any thread.
    void RunScript(const QString& script, MapScriptKind kind = MapScriptKind::kOther);
    // Drops every queued script.
    void ClearScripts();
    // The notice in the language now set.
    void RelabelTexts();
    // The tile address the page gets after each load (empty: none).
    void SetTileUrl(const QString& address);

    // The page loaded last has finished loading, and succeeded.
    bool IsReady() const { return ready_; }
    QString Address() const { return address_; }
    // Loads started, for tests and the record.
    int LoadsStarted() const { return loadsStarted_; }
    // Loads that ended, successful or not.
    int LoadsEnded() const { return loadsEnded_; }
    // Script errors the page reported on its console.
    int ScriptErrors() const;
    std::size_t QueuedScripts() const { return queue_.Size(); }
    // The notice shown over the view (a missing page), empty while none is shown.
    QString NoticeText() const;
    QWebEngineView* View() const { return view_; }

  Q_SIGNALS:
    // A load of the current address ended (ok: the page is ready).
    void LoadEnded(bool ok);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    void ShowNotice(bool show);
    QString Notice() const;
    // Runs what is queued when the page is ready; UI thread.
    void RunQueued();
    // Asks the UI thread to run what is queued; any thread, at most one request waiting.
    void RequestRun();

    QWebEngineView* view_ = nullptr;
    CMapWebPage* page_ = nullptr;
    QLabel* notice_ = nullptr;
    QTimer* retry_ = nullptr;
    QTimer* loadLimit_ = nullptr;
    MapScriptQueue queue_;
    std::atomic<bool> runRequested_{false};
    QString address_;
    QString tileUrl_;
    bool ready_ = false;
    int loadsStarted_ = 0;
    int loadsEnded_ = 0;
};
