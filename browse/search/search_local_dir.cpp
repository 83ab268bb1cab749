// The search page's side of a folder scan: the recordings of a folder of copies, scanned
// beside the window, fill the page's lists and the local-folder page's car numbers.
#include "browse/localdir/local_dir_scan.h"
#include "browse/search/search_dlg.h"

void CSearchDlg::FileLocalDirScan(const std::vector<RecordingEntry>& entries) {
    for (auto& [channel, list] : m_channelRecordings) list.clear();
    CLocalDirRows* page = LocalDirRows();
    if (page) page->ResetBusNumbers();
    m_localBusNumbers.clear();
    m_localDirRecordings.clear();
    FileScannedEntries(entries, m_channelRecordings, g_recordingList);
    for (const RecordingEntry& entry : entries)
        if (m_localBusNumbers.insert(entry.busNumber).second && page)
            page->AddBusNumber(entry.busNumber);
    m_localDirRecordings = m_channelRecordings;
}
