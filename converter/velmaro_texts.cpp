/*
 * Turns a language index and a conversion's outcome into the text the user sees. TextsOf picks one
 * row of a fixed table, and the message builders fill in the target path, the time reached or the
 * system's reason. TargetRefusal words the refusals that name the target and hands the rest to
 * ResultMessage, which adds SystemReason's text when an error number is known. No state is kept
 * between calls.
 */
#include "converter/velmaro_texts.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Rows follow the language index, entries the field order of VelmaroTexts. Every field is a const
// char*, so swapped entries still compile and show the wrong text; a left-out entry shifts those
// after it and leaves the last one null.
const VelmaroTexts kTexts[kVelmaroLanguages] = {
    {"原始QBV文件",
     "转换后AVI文件",
     "语言",
     "浏览",
     "转换",
     "转换成功",
     "目标文件不能是原始文件",
     "无法打开原始QBV文件",
     "无法创建AVI文件",
     "写入AVI文件失败",
     "读取QBV文件失败",
     "QBV文件无法完整读取：AVI文件只含前 %1（%2 帧）",
     "%1 已存在。\n要替换它吗？",
     "正在转换。要停止转换并删除未完成的AVI文件吗？",
     "不是QBV录像文件",
     "%1 是一个文件夹，不能作为AVI文件。",
     "%1 不是普通文件，不能作为AVI文件。",
     "另一个转换正在写入 %1，请等它结束或换一个AVI文件。",
     "磁盘空间不足",
     "磁盘为只读",
     "没有权限",
     "文件或文件夹不存在",
     "路径中有一项不是文件夹",
     "是一个文件夹",
     "文件过大",
     "读写错误"},
    {"原始QBV檔",
     "轉換後AVI檔",
     "語言",
     "流覽",
     "轉換",
     "轉換成功",
     "目標檔不能是原始檔",
     "無法開啟原始QBV檔",
     "無法建立AVI檔",
     "寫入AVI檔失敗",
     "讀取QBV檔失敗",
     "QBV檔無法完整讀取：AVI檔只含前 %1（%2 幀）",
     "%1 已存在。\n要取代它嗎？",
     "正在轉換。要停止轉換並刪除未完成的AVI檔嗎？",
     "不是QBV錄影檔",
     "%1 是一個資料夾，不能作為AVI檔。",
     "%1 不是一般檔案，不能作為AVI檔。",
     "另一個轉換正在寫入 %1，請等它結束或換一個AVI檔。",
     "磁碟空間不足",
     "磁碟為唯讀",
     "沒有權限",
     "檔案或資料夾不存在",
     "路徑中有一項不是資料夾",
     "是一個資料夾",
     "檔案過大",
     "讀寫錯誤"},
    {"QBV FILE",
     "AVI FILE",
     "Language",
     "Browser",
     "Convert",
     "Convert Finish",
     "The AVI file cannot be the QBV file itself",
     "Cannot open the QBV file",
     "Cannot create the AVI file",
     "Writing the AVI file failed",
     "Reading the QBV file failed",
     "The QBV file could not be read whole: the AVI file holds only its first %1 (%2 frames)",
     "%1 already exists.\nDo you want to replace it?",
     "A conversion is running. Stop it and delete the unfinished AVI file?",
     "It is not a QBV recording",
     "%1 is a folder and cannot be the AVI file.",
     "%1 is not a plain file and cannot be the AVI file.",
     "Another conversion is writing %1; wait for its end or choose another AVI file.",
     "No space left on the disk",
     "The disk is read-only",
     "Permission denied",
     "No such file or folder",
     "A part of the path is not a folder",
     "It is a folder",
     "The file is too large",
     "Input/output error"},
};

// h:mm:ss of a time in ms.
QString Clock(std::uint32_t ms) {
    // 3725999 ms gives 3725 s and reads 1:02:05; the part second is dropped and the hours are not
    // padded.
    const std::uint32_t s = ms / 1000;
    return QString("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QChar('0'))
        .arg(s % 60, 2, 10, QChar('0'));
}

}  // namespace

const VelmaroTexts& TextsOf(int language) {
    return kTexts[language >= 0 && language < kVelmaroLanguages ? language : 0];
}

QString SystemReason(int language, int systemError) {
    const VelmaroTexts& t = TextsOf(language);
    switch (systemError) {
        case ENOSPC:
        case EDQUOT:
            return QString::fromUtf8(t.noSpace);
        case EROFS:
            return QString::fromUtf8(t.readOnly);
        case EACCES:
        case EPERM:
            return QString::fromUtf8(t.denied);
        case ENOENT:
            return QString::fromUtf8(t.notFound);
        case ENOTDIR:
            return QString::fromUtf8(t.notFolder);
        case EISDIR:
            return QString::fromUtf8(t.isFolder);
        case EFBIG:
            return QString::fromUtf8(t.tooLarge);
        case EIO:
            return QString::fromUtf8(t.ioError);
        default:
            // strerror words its text by the process's locale, not by the language index. The text
            // is copied at once, as a later strerror call may overwrite it.
            return QString::fromLocal8Bit(std::strerror(systemError));
    }
}

QString ResultMessage(int language, ConvertResult result, const ConvertReach& reach) {
    const VelmaroTexts& t = TextsOf(language);
    auto withReason = [&](const char* text) {
        QString message = QString::fromUtf8(text);
        // Zero means no error number is known, and the message stands alone. EACCES in English
        // gives "Cannot open the QBV file: Permission denied".
        if (reach.systemError != 0)
            message += QString::fromUtf8(language == 2 ? ": " : "：") +
                       SystemReason(language, reach.systemError);
        return message;
    };
    switch (result) {
        case ConvertResult::Finished:
            return QString::fromUtf8(t.finished);
        case ConvertResult::SameFile:
            return QString::fromUtf8(t.sameFile);
        case ConvertResult::SourceFailed:
            return withReason(t.sourceFailed);
        case ConvertResult::NotARecording:
            // The reason here is the converter's own text, so reach.systemError is not looked at.
            return QString::fromUtf8(t.sourceFailed) +
                   QString::fromUtf8(language == 2 ? ": " : "：") +
                   QString::fromUtf8(t.notARecording);
        case ConvertResult::TargetFailed:
        case ConvertResult::TargetNotFile:
        case ConvertResult::TargetBusy:
            // No path is at hand here, so these share the general text; TargetRefusal is the one
            // that names the target.
            return withReason(t.targetFailed);
        case ConvertResult::WriteFailed:
            return withReason(t.writeFailed);
        case ConvertResult::ReadFailed:
            // With no frame of either kind the read failed outright. Otherwise the AVI holds a
            // usable start: 65000 ms and 1625 pictures read "0:01:05 (1625 frames)".
            if (reach.videoFrames == 0 && reach.audioFrames == 0) return withReason(t.readFailed);
            return QString::fromUtf8(t.readShort)
                .arg(Clock(reach.elapsedMs))
                .arg(reach.videoFrames);
        case ConvertResult::Stopped:
            // A stop was the user's own wish; the dialog opens no message box for an empty text.
            break;
    }
    return QString();
}

QString TargetRefusal(int language, ConvertResult result, int systemError, const QString& target) {
    const VelmaroTexts& t = TextsOf(language);
    // The path goes in with a single arg call, so a "%1" inside a file name stays as it is.
    if (result == ConvertResult::TargetBusy) return QString::fromUtf8(t.targetBusy).arg(target);
    if (result == ConvertResult::TargetNotFile)
        return QString::fromUtf8(systemError == EISDIR ? t.targetFolder : t.targetNotFile)
            .arg(target);
    // Time and frame counts are zero because nothing was converted yet; only the error number
    // matters to the message.
    return ResultMessage(language, result, ConvertReach{0, 0, 0, systemError});
}

QString ReplaceQuestion(int language, const QString& target) {
    return QString::fromUtf8(TextsOf(language).replaceTarget).arg(target);
}

QString VelmaroQtLocale(int language) {
    switch (language) {
        case 1:
            return QStringLiteral("zh_TW");
        case 2:
            return QStringLiteral("en");
        // Index 0 and any index out of range land here, matching the row TextsOf falls back to.
        default:
            return QStringLiteral("zh_CN");
    }
}
