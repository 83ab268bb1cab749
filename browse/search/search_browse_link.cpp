/*
 * Forwards calls from other browse pages to the search page, working directly on its lists and row
 * holders, so the page must outlive the link. The play calls first look for a replacement function
 * and reach the search page only when none is set.
 */
#include "browse/search/search_browse_link.h"

#include "browse/event/event_pairing.h"
#include "browse/search/search_dlg.h"

ChannelRecordingMap& CSearchBrowseLink::ChannelLists() {
    return m_search->m_channelRecordings;
}

ChannelRecordingMap& CSearchBrowseLink::LocalDirLists() {
    return m_search->m_localDirRecordings;
}

void CSearchBrowseLink::ClearSearchRows() {
    m_search->ClearResults();
}

void CSearchBrowseLink::FileLocalDirScan(const std::vector<RecordingEntry>& entries) {
    m_search->FileLocalDirScan(entries);
}

void CSearchBrowseLink::SetLocalDirRows(CLocalDirRows* rows) {
    // The cast goes sideways from the rows interface to the QObject part of the same object. It
    // gives null for a null pointer or for an object that is not a QObject.
    m_search->m_localDirRows = dynamic_cast<QObject*>(rows);
}

void CSearchBrowseLink::SetEventRows(CResultRows* rows) {
    m_search->m_eventRows = dynamic_cast<QObject*>(rows);
}

void CSearchBrowseLink::ClearLocalDirRows() {
    // The rows may be absent, in which case there is nothing to clear.
    if (CResultRows* rows = m_search->LocalDirRows()) rows->ClearRows();
}

void CSearchBrowseLink::ClearEventRows() {
    if (CResultRows* rows = m_search->EventRows()) rows->ClearRows();
}

void CSearchBrowseLink::PlayFromTime(DWORD from, DWORD to) {
    if (m_playFromTime)
        m_playFromTime(from, to);
    else
        m_search->PlayListsFromTime(from, to);
}

void CSearchBrowseLink::PlayDirByTime(DWORD from, DWORD to) {
    if (m_playDirByTime)
        m_playDirByTime(from, to);
    else
        m_search->PlayDirByTime(from, to);
}

void CSearchBrowseLink::PlayEvent(int index, int preSeconds, int postSeconds,
                                  const std::string& root) {
    if (m_playEvent) {
        m_playEvent(index, preSeconds, postSeconds, root);
        return;
    }
    // PlayEvent takes no lead or trail seconds, so they are stored in the page before the call.
    m_search->m_eventPreSeconds = preSeconds;
    m_search->m_eventPostSeconds = postSeconds;
    std::vector<std::uint32_t> begins, ends;
    // Start and end times are copied in list order, so a position in `begins` or `ends` is the
    // same as in its global list.
    for (const EventRecord& r : g_eventStartRecords) begins.push_back(DWORD{r.time});
    for (const EventRecord& r : g_eventEndRecords) ends.push_back(DWORD{r.time});
    m_search->PlayEvent(index, begins, ends, root);
}

void CSearchBrowseLink::ClearEventPlay() {
    if (m_clearEventPlay) m_clearEventPlay();
}
