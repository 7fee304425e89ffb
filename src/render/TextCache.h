#pragma once
// The layout of one piece of text, kept until its text, font or size changes: labels and
// screen texts are drawn every frame but change seldom.

#include "engine/Handle.h"
#include "render/Font.h"

#include <string>

namespace tb {

class TextCache {
 public:
  /// The font named `fontName`, loaded on first use (null only when there is no such asset).
  Font* GetFont(const std::string& fontName);
  /// The layout of `text` in font `fontName`, laid out again only when an argument changed.
  const TextLayout& Get(const std::string& fontName, const std::string& text, float size, TextAlign align,
                        float wrapWidth);

 private:
  Handle<Font> _font;
  std::string _fontName;
  bool _valid = false;
  std::string _text;
  float _size = 0.0f;
  TextAlign _align = TextAlign::Left;
  float _wrapWidth = 0.0f;
  TextLayout _layout;
};

}  // namespace tb
