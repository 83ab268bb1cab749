// Display texts of the recorder log: type texts by log code and translated channel and item
// names, in Simplified Chinese, English, Traditional Chinese and Russian. The Traditional
// table keeps the recorder software's few Simplified characters.
#include <cwchar>

#include "media/disk/recorder_log.h"

namespace {

// One log code with its wording in the four log languages. The column order has to match the
// values log_language_of returns, since TextOf uses that value directly as the index.
struct CodeText {
    int code;
    const wchar_t* text[4];  // by log language
};

// TextOf scans these rows by code, so their order is free and gaps such as 7, 28 and 30 yield
// null. Code 31 has to stay, with all four texts, because get_log_type_texts falls back to it
// without a further null test.
const CodeText kCodeTexts[] = {
    {3, {L"报警输入开始", L"Input Begin", L"警報輸入開始", L"Начало тревожного входа"}},
    {4, {L"报警输入结束", L"Input End", L"警報輸入結束", L"Конец тревожного входа"}},
    {5, {L"移动侦测开始", L"MTD. Begin", L"位移偵測開始", L"Начало детекции движения"}},
    {6, {L"移动侦测结束", L"MTD. End", L"位移偵測結束", L"Конец детекции движения"}},
    {8, {L"开机", L"Startup", L"開機", L"Включение"}},
    {9, {L"关机", L"Shutdown", L"關機", L"Выключение"}},
    {10, {L"本地登录", L"Login", L"使用者登錄", L"Локальный вход"}},
    {11, {L"本地注销", L"Logout", L"登出", L"Локальный выход"}},
    {12, {L"本地配置", L"Configure", L"本機配置", L"Локальная настройка"}},
    {13, {L"启动录像", L"Start Video", L"啟動錄影", L"Начало записи"}},
    {14, {L"停止录像", L"Stop Video", L"停止錄影", L"Остановка записи"}},
    {15, {L"本地升级", L"Local Update", L"本機升級", L"Локальное обновление"}},
    {16, {L"格式化", L"Format", L"格式化", L"Форматирование"}},
    {17, {L"远程登录", L"Rlogin", L"遠程登錄", L"Удалённый вход"}},
    {18, {L"远程注销", L"Rlogout", L"遠程登出", L"Удалённый выход"}},
    {19, {L"远程配置", L"Remote Conf", L"遠程配置", L"Удалённая настройка"}},
    {20, {L"远程重启", L"Remote Restart", L"遠程重新啟動", L"Удалённый перезапуск"}},
    {21, {L"语音对讲开始", L"Voip Start", L"語音對講開始", L"Начало голосовой связи"}},
    {22, {L"语音对讲结束", L"Voip End", L"語音對講結束", L"Конец голосовой связи"}},
    {23, {L"远程升级", L"Remote Upgrade", L"遠程更新", L"Удалённое обновление"}},
    {24, {L"输入信号丢失", L"Video Loss", L"影像遺失", L"Потеря видео"}},
    {25, {L"遮挡报警", L"Blind", L"遮蔽警報", L"Закрытие камеры"}},
    {26, {L"硬盘错误", L"HDD Error", L"硬碟錯誤", L"Ошибка диска"}},
    {27, {L"硬盘满", L"HDD Full", L"硬碟已滿", L"Диск заполнен"}},
    {29, {L"非法操作", L"Illegal Op", L"非法操作", L"Недопустимая операция"}},
    {31, {L"未知次类型", L"Unknown second", L"不明的次類型", L"Неизвестный подтип"}},
    {32, {L"重启", L"Reboot", L"重启", L"Перезагрузка"}},
    {33, {L"远程关机", L"Remote Shutdown", L"远程关机", L"Удалённое выключение"}},
    {34, {L"SD卡满", L"SD card full", L"SD card已滿", L"SD-карта заполнена"}},
    {35, {L"SD卡错", L"SD card error", L"SD card錯誤", L"Ошибка SD-карты"}},
    {36, {L"登录失败", L"Login failed", L"登录失败", L"Ошибка входа"}},
    {37, {L"无硬盘", L"No Harddisk", L"无硬碟", L"Нет диска"}},
    {38, {L"无模块", L"NOMODULE", L"無模塊", L"Нет модуля"}},
    {39, {L"没有SIM卡", L"NO SIM CARD", L"無SIM卡", L"Нет SIM-карты"}},
    {40, {L"拨号成功", L"Dial-up success", L"撥號成功", L"Дозвон успешен"}},
    {41, {L"拨号失败", L"Dial-up failure", L"撥號失敗", L"Ошибка дозвона"}},
    {42, {L"上线", L"on line", L"上線", L"В сети"}},
    {43, {L"下线", L"off line", L"下線", L"Не в сети"}},
};

// A log code, not a sub kind: the row of kCodeTexts shown when a pair of main type and sub kind
// has no text of its own.
constexpr int kUnknownSubKind = 31;

// Log code of each sub kind, by main type (-1: no text of its own).
int CodeOf(int mainType, int subKind) {
    // In these tables the position is the sub kind and the value is the log code: alarm sub kind 2
    // gives 5, the start of motion detection.
    static const int kAlarm[] = {3, 4, 5, 6};
    // Sub kind 10 has no code, and its -1 keeps 11 to 13 in their places. Sub kinds 12 and 13
    // share code 37.
    static const int kLocal[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 32, -1, 36, 37, 37};
    // Sub kinds 2 and 3 reuse the local codes 13 and 14, so a recording started or stopped
    // remotely reads the same as one handled locally.
    static const int kRemote[] = {17, 18, 13, 14, 19, 20, 21, 22, 23, 33};
    static const int kException[] = {24, 25, 26, 27, 29, 34, 35};
    static const int k3G[] = {38, 39, 40, 41, 42, 43};
    // Each case sets table and size together. The sizes are written by hand, so a table that gains
    // an entry needs its size raised too, or the range test below treats the new sub kind as
    // unknown.
    const int* table = nullptr;
    int size = 0;
    switch (mainType) {
        case 0:
            table = kAlarm, size = 4;
            break;
        case 1:
            table = kLocal, size = 14;
            break;
        case 2:
            table = kRemote, size = 10;
            break;
        case 3:
            table = kException, size = 7;
            break;
        case 5:
            table = k3G, size = 6;
            break;
        // Main type 4 has no table, so it ends here with the numbers outside 0 to 5.
        default:
            return -1;
    }
    // Both bounds are needed because subKind is signed. Main type 3 with sub kind 7 is one past
    // its 7 entries and gives -1, the same answer as the hole in kLocal.
    return subKind >= 0 && subKind < size ? table[subKind] : -1;
}

// A stored name and its display text. Lookup compares keys whole and with case, so "login" does
// not find "Login".
struct NameText {
    const wchar_t* key;
    const wchar_t* text;
};

// Keys as the recorder software stores them: the Simplified Chinese numbered keys end in 0,
// the Traditional Chinese alarms run 0..8 without 4.
const NameText kNamesSimplified[] = {
    {L"Channel10", L"通道1"},   {L"Channel20", L"通道2"},  {L"Channel30", L"通道3"},
    {L"Channel40", L"通道4"},   {L"Channel50", L"通道5"},  {L"Channel60", L"通道6"},
    {L"Channel70", L"通道7"},   {L"Channel80", L"通道8"},  {L"ChannelAll", L"全部通道"},
    {L"Alarm10", L"报警1"},     {L"Alarm20", L"报警2"},    {L"Alarm30", L"报警3"},
    {L"Alarm40", L"报警4"},     {L"Alarm50", L"报警5"},    {L"Alarm60", L"报警6"},
    {L"Alarm70", L"报警7"},     {L"Alarm80", L"报警8"},    {L"Exception", L"异常处理"},
    {L"NetSet", L"网络设置"},   {L"PTZSet", L"云台设置"},  {L"Format", L"格式化"},
    {L"IdeMast", L"IDE主"},     {L"IdeSlav", L"IDE从"},    {L"RecSet", L"录像设置"},
    {L"Login", L"登录"},        {L"Update", L"升级"},      {L"ImageSet", L"图像设置"},
    {L"AlarmSet", L"报警设置"}, {L"SysPara", L"系统参数"}, {L"formatyes", L"是"},
    {L"formatno", L"否"},       {L"Abnormal", L"异常"},    {L"NOHDD", L"无硬盘"},
    {L"HDDERR", L"硬盘故障"},   {L"LockDisk", L"硬盘锁"},  {L"Hand", L"手动"},
    {L"Timing", L"定时"},       {L"RemoteCtrl", L"遥控"},  {L"Illegal", L"非法"},
};

// Many rows map a key to itself, which gives the same result as a miss in translate_channel_name;
// rows such as NetSet to Network or ImageSet to Video are the ones that change the text.
const NameText kNamesEnglish[] = {
    {L"Channel1", L"Channel1"},    {L"Channel2", L"Channel2"},
    {L"Channel3", L"Channel3"},    {L"Channel4", L"Channel4"},
    {L"Channel5", L"Channel5"},    {L"Channel6", L"Channel6"},
    {L"Channel7", L"Channel7"},    {L"Channel8", L"Channel8"},
    {L"ChannelAll", L"All"},       {L"Alarm1", L"Alarm1"},
    {L"Alarm2", L"Alarm2"},        {L"Alarm3", L"Alarm3"},
    {L"Alarm4", L"Alarm4"},        {L"Alarm5", L"Alarm5"},
    {L"Alarm6", L"Alarm6"},        {L"Alarm7", L"Alarm7"},
    {L"Alarm8", L"Alarm8"},        {L"Exception", L"Exception"},
    {L"NetSet", L"Network"},       {L"PTZSet", L"PTZ"},
    {L"Format", L"Format"},        {L"IdeMast", L"IdeMast"},
    {L"IdeSlav", L"IdeSlav"},      {L"RecSet", L"Record"},
    {L"Login", L"Login"},          {L"Update", L"Update"},
    {L"ImageSet", L"Video"},       {L"AlarmSet", L"AlarmSet"},
    {L"SysPara", L"SysPara"},      {L"formatyes", L"Formatted"},
    {L"formatno", L"Unformatted"}, {L"Abnormal", L"Abnormal"},
    {L"NOHDD", L"NOHDD"},          {L"HDDERR", L"HDDERR"},
    {L"LockDisk", L"LockDisk"},    {L"Hand", L"Hand"},
    {L"Timing", L"Timing"},        {L"RemoteCtrl", L"RemoteCtrl"},
    {L"Illegal", L"Illegal"},
};

// IdeMast and IdeSlav read as hard disks 0 and 1 here, while the other tables keep an IDE wording
// for them.
const NameText kNamesTraditional[] = {
    {L"Channel1", L"頻道1"},    {L"Channel2", L"頻道2"},   {L"Channel3", L"頻道3"},
    {L"Channel4", L"頻道4"},    {L"Channel5", L"頻道5"},   {L"Channel6", L"頻道6"},
    {L"Channel7", L"頻道7"},    {L"Channel8", L"頻道8"},   {L"ChannelAll", L"全部頻道"},
    {L"Alarm0", L"警報0"},      {L"Alarm1", L"警報1"},     {L"Alarm2", L"警報2"},
    {L"Alarm3", L"警報3"},      {L"Alarm5", L"警報5"},     {L"Alarm6", L"警報6"},
    {L"Alarm7", L"警報7"},      {L"Alarm8", L"警報8"},     {L"Exception", L"異常處理"},
    {L"NetSet", L"網路設定"},   {L"PTZSet", L"PTZ設定"},   {L"Format", L"格式化"},
    {L"IdeMast", L"硬碟0"},     {L"IdeSlav", L"硬碟1"},    {L"RecSet", L"錄影設定"},
    {L"Login", L"使用者登錄"},  {L"Update", L"軟體更新"},  {L"ImageSet", L"影像設定"},
    {L"AlarmSet", L"警報設定"}, {L"SysPara", L"系統參數"}, {L"formatyes", L"是"},
    {L"formatno", L"否"},       {L"Abnormal", L"異常"},    {L"NOHDD", L"无硬盘"},
    {L"HDDERR", L"硬盘故障"},   {L"LockDisk", L"硬盤鎖"},  {L"Hand", L"手動"},
    {L"Timing", L"定時"},       {L"RemoteCtrl", L"遙控"},  {L"Illegal", L"非法"},
};

// Holds the same 39 keys as the English table; a key added to one needs adding to the other to be
// translated in both languages.
const NameText kNamesRussian[] = {
    {L"Channel1", L"Канал1"},
    {L"Channel2", L"Канал2"},
    {L"Channel3", L"Канал3"},
    {L"Channel4", L"Канал4"},
    {L"Channel5", L"Канал5"},
    {L"Channel6", L"Канал6"},
    {L"Channel7", L"Канал7"},
    {L"Channel8", L"Канал8"},
    {L"ChannelAll", L"Все каналы"},
    {L"Alarm1", L"Тревога1"},
    {L"Alarm2", L"Тревога2"},
    {L"Alarm3", L"Тревога3"},
    {L"Alarm4", L"Тревога4"},
    {L"Alarm5", L"Тревога5"},
    {L"Alarm6", L"Тревога6"},
    {L"Alarm7", L"Тревога7"},
    {L"Alarm8", L"Тревога8"},
    {L"Exception", L"Исключения"},
    {L"NetSet", L"Сеть"},
    {L"PTZSet", L"PTZ"},
    {L"Format", L"Форматирование"},
    {L"IdeMast", L"IDE ведущий"},
    {L"IdeSlav", L"IDE ведомый"},
    {L"RecSet", L"Запись"},
    {L"Login", L"Вход"},
    {L"Update", L"Обновление"},
    {L"ImageSet", L"Видео"},
    {L"AlarmSet", L"Тревоги"},
    {L"SysPara", L"Параметры системы"},
    {L"formatyes", L"Отформатирован"},
    {L"formatno", L"Не отформатирован"},
    {L"Abnormal", L"Сбой"},
    {L"NOHDD", L"Нет диска"},
    {L"HDDERR", L"Ошибка диска"},
    {L"LockDisk", L"Блокировка диска"},
    {L"Hand", L"Вручную"},
    {L"Timing", L"По расписанию"},
    {L"RemoteCtrl", L"Пульт"},
    {L"Illegal", L"Недопустимо"},
};

// N is deduced from the array, so tables of different lengths share one scan and a new row needs
// no count changed. The first equal key wins, and the pointer returned is to a string literal,
// which outlives every caller.
template <size_t N>
const wchar_t* Lookup(const NameText (&table)[N], const std::wstring& key) {
    for (const auto& entry : table)
        if (key == entry.key) return entry.text;
    return nullptr;
}

// The text of a log code in one log language; null when the code has none.
const wchar_t* TextOf(int code, BYTE logLanguage) {
    // A language above 3 reads column 1, English, which keeps the index inside the four texts of a
    // row.
    for (const auto& entry : kCodeTexts)
        if (entry.code == code) return entry.text[logLanguage < 4 ? logLanguage : 1];
    return nullptr;
}

}  // namespace

// Program and log languages are numbered differently: 3 becomes 2 (Traditional Chinese), and both
// 1 and 4 become 1 (English). Passing a program language where a log language is expected would
// pick the wrong column.
BYTE log_language_of(int programLanguage) {
    switch (programLanguage) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 3:
            return 2;
        case 4:
            return 1;
        // Program language 2 lands here, and so does a value outside 0 to 4, so the result is a
        // valid column whatever comes in.
        default:
            return 3;
    }
}

// Converts before storing, so g_logLanguage holds a log language: program language 3 is stored as
// 2. The variable is atomic, so a get_log_text running on another thread reads either the old or
// the new value.
void set_log_language(int programLanguage) {
    g_logLanguage = log_language_of(programLanguage);
}

// The text is a literal, so the caller must not free it, and it stays valid after a language
// change. A code without a row, such as 7, gives null here, unlike in get_log_type_texts.
const wchar_t* get_log_text(int code) {
    return TextOf(code, g_logLanguage);
}

// Goes from the type pair to a log code by CodeOf, then to a text by TextOf. Main type 1, sub kind
// 9 in program language 4 gives code 32 in log language 1, "Reboot".
void get_log_type_texts(int mainType, int subKind, wchar_t* buffer, std::size_t bufferChars,
                        int programLanguage) {
    // With zero characters, bufferChars - 1 below would wrap round to a huge count.
    if (!buffer || bufferChars == 0) return;
    const BYTE language = log_language_of(programLanguage);
    int code = CodeOf(mainType, subKind);
    const wchar_t* text = code >= 0 ? TextOf(code, language) : nullptr;
    // Catches both a pair without a code and a code without a row. wcsncpy needs a source that is
    // not null, and the row for code 31 provides it.
    if (!text) text = TextOf(kUnknownSubKind, language);
    // wcsncpy leaves no terminator when the text fills the count, hence the store after it: with 5
    // characters "Reboot" becomes "Rebo" and a NUL.
    std::wcsncpy(buffer, text, bufferChars - 1);
    buffer[bufferChars - 1] = L'\0';
}

std::wstring translate_channel_name(const std::wstring& text, int programLanguage) {
    const wchar_t* found = nullptr;
    // The language decides which keys are known as well as the wording: "Channel10" becomes "通道1"
    // in Simplified Chinese but is returned unchanged in English, whose key is "Channel1".
    switch (log_language_of(programLanguage)) {
        case 0:
            found = Lookup(kNamesSimplified, text);
            break;
        case 1:
            found = Lookup(kNamesEnglish, text);
            break;
        case 2:
            found = Lookup(kNamesTraditional, text);
            break;
        default:
            found = Lookup(kNamesRussian, text);
            break;
    }
    return found ? std::wstring(found) : text;
}
