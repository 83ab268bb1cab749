#include "converter/velmaro_texts.h"

namespace {

const VelmaroTexts kTexts[kVelmaroLanguages] = {
    {"原始QBV文件", "转换后AVI文件", "语言", "浏览", "转换", "转换成功", "目标文件不能是原始文件",
     "无法打开原始QBV文件", "无法创建AVI文件", "写入AVI文件失败", "读取QBV文件失败"},
    {"原始QBV檔", "轉換後AVI檔", "語言", "流覽", "轉換", "轉換成功", "目標檔不能是原始檔",
     "無法開啟原始QBV檔", "無法建立AVI檔", "寫入AVI檔失敗", "讀取QBV檔失敗"},
    {"QBV FILE", "AVI FILE", "Language", "Browser", "Convert", "Convert Finish",
     "The AVI file cannot be the QBV file itself", "Cannot open the QBV file",
     "Cannot create the AVI file", "Writing the AVI file failed", "Reading the QBV file failed"},
};

}  // namespace

const VelmaroTexts& TextsOf(int language) {
    return kTexts[language >= 0 && language < kVelmaroLanguages ? language : 0];
}

QString ResultMessage(int language, ConvertResult result) {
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
            return QString::fromUtf8(t.readFailed);
        case ConvertResult::Stopped:
            break;
    }
    return QString();
}
