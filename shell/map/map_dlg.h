// The map window: the vehicle's track drawn on a map page beside the main window. It chooses
// the page by the map kind and the language, loads it and turns play events into calls of the
// page's functions. A window of its own (no parent), owned by the main dialog. Its web view
// is made with the first page, when the map is first opened or shown.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <deque>

#include "shell/main_host.h"

class CWebViewCtrl;

// The two map items of the player's map menu.
enum class MapKind { kGoogle, kGaode };

// The page file of a kind: Google by language (0 "GoogleMap.html", 1 "GoogleMapEN.html",
// others "GoogleMapTW.html"), Gaode always "amapMap.html".
QString MapPageFile(MapKind kind, int language);
// Its absolute path: the program folder + "/Map/" + the file.
QString MapPagePath(MapKind kind, int language);

// The absolute path of the map page loaded last; empty at start. UI thread only: written by
// CMapDlg's loads, read by the language switch through CMapDlg::ReloadForLanguage.
extern QString g_loadedMapPage;

class CMapDlg : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 181;
    static constexpr int kWidth = 500;
    // Track points kept for a reloaded page: those since the last clear, the newest ones.
    static constexpr std::size_t kKeptPoints = 1000;

    CMapDlg();
    ~CMapDlg() override;

    // A play start: the track and the marker are cleared (the flag is kept, not used).
    void SetPlayByFile(int flag);
    void SetPlayByTime(int flag);
    // One track point of the played recording, named after it (the bus number).
    void AddHistoryPoint(double latitude, double longitude);
    void ClearHistoryLines();
    // The player's start position: the map stays where its track is.
    void FlyTo(const QString& fileName, const MapPosition& position);

    // The map command: loads the kind's page for the language, every time.
    void LoadPage(MapKind kind);
    // The language switch's step: the caption and the notice, and the page of the shown kind for
    // the language now set, loaded when its path differs from the page loaded last; the track is
    // drawn again on it.
    void ReloadForLanguage();
    // Glued at the main window's right edge, as high as it; where the screen has no room
    // there, over the right of the player's video area (given on the screen, empty when not
    // shown) and no higher than it, so that the player's buttons stay uncovered.
    void PlaceBeside(const QRect& mainFrame, const QRect& videoArea = {});

    MapKind Kind() const { return kind_; }
    std::size_t KeptPoints() const { return track_.size(); }
    // Null until the first page.
    CWebViewCtrl* WebView() const { return view_; }

    void OnClose();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    struct TrackPoint {
        QString name;
        double latitude;
        double longitude;
    };
    void OnInitDialog();
    CWebViewCtrl* EnsureView();
    void Load(const QString& path);
    void QueuePoint(const TrackPoint& point);
    void QueueClear();

    CWebViewCtrl* view_ = nullptr;
    MapKind kind_ = MapKind::kGoogle;
    int playFlag_ = 0;
    std::deque<TrackPoint> track_;
};
