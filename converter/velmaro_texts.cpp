#include "converter/velmaro_texts.h"

#include <cstdint>

namespace {

const VelmaroTexts kTexts[kVelmaroLanguages] = {
    {"原始QBV文件", "转换后AVI文件", "语言", "浏览", "转换", "转换成功", "目标文件不能是原始文件",
     "无法打开原始QBV文件", "无法创建AVI文件", "写入AVI文件失败", "读取QBV文件失败",
     "QBV文件无法完整读取：AVI文件只含前 %1（%2 帧）", "%1 已存在。\n要替换它吗？",
     "正在转换。要停止转换并删除未完成的AVI文件吗？"},
    {"原始QBV檔", "轉換後AVI檔", "語言", "流覽", "轉換", "轉換成功", "目標檔不能是原始檔",
     "無法開啟原始QBV檔", "無法建立AVI檔", "寫入AVI檔失敗", "讀取QBV檔失敗",
     "QBV檔無法完整讀取：AVI檔只含前 %1（%2 幀）", "%1 已存在。\n要取代它嗎？",
     "正在轉換。要停止轉換並刪除未完成的AVI檔嗎？"},
    {"QBV FILE", "AVI FILE", "Language", "Browser", "Convert", "Convert Finish",
     "The AVI file cannot be the QBV file itself", "Cannot open the QBV file",
     "Cannot create the AVI file", "Writing the AVI file failed", "Reading the QBV file failed",
     "The QBV file could not be read whole: the AVI file holds only its first %1 (%2 frames)",
     "%1 already exists.\nDo you want to replace it?",
     "A conversion is running. Stop it and delete the unfinished AVI file?"},
};

// h:mm:ss of a time in ms.
QString Clock(std::uint32_t ms) {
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

QString ResultMessage(int language, ConvertResult result, const ConvertReach& reach) {
    const VelmaroTexts& t = TextsOf(language);
    switch (result) {
        case ConvertResult::Finished:
            return QString::fromUtf8(t.finished);
        case ConvertResult::SameFile:
            return QString::fromUtf8(t.sameFile);
        case ConvertResult::SourceFailed:
            return QString::fromUtf8(t.sourceFailed);
        case ConvertResult::TargetFailed:
            return QString::fromUtf8(t.targetFailed);
        case ConvertResult::WriteFailed:
            return QString::fromUtf8(t.writeFailed);
        case ConvertResult::ReadFailed:
            if (reach.videoFrames == 0) return QString::fromUtf8(t.readFailed);
            return QString::fromUtf8(t.readShort)
                .arg(Clock(reach.elapsedMs))
                .arg(reach.videoFrames);
        case ConvertResult::Stopped:
            break;
    }
    return QString();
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
        default:
            return QStringLiteral("zh_CN");
    }
}
