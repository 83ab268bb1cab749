// The search page, its browse link and the local-folder and event pages over it, with the
// prompts answered (a folder dialog by `folderReply_`, a message box by OK and kept) and a
// main dialog that keeps the recorder drive list.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDateTimeEdit>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "browse/event/event_pairing.h"
#include "browse/event/event_search_dlg.h"
#include "browse/localdir/local_dir_dlg.h"
#include "browse/search/search_browse_link.h"
#include "browse/search/search_dlg.h"
#include "browse/search/time_play_driver.h"
#include "platform/user_prompts.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/browse/page_load_wait.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/shell/idle_main_host.h"

namespace pagestest {

// The getter gives the drive list as the last detection left it, so a change of drives shows only
// after DetectRecorderDrives has run again.
class DriveHost : public IdleMainHost {
  public:
    void DetectRecorderDrives() override { drives_.Rebuild(); }
    std::vector<RecorderDrive> RecorderDrives() const override { return drives_.Snapshot(); }

  private:
    RecorderDriveList drives_;
};

// A test prepares its files and environment first and then calls MakePages; until then the page
// pointers are null. Later objects are given raw pointers to earlier ones, so search_ must outlive
// link_, and link_ both pages.
class PagesFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Globals outlive a test, so they are set to the same values before each one. The language
        // must not change between a message and its check, as Said looks the text up again.
        g_language = 1;
        g_maxChannels = 4;
        g_localDirStartTime = 0;
        // The responder captures the fixture, so TearDown has to take it out before the fixture
        // goes. folderReply_ is read at each prompt, which lets a test change the answer between
        // two prompts.
        platform::SetPromptResponder([this](const platform::PromptRequest& r) {
            platform::PromptReply reply;
            if (r.kind == platform::PromptKind::Folder) {
                reply.path = QString::fromStdString(folderReply_);
                return reply;
            }
            messages_.push_back(r.text);
            reply.answer = platform::kAnswerOk;
            return reply;
        });
    }
    // After KORVANE_RECORDER_ROOTS is set: the event page looks for its file as it is built.
    void MakePages() {
        search_ = std::make_unique<CSearchDlg>();
        link_ = std::make_unique<CSearchBrowseLink>(search_.get());
        local_ = std::make_unique<CLocalDirDlg>(nullptr, link_.get());
        event_ = std::make_unique<CEventSearchDlg>(nullptr, link_.get());
        local_->resize(754, 560);
        event_->resize(754, 560);
        // The event page is already loading once built; waiting here keeps that load apart from
        // the one a test starts.
        EXPECT_TRUE(pagetest::LoadEnds(*event_));
    }
    void TearDown() override {
        // Play stops first, while the pages still exist. The checks cover a test that never called
        // MakePages.
        if (search_ && search_->TimePlay()) search_->TimePlay()->Stop();
        event_.reset();
        local_.reset();
        link_.reset();
        search_.reset();
        platform::SetPromptResponder(nullptr);
        unsetenv("KORVANE_RECORDER_ROOTS");
        // Records left in these lists would show up in the next test of the same process.
        g_recordingList.clear();
        g_eventStartRecords.clear();
        g_eventEndRecords.clear();
    }
    template <typename W>
    static W* Control(QWidget* page, int id) {
        return page->findChild<W*>(QString::number(id));
    }
    static void SetRange(QWidget* page, DWORD from, DWORD to) {
        // Both pickers are set in UTC, so the machine's time zone can't move the range: 1462096800
        // reads 10:00:00 everywhere.
        Control<QDateTimeEdit>(page, 1090)
            ->setDateTime(QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
        Control<QDateTimeEdit>(page, 1092)->setDateTime(QDateTime::fromSecsSinceEpoch(to, Qt::UTC));
    }
    // A list's shown cell, and a row selected as a click selects it.
    static QString Cell(QTreeView* list, int row, int column) {
        return list->model()->index(row, column).data().toString();
    }
    static void SelectRow(QTreeView* list, int row) {
        // Without a clear flag the row is added to those already selected, and Rows takes in all
        // its columns. The current index stays where it was.
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    bool Said(const char* key) const {
        // The whole text must match, and a message from any earlier step of the test counts too,
        // since messages_ is not emptied in between.
        return std::count(messages_.begin(), messages_.end(), GetLangText(key)) > 0;
    }

    fixtures::TempFolder base_;
    std::string folderReply_;
    DriveHost host_;
    std::vector<QString> messages_;
    std::unique_ptr<CSearchDlg> search_;
    std::unique_ptr<CSearchBrowseLink> link_;
    std::unique_ptr<CLocalDirDlg> local_;
    std::unique_ptr<CEventSearchDlg> event_;
};

}  // namespace pagestest
