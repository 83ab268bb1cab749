/*
 * Shows a local map page and feeds it scripts. A load marks the page not ready; its end either
 * sends the tile address and then the queued scripts, or shows the notice and starts the retry
 * timer. RunScript only queues and posts a request, so the page itself is touched on the UI
 * thread. The ready flag decides whether scripts run at once or wait for the load's end, and the
 * current address decides which load events count.
 */
#include "shell/map/web_view_ctrl.h"

#include <QFileInfo>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "shell/lang_text.h"
#include "shell/map/map_script.h"

// The map's page: counts the errors its scripts report.
class CMapWebPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;
    // Adds up over all loads of this page object; a new load does not set it back to 0.
    int errors = 0;

  protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString&, int,
                                  const QString&) override {
        if (level == ErrorMessageLevel) ++errors;
    }
};

CWebViewCtrl::CWebViewCtrl(QWidget* parent) : QWidget(parent) {
    view_ = new QWebEngineView(this);
    page_ = new CMapWebPage(view_);
    view_->setPage(page_);
    QWebEngineSettings* settings = page_->settings();
    // Tiles come from the address in the settings; the page itself is a local file.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    // A failed load is told by the notice label instead of the engine's own error page.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    connect(page_, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) { OnLoadingChanged(info); });

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("mapNotice"));
    notice_->setWordWrap(true);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setStyleSheet(QStringLiteral("color: white; background: black;"));
    notice_->hide();

    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    // Reads address_ when the timer fires, so a retry loads the address set last.
    connect(retry_, &QTimer::timeout, this, [this] { LoadUrl(address_); });
    loadLimit_ = new QTimer(this);
    loadLimit_->setSingleShot(true);
    connect(loadLimit_, &QTimer::timeout, this, [this] { LoadUrl(address_); });
}

CWebViewCtrl::~CWebViewCtrl() {
    ClearScripts();
    // The page goes before the view, as the web engine wants.
    view_->setPage(nullptr);
    delete page_;
}

void CWebViewCtrl::SetPos(int left, int top, int right, int bottom) {
    setGeometry(left, top, right - left, bottom - top);
}

void CWebViewCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // There is no layout: the view and the notice are both sized here to fill the widget, the
    // notice covering the view while it is shown.
    view_->setGeometry(rect());
    notice_->setGeometry(rect());
}

void CWebViewCtrl::LoadUrl(const QString& absolutePath) {
    // A retry still waiting from an earlier failure would otherwise start this load over in the
    // middle.
    retry_->stop();
    address_ = absolutePath;
    ready_ = false;
    ++loadsStarted_;
    // A missing file is told at once, before the engine reports the failure; an existing one hides
    // the notice left by an earlier load.
    ShowNotice(!QFileInfo(absolutePath).isFile());
    loadLimit_->start(kLoadLimitMs);
    view_->load(QUrl::fromLocalFile(absolutePath));
}

void CWebViewCtrl::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    // The end of an earlier load of another address can arrive after LoadUrl has moved on; taking
    // it would mark the wrong page ready.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus ||
        info.url() != QUrl::fromLocalFile(address_))
        return;
    // A load stopped by the next one says nothing of the page.
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) return;
    // Reached only by a load that succeeded or failed. A stopped one returns above and leaves the
    // limit running, so the address is loaded again if nothing else ends.
    loadLimit_->stop();
    ++loadsEnded_;
    ready_ = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    ShowNotice(!ready_);
    if (ready_) {
        // Each load gives a fresh page without the tile layer, so the address is sent again, ahead
        // of the queued scripts.
        if (!tileUrl_.isEmpty()) page_->runJavaScript(TileUrlScript(tileUrl_));
        RunQueued();
    } else {
        retry_->start(kRetryPauseMs);
    }
    emit LoadEnded(ready_);
}

QString CWebViewCtrl::Notice() const {
    return GetLangText("T_MapPageMissing") + u'\n' + address_;
}

void CWebViewCtrl::RelabelTexts() {
    // isHidden tells whether the label itself was hidden, so the text is also renewed while the
    // whole window is not on screen.
    if (!notice_->isHidden()) notice_->setText(Notice());
}

void CWebViewCtrl::ShowNotice(bool show) {
    if (show) {
        notice_->setText(Notice());
        notice_->show();
        notice_->raise();
    } else {
        notice_->hide();
    }
}

QString CWebViewCtrl::NoticeText() const {
    return notice_->isHidden() ? QString() : notice_->text();
}

void CWebViewCtrl::SetTileUrl(const QString& address) {
    // The page adds a layer per call, so an unchanged address is not sent twice. Before the page
    // is ready the address is only kept; the load's end sends it.
    if (address == tileUrl_) return;
    tileUrl_ = address;
    if (ready_) page_->runJavaScript(TileUrlScript(tileUrl_));
}

int CWebViewCtrl::ScriptErrors() const {
    return page_->errors;
}

void CWebViewCtrl::RunScript(const QString& script, MapScriptKind kind) {
    queue_.Push(script, kind);
    RequestRun();
}

void CWebViewCtrl::ClearScripts() {
    queue_.Clear();
}

void CWebViewCtrl::RequestRun() {
    // exchange returns the old value: the first caller gets false and posts, later ones get true
    // and leave their scripts to the request already waiting.
    if (runRequested_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this, [this] { RunQueued(); }, Qt::QueuedConnection);
}

void CWebViewCtrl::RunQueued() {
    // Reset before the queue is taken: a script pushed after TakeAll then posts a new request.
    // Reset afterwards, that script could stay behind with no request to run it.
    runRequested_ = false;
    if (!ready_) return;  // the end of the load runs them
    const std::vector<QString> scripts = queue_.TakeAll();
    // One call per batch: the page runs them in order, each a statement of its own.
    QString batch;
    // 600 scripts go out as calls of 250, 250 and 100, the last one after the loop.
    int inBatch = 0;
    for (const QString& script : scripts) {
        batch += script;
        batch += QStringLiteral(";\n");
        if (++inBatch == kScriptsPerRun) {
            page_->runJavaScript(batch);
            batch.clear();
            inBatch = 0;
        }
    }
    if (inBatch > 0) page_->runJavaScript(batch);
}
