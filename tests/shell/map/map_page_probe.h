// Reads a map page's state back from the real web view: the page's kvMapState() as JSON, and
// the requests the page makes through the web engine's profile.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <atomic>
#include <memory>

#include "shell/map/web_view_ctrl.h"

namespace maptest {

constexpr int kPatienceMs = 30000;

// The page's state; an empty object when the page does not answer.
inline QJsonObject PageState(CWebViewCtrl* view) {
    auto answer = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    view->View()->page()->runJavaScript(
        QStringLiteral("typeof kvMapState === 'function' ? kvMapState() : ''"),
        [answer, done](const QVariant& result) {
            *answer = result.toString();
            *done = true;
        });
    if (!QTest::qWaitFor([done] { return *done; }, kPatienceMs)) return {};
    return QJsonDocument::fromJson(answer->toUtf8()).object();
}

// Waits until the page's state satisfies the condition; gives the last state read.
template <typename Condition>
QJsonObject WaitForState(CWebViewCtrl* view, Condition condition, int ms = kPatienceMs) {
    QJsonObject state;
    (void)QTest::qWaitFor(
        [&] {
            if (!view->IsReady()) return false;
            state = PageState(view);
            return condition(state);
        },
        ms);
    return state;
}

inline int PointCount(const QJsonObject& state) {
    return state.value("count").toInt(-1);
}

// Counts what the pages ask of anything but local files.
class RequestCounter : public QWebEngineUrlRequestInterceptor {
  public:
    RequestCounter() { QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(this); }
    ~RequestCounter() override {
        QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(nullptr);
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!info.requestUrl().isLocalFile()) ++remote;
    }
    std::atomic<int> remote{0};
};

}  // namespace maptest
