/*
 * Builds the main dialog's pages from a constant table that pairs a dialog number with a factory
 * function. A page index selects the row, and Create runs its factory and hides the window before
 * handing it back. The recording-list page has a spec of its own outside the table, so no index
 * reaches it.
 */
#include "app/main_pages.h"

#include "browse/event/event_search_dlg.h"
#include "browse/filelist/file_list_dlg.h"
#include "browse/localdir/local_dir_dlg.h"
#include "browse/log/log_dlg.h"
#include "browse/picture/pic_search_dlg.h"
#include "browse/search/search_page_host.h"
#include "playback/panel/player_page.h"

namespace {

using PageFactory = CMainPage* (*)(QWidget* parent, int dialogId);

// The unnamed int is there only to match PageFactory; the page is built from the parent alone.
CMainPage* MakePlayerPage(QWidget* parent, int) {
    return new CPlayerPage(parent);
}

CMainPage* MakeLogPage(QWidget* parent, int) {
    return new CLogDlg(parent);
}

CMainPage* MakePicturePage(QWidget* parent, int) {
    return new CPicSearchDlg(parent);
}

CMainPage* MakeFileListPage(QWidget* parent, int) {
    return new CFileListDlg(parent);
}

struct PageSpec {
    int dialogId;
    PageFactory make;
};

// In page-table order: search, player, log, local folder, event, picture.
const PageSpec kPages[kPageCount] = {
    {kSearchPageId, MakeSearchPage}, {kPlayerPageId, MakePlayerPage},
    {kLogPageId, MakeLogPage},       {kLocalDirPageId, MakeLocalDirPage},
    {kEventPageId, MakeEventPage},   {kPicturePageId, MakePicturePage},
};

const PageSpec kFileListPage = {kFileListPageId, MakeFileListPage};

CMainPage* Create(const PageSpec& spec, QWidget* parent) {
    CMainPage* page = spec.make(parent, spec.dialogId);
    page->hide();
    return page;
}

}  // namespace

int PageDialogId(int index) {
    // An index out of range gives 0, which is no page's number.
    return (index >= 0 && index < kPageCount) ? kPages[index].dialogId : 0;
}

CMainPage* CreatePageWindow(int index, QWidget* parent) {
    if (index < 0 || index >= kPageCount) return nullptr;
    return Create(kPages[index], parent);
}

CMainPage* CreateFileListPage(QWidget* parent) {
    return Create(kFileListPage, parent);
}
