/*
 * Takes the thread owning the application object as the UI thread and pumps pending events there,
 * doing nothing on other threads.
 */
#include "platform/ui_dispatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace platform {

bool IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void DispatchPendingUiEvents() {
    if (!IsUiThread()) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace platform
