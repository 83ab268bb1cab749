#include "browse/search/search_browse_link.h"

#include "browse/search/search_dlg.h"

ChannelRecordings& CSearchBrowseLink::ChannelLists() {
    return m_search->m_channelRecordings;
}

ChannelRecordings& CSearchBrowseLink::LocalDirLists() {
    return m_search->m_localDirRecordings;
}

void CSearchBrowseLink::ClearSearchRows() {
    m_search->ClearResults();
}

void CSearchBrowseLink::ScanLocalDir(const std::string& folder) {
    m_search->ScanLocalDir(folder);
}

void CSearchBrowseLink::SetLocalDirRows(CLocalDirRows* rows) {
    m_search->m_localDirRows = dynamic_cast<QObject*>(rows);
}

void CSearchBrowseLink::SetEventRows(CResultRows* rows) {
    m_search->m_eventRows = dynamic_cast<QObject*>(rows);
}

void CSearchBrowseLink::ClearLocalDirRows() {
    if (CResultRows* rows = m_search->LocalDirRows()) rows->ClearRows();
}

void CSearchBrowseLink::ClearEventRows() {
    if (CResultRows* rows = m_search->EventRows()) rows->ClearRows();
}

void CSearchBrowseLink::PlayFromTime(DWORD from, DWORD to) {
    if (m_search->m_playFromTime) m_search->m_playFromTime(from, to);
}

void CSearchBrowseLink::PlayDirByTime(DWORD from, DWORD to) {
    if (m_playDirByTime) m_playDirByTime(from, to);
}

void CSearchBrowseLink::PlayEvent(int index, int preSeconds, int postSeconds,
                                  const std::string& root) {
    if (m_playEvent) m_playEvent(index, preSeconds, postSeconds, root);
}

void CSearchBrowseLink::ClearEventPlay() {
    if (m_clearEventPlay) m_clearEventPlay();
}
