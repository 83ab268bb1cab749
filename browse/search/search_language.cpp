// The search page's language popup and the switch that relabels the whole player.
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <memory>

#include "browse/display_row_model.h"
#include "browse/list_headers.h"
#include "browse/search/search_dlg.h"
#include "media/disk/recorder_log.h"
#include "shell/controls/skin_button.h"
#include "shell/lang_text.h"
#include "shell/main_host.h"
#include "shell/settings.h"

namespace {

struct LanguageItem {
    int command;
    int language;
    const char* key;
    void (CSearchDlg::*handler)();
};

// In the popup's order.
const LanguageItem kLanguageItems[] = {
    {CSearchDlg::kCmdChinese, 0, "MenuChina", &CSearchDlg::OnLangChinese},
    {CSearchDlg::kCmdEnglish, 1, "MenuEnglish", &CSearchDlg::OnLangEnglish},
    {CSearchDlg::kCmdChineseTraditional, 3, "MenuChinaT", &CSearchDlg::OnLangChineseTraditional},
    {CSearchDlg::kCmdSpanish, 4, "MenuSpan", &CSearchDlg::OnLangSpanish},
    {CSearchDlg::kCmdRussian, 2, "MenuRussian", &CSearchDlg::OnLangRussian},
};

QString Lang(const char* key) {
    return GetLangText(QString::fromLatin1(key));
}

}  // namespace

QMenu* CSearchDlg::MakeLanguageMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("135"));
    const int current = LanguageIndex();
    for (const LanguageItem& item : kLanguageItems) {
        QAction* action = menu->addAction(Lang(item.key));
        action->setObjectName(QString::number(item.command));
        action->setCheckable(true);
        action->setChecked(item.language == current);
        connect(action, &QAction::triggered, this,
                [this, handler = item.handler] { (this->*handler)(); });
    }
    return menu;
}

void CSearchDlg::OnLanguage() {
    const std::unique_ptr<QMenu> menu(MakeLanguageMenu(this));
    QWidget* button = m_buttons[kIdLanguage];
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
}

void CSearchDlg::OnLangChinese() {
    SetLanguage(0);
}

void CSearchDlg::OnLangEnglish() {
    SetLanguage(1);
}

void CSearchDlg::OnLangRussian() {
    SetLanguage(2);
}

void CSearchDlg::OnLangChineseTraditional() {
    SetLanguage(3);
}

void CSearchDlg::OnLangSpanish() {
    SetLanguage(4);
}

void CSearchDlg::SetLanguage(int index) {
    g_language = index;
    set_log_language(g_language);
    ApplyLanguage();
}

// The main window switches Qt's own texts and relabels its map page, tab buttons, title and
// every page (this one included); without a main window only this page is relabelled.
void CSearchDlg::ApplyLanguage() {
    if (!g_mainDlg) {
        RelabelTexts();
        return;
    }
    g_mainDlg->SelectQtTexts();
    g_mainDlg->LoadMapPageForLanguage();
    g_mainDlg->RelabelTabsAndTitle();
    g_mainDlg->RelabelPages();
}

void CSearchDlg::RelabelTexts() {
    m_model->SetHeaders(RecordListHeaders(m_model->columnCount()));
    SetCaptions();
    m_model->SetLockTexts(Lang("MenuLock"), Lang("MenuUnLock"));
    FitLockColumn();
    // The bus-number filter back on "all", its other items kept.
    m_busCombo->insertItem(0, Lang("BtALL"));
    if (m_busCombo->count() > 1) m_busCombo->removeItem(1);
    m_busCombo->setCurrentIndex(0);
    // The lock filter on "all".
    m_lockCombo->clear();
    m_lockCombo->addItems({Lang("MenuLock"), Lang("MenuUnLock"), Lang("BtALL")});
    m_lockCombo->setCurrentIndex(2);
}
