#include "browse/search/search_page_host.h"

#include <QPointer>
#include <QTreeView>

#include "browse/search/search_browse_link.h"
#include "browse/search/search_dlg.h"
#include "platform/window_messages.h"
#include "playback/panel/cut_link.h"
#include "playback/panel/search_link.h"

namespace {

// The one search page, for the player panel's question whether a result row is selected.
QPointer<CSearchDlg> g_searchPage;

bool SearchPageHasSelectedRow() {
    if (!g_searchPage) return false;
    const auto* list = g_searchPage->findChild<QTreeView*>(QString::number(CSearchDlg::kIdList));
    return list && list->selectionModel() && list->selectionModel()->hasSelection();
}

void SearchPageRunCut(QWidget* owner, const CutRequest& request) {
    if (g_searchPage) g_searchPage->RunCut(request, owner);
}

}  // namespace

CSearchPageHost::CSearchPageHost(QWidget* parent, int dialogId)
    : CMainPage(parent, dialogId),
      m_dialog(new CSearchDlg(this)),
      m_link(std::make_unique<CSearchBrowseLink>(m_dialog)) {
    m_dialog->setGeometry(rect());
    m_dialog->show();
    g_searchPage = m_dialog;
    SetSearchRowSelectedQuery(&SearchPageHasSelectedRow);
    SetSearchPlaySelectedRow([] {
        if (g_searchPage) g_searchPage->OnPlayByFile();
    });
    SetCutJobRunner(&SearchPageRunCut);
    // The main dialog sends the page's messages to its frame: they belong to the dialog.
    platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return platform::SendMessage(m_dialog, message, wParam, lParam);
    });
}

CSearchPageHost::~CSearchPageHost() {
    platform::RemoveMessageHandler(this);
    if (g_searchPage == m_dialog) {
        SetSearchRowSelectedQuery(nullptr);
        SetSearchPlaySelectedRow(nullptr);
        SetCutJobRunner(nullptr);
    }
}

void CSearchPageHost::LayoutControls() {
    FitToParent();
    m_dialog->setGeometry(rect());
    // A hidden window gets its resize event only when shown: lay out now.
    m_dialog->LayoutControls();
}

void CSearchPageHost::RelabelTexts() {
    m_dialog->RelabelTexts();
}

void CSearchPageHost::resizeEvent(QResizeEvent* event) {
    CMainPage::resizeEvent(event);
    LayoutControls();
}

CMainPage* MakeSearchPage(QWidget* parent, int dialogId) {
    return new CSearchPageHost(parent, dialogId);
}

CBrowseLink* SearchPageLink(QWidget* pageParent) {
    auto* host = pageParent ? pageParent->findChild<CSearchPageHost*>() : nullptr;
    return host ? host->Link() : nullptr;
}
