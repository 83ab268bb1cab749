// The local-folder and event pages against the bare work underneath them:
// - the event page's search of an event file of 1,000,000 records with 100,000 events in the
//   range, the rows shown, against the two bare reads of the same file (in range and since)
//   and against filling a tree widget with the same 100,000 rows;
// - the local-folder page's Search over a folder of 1,000 recordings (scan, filter, list
//   file, rows in the list, and painted) and the scan alone, against opening and closing the
//   same files with ZR_FileOpen alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "bench/qt_bench_main.h"
#include "browse/event/event_list_model.h"
#include "browse/event/event_search_dlg.h"
#include "browse/localdir/local_dir_dlg.h"
#include "browse/localdir/local_dir_scan.h"
#include "browse/search/search_browse_link.h"
#include "browse/search/search_dlg.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/disk/recorder_events.h"
#include "shell/settings.h"
#include "tests/browse/localdir/local_dir_fixture.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kFrom = 1462096800;  // 2016-05-01 10:00:00
constexpr DWORD kTo = kFrom + 3600;
constexpr int kRecords = 1000000;
constexpr int kEvents = 100000;
constexpr int kRecordings = 1000;

fixtures::TempFolder& Base() {
    static fixtures::TempFolder base;
    return base;
}

// 800,000 records before the range, then 100,000 begins in it, each ended by the next record.
const std::string& EventRoot() {
    static const std::string root = [] {
        const std::string r = Base().File("events");
        fs::create_directories(r);
        fixtures::EventFileSpec spec;
        for (int k = 0; k < 15; ++k) spec.names.push_back("type " + std::to_string(k));
        spec.records.reserve(kRecords);
        for (int i = 0; i < kRecords - 2 * kEvents; ++i)
            spec.records.push_back({kFrom - 1 - DWORD(i % 100000), 4u << (2 * (i % 15)), 0});
        for (int i = 0; i < kEvents; ++i) {
            const DWORD begin = 1u << (2 * (i % 15) + 2);
            const DWORD t = kFrom + DWORD(i) * 3600 / kEvents;
            spec.records.push_back({t, begin, 0});
            spec.records.push_back({t + 2, begin << 1, 0});
        }
        fixtures::WriteEventFiles(r, spec);
        return r;
    }();
    return root;
}

const std::string& ClipFolder() {
    static const std::string folder = [] {
        const std::string f = Base().File("clips");
        fs::create_directories(f);
        for (int i = 0; i < kRecordings; ++i)
            localdirtest::WriteClip(
                f + "/B" + std::to_string(i % 7) + "_" + std::to_string(i) + ".qbv", i % 4,
                kFrom + DWORD(i) * 10, 2);
        return f;
    }();
    return folder;
}

struct Pages {
    CSearchDlg search;
    CSearchBrowseLink link{&search};
    CLocalDirDlg local{nullptr, &link};
    CEventSearchDlg event{nullptr, &link};
    Pages() {
        for (QWidget* page : {static_cast<QWidget*>(&local), static_cast<QWidget*>(&event)}) {
            page->resize(754, 560);
            page->show();
        }
    }
    static void SetRange(QWidget* page, DWORD from, DWORD to) {
        page->findChild<QDateTimeEdit*>("1090")->setDateTime(
            QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
        page->findChild<QDateTimeEdit*>("1092")->setDateTime(
            QDateTime::fromSecsSinceEpoch(to, Qt::UTC));
    }
};

void Show(QWidget* page) {
    page->repaint();
    QApplication::processEvents();
}

void BM_EventPageSearch(benchmark::State& state) {
    setenv("KORVANE_RECORDER_ROOTS", EventRoot().c_str(), 1);
    Pages pages;
    Pages::SetRange(&pages.event, kFrom, kTo);
    for (auto _ : state) {
        pages.event.OnSearch();
        Show(&pages.event);
        if (pages.event.Model()->rowCount() != kEvents) state.SkipWithError("rows");
    }
    state.counters["rows"] = pages.event.Model()->rowCount();
}
BENCHMARK(BM_EventPageSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EventBareReads(benchmark::State& state) {
    const std::string path = EventRoot() + "/event01.bin";
    BYTE names[kEventNamesSize];
    for (auto _ : state) {
        EventReadResult* range =
            read_events_in_range(path.c_str(), names, sizeof names, kFrom, kTo);
        benchmark::DoNotOptimize(range->count);
        free_event_result(range);
        EventReadResult* since = read_events_since(path.c_str(), kFrom);
        benchmark::DoNotOptimize(since->count);
        free_event_result(since);
    }
}
BENCHMARK(BM_EventBareReads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows as items of a tree widget, the way a list of items would hold them.
void BM_EventRowsInTreeWidget(benchmark::State& state) {
    QTreeWidget tree;
    tree.setColumnCount(4);
    tree.setUniformRowHeights(true);
    tree.resize(714, 400);
    tree.show();
    for (auto _ : state) {
        tree.clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(kEvents);
        for (int i = 0; i < kEvents; ++i)
            items.push_back(new QTreeWidgetItem(
                QStringList{QString::number(i + 1), QStringLiteral("2016-05-01 10:00:00"),
                            QStringLiteral("2016-05-01 10:00:02"), QStringLiteral("type 1")}));
        tree.addTopLevelItems(items);
        Show(&tree);
    }
}
BENCHMARK(BM_EventRowsInTreeWidget)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalDirSearch(benchmark::State& state) {
    unsetenv("KORVANE_RECORDER_ROOTS");
    g_maxChannels = 4;
    const std::string folder = ClipFolder();
    Pages pages;
    pages.local.findChild<QLineEdit*>("1086")->setText(QString::fromStdString(folder));
    Pages::SetRange(&pages.local, kFrom, kFrom + 100000);
    for (auto _ : state) {
        pages.local.OnSearch();
        if (state.range(0)) Show(&pages.local);
        if (pages.local.Rows().size() != std::size_t(kRecordings)) state.SkipWithError("rows");
    }
}
// Arg 0: the rows are in the list; arg 1: also painted (a fixed cost of the page's widgets).
BENCHMARK(BM_LocalDirSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scan alone, without the page's filter, list file and rows.
void BM_FolderScan(benchmark::State& state) {
    const std::string folder = ClipFolder();
    for (auto _ : state) benchmark::DoNotOptimize(ScanRecordingFolder(folder).size());
}
BENCHMARK(BM_FolderScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZrFileOpenClose(benchmark::State& state) {
    std::vector<std::wstring> paths;
    for (const auto& item : fs::directory_iterator(ClipFolder()))
        paths.push_back(Utf8ToWide(item.path().c_str()));
    for (auto _ : state)
        for (const std::wstring& path : paths) {
            MediaFileHandle* file = ZR_FileOpen(path.c_str(), 0, 0);
            benchmark::DoNotOptimize(ZR_FileGetStartTime(file));
            ZR_FileClose(file);
        }
}
BENCHMARK(BM_ZrFileOpenClose)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
