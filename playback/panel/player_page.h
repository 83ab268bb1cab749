// The player panel as a page of the main dialog: the page window that the main dialog places
// and lays out, holding the panel over its whole area and passing its messages on.
#pragma once

#include "shell/main_page.h"

class CPlayBackDlg;

class CPlayerPage : public CMainPage {
    Q_OBJECT
  public:
    explicit CPlayerPage(QWidget* parent);
    ~CPlayerPage() override;

    CPlayBackDlg* Panel() const { return m_panel; }
    void LayoutControls() override;
    void RelabelTexts() override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    CPlayBackDlg* m_panel;
};

// The one player page while it exists, for the main dialog's hooks.
CPlayBackDlg* ThePlayerPanel();

// The main dialog's calls into the player, safe before the page exists or after it went:
// a pane 0..8 plays; the panel is in full screen; a hot key Right, Left, Down or Escape (the
// key filter's ids 1001..1004); the close's end of the speed thread (bounded, events flowing).
bool PlayerAnyWindowPlaying();
bool PlayerInFullScreen();
void PlayerHotKey(int id);
bool PlayerEndSpeedControl();
