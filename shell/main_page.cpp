/*
 * Gives a page its colours once at construction and fits it to its parent on request.
 */
#include "shell/main_page.h"

#include <QPalette>

CMainPage::CMainPage(QWidget* parent, int dialogId) : QWidget(parent), m_dialogId(dialogId) {
    setObjectName(QString::number(dialogId));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kPageBackground);
    colours.setColor(QPalette::WindowText, kPageText);
    setPalette(colours);
    // Without this a plain child widget would leave its palette's background unpainted.
    setAutoFillBackground(true);
}

void CMainPage::FitToParent() {
    if (const QWidget* area = parentWidget()) {
        const QRect fitted(QPoint(0, 0), area->size());
        if (geometry() != fitted) setGeometry(fitted);
    }
}
