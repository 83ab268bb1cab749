// One text held at the same time as a wide copy and as a multibyte copy in a code page,
// for the places where a wide path or text meets a multibyte interface and back.
// Multibyte texts of recordings and recorder files are code page 936 (GBK); code page 0
// (the system's ANSI code page) means 936 here too. Conversion runs through iconv.
#pragma once

#include <cstddef>
#include <string>

class CStrConvert {
  public:
    static constexpr int kDefaultCodePage = 936;

    CStrConvert() = default;
    ~CStrConvert();
    CStrConvert(const CStrConvert&) = delete;
    CStrConvert& operator=(const CStrConvert&) = delete;

    // Both replace the two copies; null leaves both empty (null).
    void SetWide(const wchar_t* text);
    void SetNarrow(const char* text);
    CStrConvert& AssignWide(const wchar_t* text) {
        SetWide(text);
        return *this;
    }
    CStrConvert& AssignNarrow(const char* text) {
        SetNarrow(text);
        return *this;
    }

    // The owned copies (null until set), valid until the next set.
    const wchar_t* GetWide() const { return wide_; }
    const char* GetNarrow() const { return narrow_; }

    // Copy into a caller's buffer of `size` elements, cut to fit and always terminated.
    // A null or empty buffer is left alone; an unset text copies as an empty one.
    void CopyWide(wchar_t* dest, std::size_t size) const;
    void CopyNarrow(char* dest, std::size_t size) const;

    void SetCodePage(int codePage) { codePage_ = codePage; }
    int GetCodePage() const { return codePage_; }

    // Turns simplified Chinese into traditional only where the system code page is 950;
    // the system code page here is 936, so the text is left as it is.
    static void ToTraditionalChinese(char* text, std::size_t size);

  private:
    void Clear();

    wchar_t* wide_ = nullptr;
    char* narrow_ = nullptr;
    int codePage_ = kDefaultCodePage;
};

// Wide text and the platform's own file name bytes (UTF-8); file paths never go through 936.
std::string WideToUtf8(const wchar_t* text);
std::wstring Utf8ToWide(const char* text);
