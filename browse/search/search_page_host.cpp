#include "browse/search/search_page_host.h"

#include "browse/search/search_dlg.h"

CSearchPageHost::CSearchPageHost(QWidget* parent, int dialogId)
    : CMainPage(parent, dialogId), m_dialog(new CSearchDlg(this)) {
    m_dialog->setGeometry(rect());
    m_dialog->show();
}

void CSearchPageHost::LayoutControls() {
    m_dialog->setGeometry(rect());
}

void CSearchPageHost::resizeEvent(QResizeEvent* event) {
    CMainPage::resizeEvent(event);
    LayoutControls();
}

CMainPage* MakeSearchPage(QWidget* parent, int dialogId) {
    return new CSearchPageHost(parent, dialogId);
}
