#include "converter/velmaro_dlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

#include "converter/dialog_units.h"
#include "converter/velmaro_about_dlg.h"
#include "converter/velmaro_paths.h"
#include "converter/velmaro_texts.h"
#include "media/export/output_files.h"
#include "platform/user_prompts.h"

namespace {

constexpr int kAboutCommand = 16;

template <typename W>
W* MakeControl(QWidget* parent, int id, const DialogUnits& du, int x, int y, int w, int h) {
    auto* control = new W(parent);
    control->setObjectName(QString::number(id));
    control->setGeometry(du.ToPixels(x, y, w, h));
    return control;
}

QLineEdit* MakePathEdit(QWidget* parent, int id, const DialogUnits& du, int y) {
    auto* edit = MakeControl<QLineEdit>(parent, id, du, 102, y, 220, 14);
    edit->setAcceptDrops(false);  // a dropped file goes to the dialog
    return edit;
}

}  // namespace

QIcon VelmaroIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(30, 90, 160));
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    QFont font("DejaVu Sans");
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, "V");
    return QIcon(pixmap);
}

CVelmaroDlg::CVelmaroDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_icon(VelmaroIcon()),
      m_targetCheck(this, kTargetCheckedMessage),
      m_chosenCheck(this, kChosenCheckedMessage) {
    platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kTargetCheckedMessage) {
            if (std::optional<TargetCheck> check = m_targetCheck.Take(wParam, lParam))
                OnTargetChecked(*check);
        } else if (message == kChosenCheckedMessage) {
            if (std::optional<ChosenTarget> chosen = m_chosenCheck.Take(wParam, lParam))
                OnChosenTargetChecked(*chosen);
        }
        return LRESULT(0);
    });
    OnInitDialog();
}

CVelmaroDlg::~CVelmaroDlg() {
    platform::RemoveMessageHandler(this);
    StopConversion();
}

void CVelmaroDlg::OnInitDialog() {
    setObjectName("102");
    setWindowTitle("Velmaro");
    setFont(VelmaroDialogFont());
    setAcceptDrops(true);
    DialogUnits du(font());
    setFixedSize(du.X(404), du.Y(104));

    m_sourceLabel = MakeControl<QLabel>(this, 1008, du, 17, 18, 78, 8);
    m_sourceEdit = MakePathEdit(this, 1000, du, 14);
    m_browseSource = MakeControl<QPushButton>(this, 1001, du, 336, 14, 50, 14);
    m_targetLabel = MakeControl<QLabel>(this, 1009, du, 17, 41, 78, 8);
    m_targetEdit = MakePathEdit(this, 1002, du, 39);
    m_browseTarget = MakeControl<QPushButton>(this, 1003, du, 336, 39, 50, 14);
    m_languageLabel = MakeControl<QLabel>(this, 1010, du, 17, 67, 78, 8);
    auto* chs = MakeControl<QRadioButton>(this, 1004, du, 101, 65, 44, 10);
    auto* cht = MakeControl<QRadioButton>(this, 1005, du, 160, 65, 44, 10);
    auto* eng = MakeControl<QRadioButton>(this, 1006, du, 215, 65, 44, 10);
    m_progress = MakeControl<QProgressBar>(this, 1011, du, 102, 83, 220, 14);
    m_convert = MakeControl<QPushButton>(this, 1007, du, 336, 83, 50, 14);

    chs->setText(QString::fromUtf8("简体中文"));
    cht->setText(QString::fromUtf8("繁体中文"));
    eng->setText("English");
    for (QPushButton* b : {m_browseSource, m_browseTarget, m_convert}) b->setAutoDefault(false);
    m_convert->setDefault(true);
    SetLanguage(0);

    connect(m_browseSource, &QPushButton::clicked, this, &CVelmaroDlg::OnBrowseSource);
    connect(m_browseTarget, &QPushButton::clicked, this, &CVelmaroDlg::OnBrowseTarget);
    connect(chs, &QRadioButton::clicked, this, &CVelmaroDlg::OnLanguageChs);
    connect(cht, &QRadioButton::clicked, this, &CVelmaroDlg::OnLanguageCht);
    connect(eng, &QRadioButton::clicked, this, &CVelmaroDlg::OnLanguageEng);
    connect(m_convert, &QPushButton::clicked, this, &CVelmaroDlg::OnConvert);

    // The About entry: the dialog's context menu and F1.
    auto* about = new QAction(QString::fromUtf8("关于 Velmaro(&A)..."), this);
    about->setShortcut(QKeySequence(Qt::Key_F1));
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand); });
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    setWindowIcon(m_icon);
    chs->setChecked(true);
    m_language = 0;
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
}

void CVelmaroDlg::SetLanguage(int language) {
    const VelmaroTexts& t = TextsOf(language);
    m_sourceLabel->setText(QString::fromUtf8(t.sourceLabel));
    m_targetLabel->setText(QString::fromUtf8(t.targetLabel));
    m_languageLabel->setText(QString::fromUtf8(t.languageLabel));
    m_browseSource->setText(QString::fromUtf8(t.browse));
    m_browseTarget->setText(QString::fromUtf8(t.browse));
    m_convert->setText(QString::fromUtf8(t.convert));
    m_qtTexts.Select(VelmaroQtLocale(language));
    m_language = language;
}

void CVelmaroDlg::OnSysCommand(int command) {
    if (command >= 16 && command <= 31) {
        CVelmaroAboutDlg about(this);
        about.exec();
    }
}

void CVelmaroDlg::SetDerivedTarget(const QString& source) {
    QString target = DeriveAviPath(source);
    if (!target.isEmpty()) m_targetEdit->setText(target);
}

void CVelmaroDlg::OnDropFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    m_sourceEdit->setText(paths.first());
    SetDerivedTarget(paths.first());
}

void CVelmaroDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CVelmaroDlg::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    OnDropFiles(paths);
    event->acceptProposedAction();
}

void CVelmaroDlg::OnBrowseSource() {
    QString path = platform::AskOpenFileName(this, QString(), QString(), "All Files(*.qbv)");
    if (path.isEmpty()) return;
    m_sourceEdit->setText(path);
    SetDerivedTarget(m_sourceEdit->text());
}

void CVelmaroDlg::OnBrowseTarget() {
    QString path =
        platform::AskTargetFileName(this, QString(), QString(), "All Files(*.avi)", "avi");
    if (path.isEmpty()) return;
    path = TargetWithAviExtension(path);
    m_targetEdit->setText(path);
    // An existing file chosen here was asked about by the chooser: whether it exists is asked
    // of its disk beside the window. Until the answer comes, Convert asks again.
    m_confirmedTarget.clear();
    m_chosenCheck.Start([path] { return ChosenTarget{path, QFileInfo::exists(path)}; });
}

void CVelmaroDlg::OnChosenTargetChecked(const ChosenTarget& chosen) {
    if (chosen.exists && chosen.path == m_targetEdit->text()) m_confirmedTarget = chosen.path;
}

void CVelmaroDlg::OnConvert() {
    if (IsConverting()) return;  // one conversion at a time
    QString source = m_sourceEdit->text();
    QString target = m_targetEdit->text();
    if (source.isEmpty() || target.isEmpty()) {
        m_sourceEdit->setFocus();
        return;
    }
    // The target's checks ask its disk, beside the window; a Convert pressed again while they
    // run starts them afresh and the earlier answer is dropped.
    const bool started = m_targetCheck.Start([source, target] {
        TargetCheck check;
        check.source = source;
        check.target = target;
        check.refused = CheckConvertTarget(target.toStdWString(), &check.systemError);
        if (check.refused != ConvertResult::Finished) return check;
        check.exists = TargetKindOf(target.toStdString()) != OutputTargetKind::Missing;
        check.sameFile = IsSameFilePath(source.toStdWString(), target.toStdWString());
        return check;
    });
    if (started) setCursor(Qt::BusyCursor);
}

void CVelmaroDlg::OnTargetChecked(const TargetCheck& check) {
    unsetCursor();
    if (IsConverting()) return;
    // A folder, a device or a target another conversion writes is refused before anything
    // is asked.
    if (check.refused != ConvertResult::Finished) {
        ShowMessage(TargetRefusal(m_language, check.refused, check.systemError, check.target));
        return;
    }
    // The source named as the target is refused by the conversion itself, unasked. A link
    // is asked about by its own name: the link is what the AVI replaces.
    if (check.target != m_confirmedTarget && check.exists && !check.sameFile &&
        !AskYesNo(ReplaceQuestion(m_language, check.target)))
        return;
    m_confirmedTarget.clear();
    m_progress->setValue(0);
    m_sourcePath = check.source.toStdWString();
    m_targetPath = check.target.toStdWString();
    m_stop = false;
    m_worker = std::thread([this] { ConvertThreadProc(this); });
}

int ConvertThreadProc(CVelmaroDlg* dialog) {
    auto progress = [dialog](int percent) {
        QMetaObject::invokeMethod(
            dialog, [dialog, percent] { dialog->m_progress->setValue(percent); },
            Qt::QueuedConnection);
    };
    ConvertReach reach;
    ConvertResult result = ConvertRecordingToAvi(dialog->m_sourcePath, dialog->m_targetPath,
                                                 progress, dialog->m_stop, &reach);
    dialog->m_result = result;
    dialog->m_reach = reach;
    QMetaObject::invokeMethod(
        dialog, [dialog, result] { dialog->OnConvertEnded(result); }, Qt::QueuedConnection);
    // Every failure, also one after some frames, ends the worker with -1.
    const bool done = result == ConvertResult::Finished || result == ConvertResult::Stopped;
    dialog->m_workerCode = done ? 0 : -1;
    return dialog->m_workerCode;
}

void CVelmaroDlg::OnConvertEnded(ConvertResult result) {
    if (m_worker.joinable()) m_worker.join();
    if (m_closing) return;
    // A question whether to stop the conversion has no object now: it goes, answered No.
    if (m_askingToStop)
        for (QMessageBox* box : findChildren<QMessageBox*>()) box->done(QMessageBox::No);
    // The language chosen by now.
    QString message = result == ConvertResult::TargetBusy || result == ConvertResult::TargetNotFile
                          ? TargetRefusal(m_language, result, m_reach.systemError,
                                          QString::fromStdWString(m_targetPath))
                          : ResultMessage(m_language, result, m_reach);
    if (!message.isEmpty()) ShowMessage(message);
}

void CVelmaroDlg::ShowMessage(const QString& text) {
    platform::ShowMessageBox(this, text, "Velmaro", platform::PromptButtons::Ok,
                             platform::PromptIcon::None);
}

bool CVelmaroDlg::AskYesNo(const QString& text) {
    return platform::ShowMessageBox(this, text, "Velmaro", platform::PromptButtons::YesNo,
                                    platform::PromptIcon::Question, platform::kAnswerNo,
                                    platform::kAnswerNo) == platform::kAnswerYes;
}

void CVelmaroDlg::StopConversion() {
    if (!m_worker.joinable()) return;
    m_stop = true;  // the worker finishes the AVI so that it stays playable
    m_worker.join();
}

void CVelmaroDlg::AbandonConversion() {
    // A stopped conversion removes its unfinished AVI itself and leaves the target as it
    // was; one that ended on its own before the stop keeps its AVI.
    StopConversion();
}

void CVelmaroDlg::reject() {
    if (IsConverting() && !m_quitting) {
        m_askingToStop = true;
        const bool stop = AskYesNo(QString::fromUtf8(TextsOf(m_language).stopOnClose));
        m_askingToStop = false;
        // No, or the conversion ended while it was asked (its end took the question away).
        if (!stop) return;
    }
    if (IsConverting()) {
        // The window goes now, before the worker is awaited: a worker held by a disk that
        // hangs ends when the disk gives its call back, removing its unfinished AVI then, and
        // the program ends after it.
        m_closing = true;
        hide();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    AbandonConversion();
    QDialog::reject();
}

void CVelmaroDlg::OnQuitSignal() {
    m_quitting = true;
    reject();
}
