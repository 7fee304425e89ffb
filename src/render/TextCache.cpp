#include "render/TextCache.h"

namespace tb {

Font* TextCache::GetFont(const std::string& fontName) {
  // The handle empties if the font asset is dropped; look it up again then.
  if (!_font || _fontName != fontName) {
    _fontName = fontName;
    _font = Handle<Font>(Font::Get(fontName));
    _valid = false;
  }
  return _font.Get();
}

const TextLayout& TextCache::Get(const std::string& fontName, const std::string& text, float size, TextAlign align,
                                 float wrapWidth) {
  Font* font = GetFont(fontName);
  if (!_valid || _text != text || _size != size || _align != align || _wrapWidth != wrapWidth) {
    _layout = font ? font->Layout(text, size, align, wrapWidth) : TextLayout{};
    _text = text;
    _size = size;
    _align = align;
    _wrapWidth = wrapWidth;
    _valid = true;
  }
  return _layout;
}

}  // namespace tb
