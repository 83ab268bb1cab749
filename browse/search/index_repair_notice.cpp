/*
 * Turns the failed index repairs of a search into one line of text each and shows them together in
 * a single warning box.
 */
#include "browse/search/index_repair_notice.h"

#include <QStringList>

#include "browse/log/log_export.h"
#include "platform/user_prompts.h"
#include "shell/lang_text.h"

QString IndexRepairFailureText(const std::vector<IndexRepairFailure>& failures) {
    QStringList lines;
    for (const IndexRepairFailure& f : failures) {
        // Both values go into one arg call, so a percent sign followed by a digit in the path is
        // not taken for a placeholder.
        QString line = GetLangText(QStringLiteral("MessageIndexRepairFail"))
                           .arg(QString::fromStdString(f.path), LogExportReason(f.error));
        // A restoreError of 0 adds nothing; otherwise the same line also gives the reason for the
        // failed restore.
        if (f.restoreError != 0)
            line += u' ' + GetLangText(QStringLiteral("MessageIndexRepairNotRestored"))
                               .arg(LogExportReason(f.restoreError));
        lines << line;
    }
    return lines.join(u'\n');
}

void TellIndexRepairFailures(QWidget* page, const std::vector<IndexRepairFailure>& failures) {
    if (failures.empty()) return;
    platform::ShowMessageBox(page, IndexRepairFailureText(failures),
                             GetLangText(QStringLiteral("MessagePrompt")),
                             platform::PromptButtons::Ok, platform::PromptIcon::Warning);
}
