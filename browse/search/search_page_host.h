// The search page inside the main dialog's page frame: the frame is the page window the main
// dialog places and shows, the search dialog fills it. The main dialog's page table makes the
// search page with MakeSearchPage.
#pragma once

#include "shell/main_page.h"

class CSearchDlg;

class CSearchPageHost : public CMainPage {
    Q_OBJECT
  public:
    CSearchPageHost(QWidget* parent, int dialogId);
    ~CSearchPageHost() override;
    CSearchDlg* Dialog() const { return m_dialog; }
    void LayoutControls() override;
    void RelabelTexts() override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    CSearchDlg* m_dialog;
};

CMainPage* MakeSearchPage(QWidget* parent, int dialogId);
