/*
 * Puts the player panel inside a page of the main dialog and gives that dialog free functions to
 * reach it. The constructor records the panel in a shared pointer, which these functions test
 * first, so without a panel they answer false or do nothing. Messages for the page window are
 * passed to the panel's OnMessage.
 */
#include "playback/panel/player_page.h"

#include <QPointer>

#include "platform/window_messages.h"
#include "playback/osd/osd_font.h"
#include "playback/panel/playback_dlg.h"
#include "playback/speed/speed_control.h"

namespace {

// QPointer becomes null by itself when the panel is destroyed, so no destructor has to reset it.
QPointer<CPlayBackDlg> g_panel;

// Hot key ids as the main dialog's key filter numbers them.
constexpr int kHotKeyRight = 1001;
constexpr int kHotKeyLeft = 1002;
constexpr int kHotKeyDown = 1003;
constexpr int kHotKeyEscape = 1004;
constexpr int kOsdWarmUpHeight = 14;

}  // namespace

CPlayerPage::CPlayerPage(QWidget* parent)
    : CMainPage(parent, CPlayBackDlg::kDialogId), m_panel(new CPlayBackDlg(this)) {
    g_panel = m_panel;
    // The on-screen texts' face is added to the fonts here, on the UI thread, before any
    // video worker makes its overlay.
    MakeOsdFont(kOsdWarmUpHeight);
    m_panel->show();  // shown with the page
    platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return m_panel->OnMessage(message, wParam, lParam);
    });
}

CPlayerPage::~CPlayerPage() {
    // The handler captures this, so it is removed before the page's members and base are
    // destroyed.
    platform::RemoveMessageHandler(this);
}

void CPlayerPage::LayoutControls() {
    FitToParent();
    m_panel->LayoutControls();
}

void CPlayerPage::RelabelTexts() {
    m_panel->RelabelTooltips();
}

void CPlayerPage::resizeEvent(QResizeEvent* event) {
    CMainPage::resizeEvent(event);
    m_panel->LayoutControls();
}

CPlayBackDlg* ThePlayerPanel() {
    return g_panel.data();
}

bool PlayerAnyWindowPlaying() {
    return g_panel && g_panel->IsAnyWindowPlaying();
}

bool PlayerInFullScreen() {
    return g_panel && g_panel->IsFullScreen();
}

void PlayerHotKey(int id) {
    CPlayBackDlg* panel = g_panel.data();
    if (!panel) return;
    switch (id) {
        case kHotKeyRight:
            panel->OnKeyRight();
            break;
        case kHotKeyLeft:
            panel->OnKeyLeft();
            break;
        case kHotKeyDown:
            panel->OnKeyDown();
            break;
        case kHotKeyEscape:
            panel->OnKeyEscape();
            break;
        default:
            break;
    }
}

// Needs no panel; uses the default limit of 5000 ms, and false means the thread had not ended by
// then.
bool PlayerEndSpeedControl() {
    return EndSpeedThread();
}
