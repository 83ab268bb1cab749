/*
 * Turns profile bytes into a list of classified lines, answers lookups from that list and writes
 * it back. Bytes are decoded to text, split at line feeds and passed through ParseLine, which
 * records each line's kind and name beside its untouched text. Lookups and edits work on the kinds
 * and names, and ToBytes writes only the texts, which is how comments and unrecognised lines
 * survive a rewrite. The free functions at the end load the file anew on every call, while
 * ProfileLookup copies the reachable values into hashes once.
 */
#include "platform/profile_ini.h"

#include <iconv.h>

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstdint>

namespace platform {

namespace {

constexpr int kIntReaderChars = 29;  // the integer reader's 30-character buffer

// Blanks as the profile functions see them: every character up to the space.
bool IsBlank(QChar c) {
    return c.unicode() <= u' ';
}

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// Surrogate pairs need no handling because code units are copied one by one. An odd last byte is
// dropped.
QString DecodeUtf16Le(const QByteArray& bytes, qsizetype offset) {
    QString text;
    text.reserve((bytes.size() - offset) / 2);
    for (qsizetype i = offset; i + 1 < bytes.size(); i += 2) {
        // Without the unsigned cast a byte of 0x80 or more could sign-extend and spoil the
        // combined unit: 0x2D 0x4E must give 0x4E2D.
        auto low = static_cast<std::uint8_t>(bytes[i]);
        auto high = static_cast<std::uint8_t>(bytes[i + 1]);
        text.append(QChar(static_cast<char16_t>(low | (high << 8))));
    }
    return text;
}

// Text that is not UTF-8 is in the system code page, 936 here.
QString DecodeCp936(const QByteArray& bytes) {
    // Without a converter each byte becomes one Latin-1 character, so ASCII names and values can
    // still be found.
    iconv_t cd = iconv_open("UTF-8", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(bytes);
    // One byte can become three (0x80 is the euro sign); the buffer still grows when needed.
    QByteArray out;
    out.resize(bytes.size() * 3 + 16);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    qsizetype used = 0;
    // iconv advances in and inLeft past what it converted, so after an error the loop resumes at
    // the byte that stopped it. Each round either finishes, enlarges the output or skips one byte,
    // so it ends.
    while (inLeft > 0) {
        char* dst = out.data() + used;
        size_t outLeft = static_cast<size_t>(out.size() - used);
        size_t result = iconv(cd, &in, &inLeft, &dst, &outLeft);
        // errno is copied at once, before a later call can change it.
        int error = errno;
        // The offset is kept instead of dst because a resize may move the buffer.
        used = dst - out.data();
        if (result != static_cast<size_t>(-1)) break;
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (out.size() - used < 1) out.resize(out.size() * 2);
        out[used++] = '?';  // a byte that is not part of a valid character
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.resize(used);
    return QString::fromUtf8(out);
}

// Byte-order marks are tested first. Unmarked bytes count as UTF-8 only if they decode without
// error, and plain ASCII passes that test too.
QString DecodeProfileBytes(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE")) return DecodeUtf16Le(bytes, 2);
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    // Stateless makes a sequence cut off at the end of the bytes an error; otherwise the decoder
    // would hold it back for a next call and the fallback would not be chosen.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    return DecodeCp936(bytes);
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

ProfileFile ProfileFile::Load(const QString& path, bool* unreadable) {
    if (unreadable) *unreadable = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that is merely missing is not reported, so WriteProfileString can go on to create
        // it.
        if (unreadable) *unreadable = file.exists();
        return ProfileFile();
    }
    QByteArray bytes = file.readAll();
    if (unreadable && file.error() != QFileDevice::NoError) *unreadable = true;
    return FromBytes(bytes);
}

ProfileFile ProfileFile::FromBytes(const QByteArray& bytes) {
    ProfileFile profile;
    QString text = DecodeProfileBytes(bytes);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype newline = text.indexOf(u'\n', start);
        qsizetype end = newline < 0 ? text.size() : newline;
        // Only one carriage return directly before the line end is dropped. For "a\r\nb" the line
        // feed is at 2, lineEnd is 1 and the next line starts at 3. A final line feed adds no
        // empty line.
        qsizetype lineEnd = (end > start && text[end - 1] == u'\r') ? end - 1 : end;
        profile.lines_.push_back(ParseLine(text.mid(start, lineEnd - start)));
        if (newline < 0) break;
        start = newline + 1;
    }
    return profile;
}

// Classifies by the trimmed text but stores the original. A line that opens with '[' is never a
// key, even if it holds '=' and no ']'.
ProfileFile::Line ProfileFile::ParseLine(const QString& text) {
    Line line;
    line.text = text;
    QString trimmed = TrimBlanks(text);
    if (trimmed.startsWith(u'[')) {
        // The last ']' closes the name, so "[a]b]" names the section "a]b".
        qsizetype close = trimmed.lastIndexOf(u']');
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = TrimBlanks(trimmed.mid(1, close - 1));
        }
        return line;
    }
    if (trimmed.startsWith(u';')) return line;
    qsizetype equals = trimmed.indexOf(u'=');
    if (equals < 0) return line;
    line.kind = Kind::Key;
    line.name = TrimBlanks(trimmed.left(equals));
    return line;
}

QString ProfileFile::ValueOf(const Line& line) {
    // The first '=' is the one ParseLine split at, since trimming removes no '='. Later ones
    // belong to the value: "k=a=b" gives "a=b".
    QString value = TrimBlanks(line.text.mid(line.text.indexOf(u'=') + 1));
    // The size test keeps a lone quote character from counting as both ends of a pair.
    if (value.size() > 1 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    // The caller of the profile functions gets a zero-terminated text: a NUL ends it.
    qsizetype nul = value.indexOf(QChar(u'\0'));
    if (nul >= 0) value.truncate(nul);
    return value;
}

int ProfileFile::FindSection(const QString& section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section && SameName(lines_[i].name, section)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Returns the line count for the last section, so the result also serves as an insert position.
int ProfileFile::SectionEnd(int header) const {
    int i = header + 1;
    while (i < static_cast<int>(lines_.size()) && lines_[i].kind != Kind::Section) ++i;
    return i;
}

std::optional<QString> ProfileFile::Value(const QString& section, const QString& key) const {
    int header = FindSection(section);
    if (header < 0) return std::nullopt;
    int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (lines_[i].kind == Kind::Key && SameName(lines_[i].name, key)) {
            return ValueOf(lines_[i]);
        }
    }
    return std::nullopt;
}

bool ProfileFile::SetValue(const QString& section, const QString& key, const QString& value) {
    // A line feed would end the line early and make the rest a line of its own (another key).
    if (value.contains(u'\n')) return false;
    int header = FindSection(section);
    if (header < 0) {
        lines_.push_back(ParseLine(u'[' + section + u']'));
        lines_.push_back(ParseLine(key + u'=' + value));
        return true;
    }
    int end = SectionEnd(header);
    int insertAt = header + 1;
    for (int i = header + 1; i < end; ++i) {
        if (lines_[i].kind != Kind::Key) continue;
        if (SameName(lines_[i].name, key)) {
            // Keeps the key's spelling from the file, not the caller's; blanks around the old name
            // and '=' are not kept. Going through ParseLine keeps kind and name in step with the
            // text.
            lines_[i] = ParseLine(lines_[i].name + u'=' + value);
            return true;
        }
        // Tracks the place after the last key, so blank lines and comments that close the section
        // stay below the new key. With the header at 4, keys at 5 and 6 and a blank at 7, the new
        // line goes in at 7.
        insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + insertAt, ParseLine(key + u'=' + value));
    return true;
}

std::vector<ProfileFile::Section> ProfileFile::VisibleSections() const {
    std::vector<Section> sections;
    QHash<QString, bool> seen;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Section) continue;
        QString folded = lines_[i].name.toCaseFolded();
        if (seen.contains(folded)) continue;  // a later section of the same name is never searched
        seen.insert(folded, true);
        // Repeated keys stay in the list in file order; ProfileLookup keeps the first of them.
        Section section{lines_[i].name, {}};
        int end = SectionEnd(static_cast<int>(i));
        for (int k = static_cast<int>(i) + 1; k < end; ++k) {
            if (lines_[k].kind == Kind::Key)
                section.keys.push_back({lines_[k].name, ValueOf(lines_[k])});
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

// The last line gets a line end as well, whether or not the loaded file had one.
QByteArray ProfileFile::ToBytes() const {
    QByteArray bytes("\xFF\xFE");
    auto put = [&bytes](char16_t c) {
        bytes.append(static_cast<char>(c & 0xFF));
        bytes.append(static_cast<char>(c >> 8));
    };
    for (const Line& line : lines_) {
        for (QChar c : line.text) put(c.unicode());
        put(u'\r');
        put(u'\n');
    }
    return bytes;
}

bool ProfileFile::Save(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray bytes = ToBytes();
    if (file.write(bytes) != bytes.size()) {
        // Marks the save as failed so that the target file keeps its old content.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

ProfileLookup::ProfileLookup(const ProfileFile& file) {
    for (const ProfileFile::Section& section : file.VisibleSections()) {
        // Sections are recorded apart from values so that HasSection also finds one without keys.
        sections_.insert(section.name.toCaseFolded(), true);
        for (const ProfileFile::KeyValue& entry : section.keys) {
            QString folded = FoldedKey(section.name, entry.key);
            if (!values_.contains(folded)) values_.insert(folded, entry.value);
        }
    }
}

// Lines are split at line feeds, so parsed names hold none and the separator keeps pairs distinct:
// "ab" with "c" differs from "a" with "bc".
QString ProfileLookup::FoldedKey(const QString& section, const QString& key) {
    return section.toCaseFolded() + u'\n' + key.toCaseFolded();
}

std::optional<QString> ProfileLookup::Value(const QString& section, const QString& key) const {
    auto it = values_.constFind(FoldedKey(section, key));
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

bool ProfileLookup::HasSection(const QString& section) const {
    return sections_.contains(section.toCaseFolded());
}

// Text made only of blanks is not empty and gives 0, not the default. "0x1F" gives 31, "-5" gives
// -5, and "12ab" stops at 'a' and gives 12.
int ProfileTextToInt(const QString& text, int defaultValue) {
    if (text.isEmpty()) return defaultValue;
    // Leading blanks, sign and prefix count towards the limit too.
    QString digits = text.left(kIntReaderChars);
    qsizetype i = 0;
    while (i < digits.size() && IsBlank(digits[i])) ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == u'+' || digits[i] == u'-')) {
        negative = digits[i] == u'-';
        ++i;
    }
    std::uint32_t base = 10;
    if (i + 1 < digits.size() && digits[i] == u'0') {
        char16_t prefix = digits[i + 1].toLower().unicode();
        base = prefix == u'x' ? 16 : prefix == u'o' ? 8 : prefix == u'b' ? 2 : 10;
        if (base != 10) i += 2;
    }
    // Unsigned arithmetic makes overflow wrap in a defined way: "4294967295" ends as -1.
    std::uint32_t value = 0;
    for (; i < digits.size(); ++i) {
        char16_t c = digits[i].toLower().unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        if (c >= u'a' && c <= u'f') digit = 10 + (c - u'a');
        // One test ends the number for non-digits and for digits too large for the base, such as
        // '8' after "0o".
        if (digit < 0 || static_cast<std::uint32_t>(digit) >= base) break;
        value = value * base + static_cast<std::uint32_t>(digit);
    }
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

// One of the bufferChars is set aside for a terminator, so 1 gives an empty text and 5 gives at
// most four characters.
QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue, int bufferChars) {
    if (bufferChars <= 0) return QString();
    std::optional<QString> value = ProfileFile::Load(path).Value(section, key);
    QString text = value ? *value : defaultValue;
    if (!value) {  // the default loses its trailing blanks, as the reader does
        while (!text.isEmpty() && text.back() == u' ') text.chop(1);
    }
    return text.left(bufferChars - 1);
}

int ReadProfileInt(const QString& path, const QString& section, const QString& key,
                   int defaultValue) {
    std::optional<QString> value = ProfileFile::Load(path).Value(section, key);
    // A key that is present but has an empty value also yields the default, through
    // ProfileTextToInt.
    return value ? ProfileTextToInt(*value, defaultValue) : defaultValue;
}

bool WriteProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value) {
    bool unreadable = false;
    ProfileFile profile = ProfileFile::Load(path, &unreadable);
    if (unreadable) return false;  // saving would drop the lines that could not be read
    return profile.SetValue(section, key, value) && profile.Save(path);
}

}  // namespace platform
