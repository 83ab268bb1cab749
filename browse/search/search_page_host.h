// The search page inside the main dialog's page frame: the frame is the page window the main
// dialog places and shows, the search dialog fills it. The main dialog's page table makes the
// search page with MakeSearchPage.
#pragma once

#include <memory>

#include "shell/main_page.h"

class CBrowseLink;
class CSearchBrowseLink;
class CSearchDlg;

class CSearchPageHost : public CMainPage {
    Q_OBJECT
  public:
    CSearchPageHost(QWidget* parent, int dialogId);
    ~CSearchPageHost() override;
    CSearchDlg* Dialog() const { return m_dialog; }
    CSearchBrowseLink* Link() const { return m_link.get(); }
    void LayoutControls() override;
    void RelabelTexts() override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    CSearchDlg* m_dialog;
    std::unique_ptr<CSearchBrowseLink> m_link;
};

CMainPage* MakeSearchPage(QWidget* parent, int dialogId);
// The link of the search page among the children of `pageParent`; null when it has none.
CBrowseLink* SearchPageLink(QWidget* pageParent);
