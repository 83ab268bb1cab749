// The cut-mark strip under the player panel's position slider: a track and up to two marks
// (begin, end) drawn as bitmaps, and a context menu to set a mark at the current play time
// ("Add Point"), clear the marks ("Cancel") or ask the panel to back the marked range up as
// recording files or AVI files (WM_CUT_TO_QBV, WM_CUT_TO_AVI, sent to the parent).
//
// A mark keeps the recorder time it was given (ms since 1970) and the recording it was set
// on; the strip only draws it on the scale it is given (UpdateTimeLabels), never takes a
// time from a pixel. Marks are not dragged. The tooltip shows the marks' times.
#pragma once

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "media/disk/recording_entry.h"

// Where a mark is set: the play time and what plays there.
struct CutPoint {
    std::uint64_t ms = 0;  // recorder time
    bool byTime = false;   // channels played by time
    RecordingEntry entry;  // by file: the recording the selected pane plays
    int window = 0;        // by file: that pane
    bool localFile = false;
};

struct CutSliderItem {
    int id = 0;
    int zOrder = 0;
    QString label;  // "%02d:%02d:%02d" of the mark from the strip's left end
    bool visible = false;
    bool transparent = false;
    QRgb keyColour = 0;
    int keyX = -1, keyY = -1;  // pixel the key colour is read from; -1: keyColour as given
    int x = 0, y = 0;
    QImage bitmap;
    std::uint64_t timeMs = 0;  // a mark's recorder time
};

class CCutSliderCtrl : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kIdTrack = 102;
    static constexpr int kIdBegin = 100;
    static constexpr int kIdEnd = 101;
    static constexpr int kCmdAddPoint = 32778;
    static constexpr int kCmdBackup = 32779;
    static constexpr int kCmdClear = 32780;
    static constexpr int kCmdBackupAvi = 32782;

    explicit CCutSliderCtrl(QWidget* parent = nullptr);

    // Configuration.
    bool AddItem(const CutSliderItem& item);
    bool ShowItem(int id, bool visible);
    void SetBackColor(QRgb colour, bool refresh);
    void EnableToolTip(bool on);
    void EnableTimeLabels(bool on) { m_timeLabels = on; }
    void Refresh();

    // Asked by Add Point for the current play time; false when nothing plays.
    void SetPointSource(std::function<bool(CutPoint*)> source) {
        m_pointSource = std::move(source);
    }

    // The scale the marks are drawn on: the strip's left end and the time it spans (ms).
    void UpdateTimeLabels(std::uint64_t baseMs, std::uint64_t rangeMs);
    // The time of the item at that list index (1 begin mark, 2 end mark); 0 when unset.
    std::uint64_t GetItemTime(int index) const;
    // Both marks are set.
    bool HasBothMarks() const;
    // Where the begin mark was set (its recording, or play by time).
    const CutPoint& BeginPoint() const { return m_beginPoint; }
    const CutSliderItem* Item(int id) const;
    QString ToolTipText() const;

    void OnAddCutPoint();
    void OnClearCutPoints();
    void OnBackupCut();
    void OnBackupCutAvi();
    // The menu as the right button opens it (kept for the tests); null once it has closed.
    QMenu* LastMenu() const { return m_lastMenu; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

  private:
    CutSliderItem* FindItem(int id);
    void PlaceMarks();
    void DrawItem(QImage& target, const CutSliderItem& item) const;
    void SetMark(CutSliderItem& mark, const CutPoint& point);

    std::vector<CutSliderItem> m_items;
    QImage m_backBuffer;
    QRgb m_background = qRgb(255, 255, 255);
    bool m_tooltips = false;
    bool m_timeLabels = false;
    std::uint64_t m_baseMs = 0;
    std::uint64_t m_rangeMs = 0;
    CutPoint m_beginPoint;
    std::function<bool(CutPoint*)> m_pointSource;
    QPointer<QMenu> m_lastMenu;  // the menu deletes itself on close
};
