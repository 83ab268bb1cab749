// The main dialog's pages: which page class each one is, made by one small table so that a
// page's real class takes the place of its stand-in by changing one line.
#pragma once

#include "shell/main_host.h"
#include "shell/main_page.h"

// Dialog resource numbers of the pages.
constexpr int kSearchPageId = 129;
constexpr int kPlayerPageId = 130;
constexpr int kLogPageId = 167;
constexpr int kLocalDirPageId = 173;
constexpr int kEventPageId = 196;
constexpr int kPicturePageId = 205;
constexpr int kFileListPageId = 219;

// The dialog resource of page `index` (MainPageIndex).
int PageDialogId(int index);

// Makes the window of page `index`, a child of `parent`, hidden.
CMainPage* CreatePageWindow(int index, QWidget* parent);
// The hidden recording-list page, never shown.
CMainPage* CreateFileListPage(QWidget* parent);
