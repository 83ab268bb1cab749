// The player page: the grid of video windows, the progress slider, the cut-mark strip and a bar
// of 17 icon buttons (open, play, pause, stop, step, snapshot, slower, faster, normal speed,
// cut, full screen, aspect, map, G-sensor, window count, equalizer, sound). It starts and
// stops the panes' workers, shows the selected pane's position and seeks in it, and applies
// the speed commands the speed thread hands back to the UI thread.
#pragma once

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/win_types.h"

class CCutSliderCtrl;
struct CutPoint;
class CIconButton;
class CVolumeDlg;
class CPictureButton;
class CSkinSlider;
class QLabel;

class QTimer;
struct RecordingEntry;
struct TimePlayLink;
enum class MapKind;

class CPlayBackDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 130;
    static constexpr int kAllWindows = 9;  // StopWindows: every pane

    explicit CPlayBackDlg(QWidget* parent = nullptr);
    ~CPlayBackDlg() override;

    // The main dialog's operations on the page.
    void LayoutControls();
    bool IsFullScreen() const { return m_fullScreen; }
    int GetAspectMode() const;
    // A pane 0..8 has a video worker.
    bool IsAnyWindowPlaying() const;
    // Stops pane n, or every pane for kAllWindows; speed back to x 1.
    void StopWindows(int n);
    void StopCurrentPlay();
    // true: the pause button in the play button's place; false: the play button.
    void ShowPlayButton(bool playing);
    // Pause while the selected pane plays, play otherwise: run after every change of its
    // play state the panel makes (Play, Pause, Step, Stop, a new play, the end).
    void SyncPlayButton();

    // Buttons and commands.
    void OnOpen();
    void OnOpenFile();
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnStep();
    void OnSnap();
    void OnFast();
    void OnSlow();
    void OnNormal();
    void OnCut();
    void OnScreen();
    void OnSetting();
    void OnAspect(int command);
    void OnMapMenu();
    void OnGoogleMap();
    void OnGaodeMap();
    void OnGSensor();
    // The buttons' tooltips from the current language.
    void RelabelTooltips();
    void OnEqualizer();
    void OnSound();
    void OnWndNum();
    void OnWndCommand(int command);

    // Hot keys.
    void OnKeyRight();
    void OnKeyLeft();
    void OnKeyDown();
    void OnKeyEscape();

    // Label and tooltips for the stepped exponent.
    void UpdateSpeedFaster(int* exponent);
    void UpdateSpeedSlower(int* exponent);
    void UpdateSpeedFasterStep(int* exponent);
    void UpdateSpeedSlowerStep(int* exponent);
    // The speed label back to "x 1" with the matching tooltips.
    void ResetSpeedLabels();
    // A speed command taken by the speed thread, on the UI thread.
    void ApplySpeedCommand(int command, bool wheel);

    // The cut-mark strip's back-up commands (WM_CUT_TO_QBV, WM_CUT_TO_AVI).
    LRESULT OnCutToQbv();
    LRESULT OnCutToAvi();
    CCutSliderCtrl* CutSlider() const { return m_cutSlider; }

    // Messages, as the page's message map routes them.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_PLAY_RECORDING: the recording (RecordingEntry*) by file in the selected pane.
    LRESULT OnPlayRecord(WPARAM wParam);
    // The user was told that the disk at `disk` is gone: the plays started before are not
    // told again when their workers end on it (a new play starts telling afresh).
    void NoteDiskLossTold(const std::string& disk);

    // The pane shown by the widgets' tests.
    CSkinSlider* ProgressSlider() const { return m_progress; }
    QLabel* SpeedLabel() const { return m_speedLabel; }
    CIconButton* Button(int id) const;
    QMenu* LastMenu() const { return m_lastMenu; }

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A page never closes on Escape or Enter.
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}
    void accept() override {}

  private:
    void OnInitDialog();
    void SetUpButtons();
    void Connect(int id, void (CPlayBackDlg::*handler)());
    int SelectedPane() const;
    void HoldPlay(void (*TimePlayLink::*timeCommand)(), int paneState);
    bool StartPane(int pane, const RecordingEntry& entry, bool localFile);
    void ApplySpeedFaster(bool wheel);
    void ApplySpeedSlower(bool wheel);
    void ApplySpeedStep(void (CPlayBackDlg::*update)(int*));
    void ApplySpeedNormal();
    void BringSoundBackInStep(int pane);
    void SetSpeedLabels(int exponent);
    void OnTimer();
    void OnMapTimer();
    void OnSliderReleased();
    void OnHScroll(int code, int position);
    LRESULT OnPlayPosition(WPARAM wParam, LPARAM lParam);
    LRESULT OnPlayEnded(WPARAM how = 0, LPARAM pane = 0);
    LRESULT OnPlayUnopened(WPARAM systemError, LPARAM pane);
    // WM_PLAY_UNREAD: tells each kind of unread recording once for the play (play_unread.cpp).
    LRESULT OnPlayUnread(LPARAM lParam);
    // "MessagePlayDiskGone" for `disk`, unless its loss was told since the last play started.
    void TellDiskLossOnce(const std::string& disk);
    LRESULT OnStopSync();
    LRESULT OnGSensorData(WPARAM wParam);
    void ShowCutSlider(bool show);
    void ShowMap(MapKind kind);
    // Notes the selected pane; when another one was chosen, clears the map's track and the
    // G-sensor panel and gives false.
    bool FollowSelectedPane();
    LRESULT OnMapTrackPoint(LPARAM lParam);
    LRESULT OnMapTrackClear(WPARAM wParam);
    LRESULT OnGSensorClear(WPARAM wParam);
    void InitCutSlider();
    // The play time and recording a cut mark set now takes; false when nothing plays.
    bool CurrentCutPoint(CutPoint* point);
    void UpdateCutScale();
    // The strip on play by time's window [from, to] (seconds).
    void UpdateTimeCutScale(std::uint32_t from, std::uint32_t to);
    LRESULT OnPlayStarted();
    void StartCut(bool avi);
    void ExecMenu(QMenu* menu, const QPoint& at);

    QWidget* m_videoArea = nullptr;
    CSkinSlider* m_progress = nullptr;
    CCutSliderCtrl* m_cutSlider = nullptr;
    CPictureButton* m_group = nullptr;
    QLabel* m_speedLabel = nullptr;
    std::map<int, CIconButton*> m_buttons;
    QTimer* m_positionTimer = nullptr;  // timer 0
    QTimer* m_mapTimer = nullptr;       // timer 1
    QPointer<QMenu> m_lastMenu;
    int m_trackPane = 0;  // the pane whose track and G-sensor values are shown
    bool m_fullScreen = false;
    bool m_cutShown = false;
    std::set<std::string> m_lossesTold;    // disks whose loss the running plays have told
    std::set<int> m_unreadTold;            // PlayUnreadRecord kinds the running play has told
    std::unique_ptr<CVolumeDlg> m_volume;  // made on first use, a window of its own
};
