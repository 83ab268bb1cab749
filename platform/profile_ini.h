// INI profile files read and written as the Windows profile functions do: sections and keys
// are found without regard to case, the first match wins, and a missing file, section or key
// gives the caller's default. Files are read as UTF-16LE with byte-order mark, UTF-8, or
// code page 936 text, and always written as UTF-16LE with byte-order mark. Lines the writer
// does not own (comments, foreign keys and sections) are kept.
#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace platform {

// One profile file in memory, line by line.
class ProfileFile {
  public:
    // A missing or unreadable file gives an empty profile; unreadable, when given, tells a
    // file that exists but could not be read (so that a save does not replace it).
    static ProfileFile Load(const QString& path, bool* unreadable = nullptr);
    static ProfileFile FromBytes(const QByteArray& bytes);

    // The value of the first matching key in the first matching section: blanks around it
    // removed, one pair of enclosing quotes (single or double) removed, and cut at a NUL.
    std::optional<QString> Value(const QString& section, const QString& key) const;

    // Replaces the first matching key's value, or adds the key at the end of the first
    // matching section, or adds the section at the end of the file. A value holding a line
    // feed is refused (false) and nothing changes.
    bool SetValue(const QString& section, const QString& key, const QString& value);

    // UTF-16LE with byte-order mark, CR LF line ends.
    QByteArray ToBytes() const;
    // Replaces the file in one step (a new file renamed over the old one); false on failure.
    bool Save(const QString& path) const;

    struct KeyValue {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<KeyValue> keys;  // in file order; a later duplicate key is never found
    };
    // The first section of each name with its keys: what Value() can reach.
    std::vector<Section> VisibleSections() const;

  private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QString text;  // the line as stored, without its line end
        Kind kind = Kind::Other;
        QString name;  // section name or key name, blanks removed
    };

    static Line ParseLine(const QString& text);
    static QString ValueOf(const Line& line);
    // Index of the first section header named so, or -1.
    int FindSection(const QString& section) const;
    // End (exclusive) of the section whose header is at index header.
    int SectionEnd(int header) const;

    std::vector<Line> lines_;
};

// A case-insensitive lookup over every reachable key of one profile, built once and then
// safe to read from any thread.
class ProfileLookup {
  public:
    ProfileLookup() = default;
    explicit ProfileLookup(const ProfileFile& file);

    std::optional<QString> Value(const QString& section, const QString& key) const;
    bool HasSection(const QString& section) const;

  private:
    static QString FoldedKey(const QString& section, const QString& key);
    QHash<QString, QString> values_;
    QHash<QString, bool> sections_;
};

// The profile integer reader: blanks, an optional sign, an optional 0x, 0o or 0b prefix and
// digits up to the first other character, wrapping at 32 bits; no digits give 0. An empty
// text gives the default. Only the first 29 characters are read.
int ProfileTextToInt(const QString& text, int defaultValue);

// Reads one key from the file at path; at most bufferChars - 1 characters are returned.
QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue, int bufferChars);
int ReadProfileInt(const QString& path, const QString& section, const QString& key,
                   int defaultValue);
// Writes one key into the file at path (created when missing); false when it could not be saved.
bool WriteProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value);

}  // namespace platform
