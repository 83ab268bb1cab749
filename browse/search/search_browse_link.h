// The search page's side of the browse link: the local-folder and event pages reach the
// search page's lists, folder scan and play-by-time starts through it.
#pragma once

#include <functional>

#include "browse/browse_link.h"

class CSearchDlg;

class CSearchBrowseLink : public CBrowseLink {
  public:
    explicit CSearchBrowseLink(CSearchDlg* search) : m_search(search) {}

    ChannelRecordingMap& ChannelLists() override;
    ChannelRecordingMap& LocalDirLists() override;
    void ClearSearchRows() override;
    void FileLocalDirScan(const std::vector<RecordingEntry>& entries) override;
    void SetLocalDirRows(CLocalDirRows* rows) override;
    void SetEventRows(CResultRows* rows) override;
    void ClearLocalDirRows() override;
    void ClearEventRows() override;
    void PlayFromTime(DWORD from, DWORD to) override;
    void PlayDirByTime(DWORD from, DWORD to) override;
    void PlayEvent(int index, int preSeconds, int postSeconds, const std::string& root) override;
    void ClearEventPlay() override;

    // Stand-ins for the search page's play over the lists, over a scanned folder and over
    // events (tests); unset, the search page plays.
    std::function<void(DWORD from, DWORD to)> m_playFromTime;
    std::function<void(DWORD from, DWORD to)> m_playDirByTime;
    std::function<void(int index, int preSeconds, int postSeconds, const std::string& root)>
        m_playEvent;
    std::function<void()> m_clearEventPlay;

  private:
    CSearchDlg* m_search;
};
