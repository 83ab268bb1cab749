#include "app/main_pages.h"

#include "browse/event/event_search_dlg.h"
#include "browse/localdir/local_dir_dlg.h"
#include "browse/search/search_page_host.h"
#include "playback/panel/player_page.h"

namespace {

using PageFactory = CMainPage* (*)(QWidget* parent, int dialogId);

// A page whose class comes later: an empty page of the right size and look.
CMainPage* MakeEmptyPage(QWidget* parent, int dialogId) {
    return new CMainPage(parent, dialogId);
}

CMainPage* MakePlayerPage(QWidget* parent, int) {
    return new CPlayerPage(parent);
}

struct PageSpec {
    int dialogId;
    PageFactory make;
};

// In page-table order: search, player, log, local folder, event, picture.
const PageSpec kPages[kPageCount] = {
    {kSearchPageId, MakeSearchPage}, {kPlayerPageId, MakePlayerPage},
    {kLogPageId, MakeEmptyPage},     {kLocalDirPageId, MakeLocalDirPage},
    {kEventPageId, MakeEventPage},   {kPicturePageId, MakeEmptyPage},
};

const PageSpec kFileListPage = {kFileListPageId, MakeEmptyPage};

CMainPage* Create(const PageSpec& spec, QWidget* parent) {
    CMainPage* page = spec.make(parent, spec.dialogId);
    page->hide();
    return page;
}

}  // namespace

int PageDialogId(int index) {
    return (index >= 0 && index < kPageCount) ? kPages[index].dialogId : 0;
}

CMainPage* CreatePageWindow(int index, QWidget* parent) {
    if (index < 0 || index >= kPageCount) return nullptr;
    return Create(kPages[index], parent);
}

CMainPage* CreateFileListPage(QWidget* parent) {
    return Create(kFileListPage, parent);
}
