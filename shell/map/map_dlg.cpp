/*
 * Shows a track on a web page, driving the page by scripts and keeping its own copy of the points
 * in track_. The view is made late: until the first Load, points go into track_ alone and the
 * queue methods do nothing. Load opens a page and queues the kept points again, so a change of map
 * or language does not lose the track. Clearing therefore has to reach both track_ and the page.
 */
#include "shell/map/map_dlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "shell/lang_text.h"
#include "shell/map/map_script.h"
#include "shell/map/web_view_ctrl.h"
#include "shell/map_track.h"
#include "shell/program_files.h"
#include "shell/settings.h"
#include "shell/side_window_place.h"

// The path last given to Load; ReloadForLanguage compares against it and leaves an unchanged page
// alone.
QString g_loadedMapPage;

QString MapPageFile(MapKind kind, int language) {
    // This page is the same for every language, so a language switch does not reload it.
    if (kind == MapKind::kGaode) return QStringLiteral("amapMap.html");
    return language == 0   ? QStringLiteral("GoogleMap.html")
           : language == 1 ? QStringLiteral("GoogleMapEN.html")
                           : QStringLiteral("GoogleMapTW.html");
}

QString MapPagePath(MapKind kind, int language) {
    return GetProgramDir() + QStringLiteral("/Map/") + MapPageFile(kind, language);
}

CMapDlg::CMapDlg() : QWidget(nullptr) {
    OnInitDialog();
}

CMapDlg::~CMapDlg() = default;

void CMapDlg::OnInitDialog() {
    setObjectName(QString::number(kDialogId));
    setWindowTitle(GetLangText("BtMap"));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    resize(kWidth, 546);
}

// The web engine starts with the first page: a player whose map is never opened does not
// wait for it, nor carry it.
CWebViewCtrl* CMapDlg::EnsureView() {
    if (!view_) {
        view_ = new CWebViewCtrl(this);
        view_->SetPos(0, 0, width(), height());
        view_->show();
    }
    return view_;
}

void CMapDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!view_) Load(MapPagePath(kind_, g_language));  // a new view shows nothing yet
}

void CMapDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (view_) view_->SetPos(0, 0, width(), height());
}

void CMapDlg::Load(const QString& path) {
    EnsureView();
    // Comes before the loop that queues the track anew; cleared after it, those points would be
    // lost.
    view_->ClearScripts();
    view_->SetTileUrl(g_mapTileUrl);
    view_->LoadUrl(path);
    g_loadedMapPage = path;
    // The new page starts empty: it gets the track drawn so far once it has loaded.
    for (const TrackPoint& point : track_) QueuePoint(point);
}

void CMapDlg::LoadPage(MapKind kind) {
    // Remembered so that a language switch loads the same kind of map again.
    kind_ = kind;
    Load(MapPagePath(kind, g_language));
}

void CMapDlg::ReloadForLanguage() {
    setWindowTitle(GetLangText("BtMap"));
    if (!view_) return;  // the page is chosen when the map first shows
    view_->RelabelTexts();
    const QString path = MapPagePath(kind_, g_language);
    if (path != g_loadedMapPage) Load(path);
}

void CMapDlg::QueuePoint(const TrackPoint& point) {
    if (!view_) return;
    if (std::optional<QString> script =
            HistoryPathScript(point.name, point.latitude, point.longitude))
        view_->RunScript(*script, MapScriptKind::kPoint);
}

void CMapDlg::QueueClear() {
    if (view_)
        view_->RunScript(QString::fromLatin1(kClearHistoryLinesScript), MapScriptKind::kClearTrack);
}

// Empties the kept track as well as the page, or the next Load would bring the old points back.
// The flag is stored for OnClose to pass in again.
void CMapDlg::SetPlayByFile(int flag) {
    playFlag_ = flag;
    ClearHistoryLines();
    if (view_)
        view_->RunScript(QString::fromLatin1(kDeleteAllOverlaysScript), MapScriptKind::kClearTrack);
}

void CMapDlg::SetPlayByTime(int flag) {
    SetPlayByFile(flag);
}

void CMapDlg::AddHistoryPoint(double latitude, double longitude) {
    const TrackPoint point{GetLastFileName(), latitude, longitude};
    if (!HistoryPathScript(point.name, latitude, longitude)) return;  // not a position
    // A full track gives up its oldest point, which bounds both the memory and the scripts a page
    // load queues.
    if (track_.size() >= kKeptPoints) track_.pop_front();
    track_.push_back(point);
    QueuePoint(point);
}

void CMapDlg::ClearHistoryLines() {
    track_.clear();
    QueueClear();
}

void CMapDlg::FlyTo(const QString&, const MapPosition&) {}

void CMapDlg::PlaceBeside(const QRect& mainFrame, const QRect& videoArea) {
    // The place includes the window's frame but resize does not, so the frame's share is taken
    // off: with a frame adding 16 by 39, a place of 500 by 800 gives a resize to 484 by 761.
    const QSize decoration = frameGeometry().size() - size();
    const QRect place = PlaceSideWindow({QSize(kWidth, mainFrame.height()), true, SideOfMain::Right,
                                         mainFrame, videoArea, ScreenRoom()});
    resize(place.size() - decoration);
    move(place.topLeft());
}

void CMapDlg::OnClose() {
    g_mapTracking = false;
    // Passing the stored flag back leaves it as it was and clears the track, so the surviving view
    // does not show the old one when the map opens again.
    SetPlayByFile(playFlag_);
}

void CMapDlg::closeEvent(QCloseEvent* event) {
    OnClose();
    event->accept();  // the window hides; it lives as long as the main dialog
}
