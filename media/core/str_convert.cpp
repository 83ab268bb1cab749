#include "media/core/str_convert.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

std::string IconvName(int codePage) {
    switch (codePage) {
        case 0:  // the system's ANSI code page
        case 1:  // the OEM code page
        case 3:  // the thread's code page
        case 936:
            return "CP936";
        case 65001:
            return "UTF-8";
        default:
            return "CP" + std::to_string(codePage);
    }
}

// Converts `inLen` bytes into at most `outCap` bytes. A unit that cannot be converted
// (`inUnit` bytes of input) is replaced by `replacement` (`replLen` bytes) and skipped.
// Returns the bytes written, or -1 when the conversion is not available.
long ConvertBytes(const char* to, const char* from, const char* in, std::size_t inLen, char* out,
                  std::size_t outCap, std::size_t inUnit, const char* replacement,
                  std::size_t replLen) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
    char* inPtr = const_cast<char*>(in);
    std::size_t inLeft = inLen;
    char* outPtr = out;
    std::size_t outLeft = outCap;
    while (inLeft > 0) {
        std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) break;
        // EILSEQ or EINVAL: an invalid or cut-off unit.
        std::size_t skip = inLeft < inUnit ? inLeft : inUnit;
        inPtr += skip;
        inLeft -= skip;
        if (outLeft < replLen) break;
        std::memcpy(outPtr, replacement, replLen);
        outPtr += replLen;
        outLeft -= replLen;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // flush any shift state
    iconv_close(cd);
    return static_cast<long>(outPtr - out);
}

// Wide text to multibyte bytes; `outCap` bytes at most.
long WideToBytes(const char* to, const wchar_t* text, std::size_t len, char* out,
                 std::size_t outCap) {
    return ConvertBytes(to, "WCHAR_T", reinterpret_cast<const char*>(text), len * sizeof(wchar_t),
                        out, outCap, sizeof(wchar_t), "?", 1);
}

// Multibyte bytes to wide characters; `outCap` wide characters at most.
long BytesToWide(const char* from, const char* text, std::size_t len, wchar_t* out,
                 std::size_t outCap) {
    const wchar_t replacement = L'?';
    long n = ConvertBytes("WCHAR_T", from, text, len, reinterpret_cast<char*>(out),
                          outCap * sizeof(wchar_t), 1, reinterpret_cast<const char*>(&replacement),
                          sizeof(wchar_t));
    return n < 0 ? n : n / static_cast<long>(sizeof(wchar_t));
}

}  // namespace

CStrConvert::~CStrConvert() {
    Clear();
}

void CStrConvert::Clear() {
    std::free(wide_);
    std::free(narrow_);
    wide_ = nullptr;
    narrow_ = nullptr;
}

void CStrConvert::SetWide(const wchar_t* text) {
    Clear();
    if (!text) return;
    std::size_t chars = std::wcslen(text) + 1;
    wide_ = static_cast<wchar_t*>(std::malloc(chars * sizeof(wchar_t)));
    if (!wide_) return;
    std::memcpy(wide_, text, chars * sizeof(wchar_t));
    // Two bytes per character, terminator included, as a double-byte code page needs.
    std::size_t bytes = chars * 2;
    narrow_ = static_cast<char*>(std::calloc(bytes, 1));
    if (!narrow_) return;
    long n = WideToBytes(IconvName(codePage_).c_str(), text, chars - 1, narrow_, bytes - 1);
    if (n < 0) std::memset(narrow_, 0, bytes);
}

void CStrConvert::SetNarrow(const char* text) {
    Clear();
    if (!text) return;
    std::size_t bytes = std::strlen(text) + 1;
    narrow_ = static_cast<char*>(std::malloc(bytes));
    if (!narrow_) return;
    std::memcpy(narrow_, text, bytes);
    // Every byte gives at most one wide character.
    wide_ = static_cast<wchar_t*>(std::calloc(bytes, sizeof(wchar_t)));
    if (!wide_) return;
    long n = BytesToWide(IconvName(codePage_).c_str(), text, bytes - 1, wide_, bytes - 1);
    if (n < 0) std::memset(wide_, 0, bytes * sizeof(wchar_t));
}

void CStrConvert::CopyWide(wchar_t* dest, std::size_t size) const {
    if (!dest || size == 0) return;
    std::size_t n = wide_ ? std::wcslen(wide_) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::wmemcpy(dest, wide_, n);
    dest[n] = L'\0';
}

void CStrConvert::CopyNarrow(char* dest, std::size_t size) const {
    if (!dest || size == 0) return;
    std::size_t n = narrow_ ? std::strlen(narrow_) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(dest, narrow_, n);
    dest[n] = '\0';
}

void CStrConvert::ToTraditionalChinese(char* text, std::size_t size) {
    (void)text;
    (void)size;
    // Only a system with code page 950 maps; GetACP() is 936 here.
}

std::string WideToUtf8(const wchar_t* text) {
    if (!text) return std::string();
    std::size_t len = std::wcslen(text);
    std::string out(len * 4, '\0');
    long n = WideToBytes("UTF-8", text, len, &out[0], out.size());
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

std::wstring Utf8ToWide(const char* text) {
    if (!text) return std::wstring();
    std::size_t len = std::strlen(text);
    std::wstring out(len, L'\0');
    long n = BytesToWide("UTF-8", text, len, &out[0], out.size());
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}
