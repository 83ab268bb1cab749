// The converter's texts in its three languages: 0 Simplified Chinese, 1 Traditional Chinese,
// 2 English.
#pragma once

#include <QString>

#include "converter/convert_worker.h"

struct VelmaroTexts {
    const char* sourceLabel;    // control 1008
    const char* targetLabel;    // control 1009
    const char* languageLabel;  // control 1010
    const char* browse;         // controls 1001 and 1003
    const char* convert;        // control 1007
    const char* finished;       // the end message
    const char* sameFile;
    const char* sourceFailed;
    const char* targetFailed;
    const char* writeFailed;
    const char* readFailed;
    // The recording could not be read whole: %1 the time the AVI reaches (h:mm:ss), %2 its
    // pictures.
    const char* readShort;
    const char* replaceTarget;  // %1 the target that exists
    const char* stopOnClose;    // the close box during a conversion
    const char* notARecording;
    const char* targetFolder;   // %1 the target, a folder
    const char* targetNotFile;  // %1 the target, a device or the like
    const char* targetBusy;     // %1 the target another conversion writes
    // The reasons the system gives, after a message and a colon.
    const char* noSpace;
    const char* readOnly;
    const char* denied;
    const char* notFound;
    const char* notFolder;
    const char* isFolder;
    const char* tooLarge;
    const char* ioError;
};

constexpr int kVelmaroLanguages = 3;

// The texts of a language index; an index out of range gives Simplified Chinese.
const VelmaroTexts& TextsOf(int language);

// The message that ends a conversion with `result` after it came as far as `reach`, with the
// system's reason of a failure; empty for a stopped one.
QString ResultMessage(int language, ConvertResult result, const ConvertReach& reach = {});

// The system's reason for `systemError` in the language; the system's own text for one the
// converter has no words of its own for.
QString SystemReason(int language, int systemError);

// The message that refuses a target before a conversion starts (CheckConvertTarget).
QString TargetRefusal(int language, ConvertResult result, int systemError, const QString& target);

// The question before the existing `target` is replaced.
QString ReplaceQuestion(int language, const QString& target);

// The locale of Qt's translation files for a language index: zh_CN, zh_TW, en.
QString VelmaroQtLocale(int language);
