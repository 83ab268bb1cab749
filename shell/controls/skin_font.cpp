/*
 * Builds a caption font either from a face name at a fixed height and weight or from another font.
 */
#include "shell/controls/skin_font.h"

#include "shell/controls/page_font.h"

namespace {

constexpr int kDefaultHeight = -12;
constexpr int kNormalWeight = 400;

}  // namespace

CSkinFont::CSkinFont(const QString& faceName)
    : QFont(shell::MakeWin32Font(faceName, kDefaultHeight, kNormalWeight)) {}

CSkinFont::CSkinFont(const QFont& font) : QFont(font) {}
