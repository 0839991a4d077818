#pragma once
// TrueType fonts for the SDL backend. Labels name either a font file (found through FileUtils) or
// a system font ("Arial"), which maps to a fallback TTF on the machine. The renderer and the
// metrics share one FontLibrary so that what is measured is what is drawn.

#include <SDL_ttf.h>

#include <map>
#include <string>
#include <tuple>

#include "engine/core/Label.h"

namespace engine {

// fontconfig's best font file for a pattern such as "DejaVu Sans:style=Bold" (the nearest font
// when that family is not installed), or empty. A configuration of its own is loaded and freed,
// so no global state of fontconfig is left behind.
std::string systemFontFile(const char* pattern);
// The TTF used for system font names: "fonts/arial.ttf" through FileUtils, then the system's
// Liberation Sans as fontconfig finds it, then fontconfig's sans-serif. Empty when none exists.
std::string findFallbackFontFile();
// The font file a label style draws with (a missing file falls back like a system font).
std::string resolveFontFile(const TextStyle& style);

class FontLibrary {
  public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // An open font of `pixelSize` with an outline of `outline` pixels (0 = plain), kept open until
    // the library is destroyed; null when the file cannot be opened.
    TTF_Font* get(const std::string& path, int pixelSize, int outline = 0);
    size_t openCount() const { return fonts_.size(); }

  private:
    bool ownsTtf_ = false;
    std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts_;
};

// The code points of a UTF-8 text (a malformed byte counts as U+FFFD).
std::u32string decodeUtf8(const std::string& text);
// The characters of `text` that `font` has no glyph for, each once, in order of appearance; line
// breaks and tabs are layout, not glyphs, and are never missing.
std::u32string missingGlyphs(TTF_Font* font, const std::string& text);
// The font file that draws `text` in `style`: the style's own font when it has every glyph of the
// text, else the first of the fall-backs (the game's "fonts/arial.ttf", then the system's sans
// fonts) that has them all, else the style's own font.
std::string resolveFontFileForText(FontLibrary& fonts, const TextStyle& style,
                                   const std::string& text);

// The pixel size a style is rendered at for a given pixels-per-point scale (at least 1).
int fontPixelSize(const TextStyle& style, float pixelScale);

// Text rendered into an ARGB surface: the fill, and the outline under it when outline > 0.
// Newlines always break lines; wrapPixels > 0 also wraps at that width. The caller frees it.
SDL_Surface* renderTextSurface(FontLibrary& fonts, const std::string& text, const TextStyle& style,
                               float pixelScale, SDL_Color fill, SDL_Color outline);

// Measures labels with the real fonts, in points, at the Director's current frame scale.
class TtfFontMetrics : public FontMetrics {
  public:
    explicit TtfFontMetrics(FontLibrary& fonts) : fonts_(fonts) {}
    Size measure(const std::string& text, const TextStyle& style) override;
    // Pixels per point used for measuring; 0 = the Director's frame scale.
    void setPixelScale(float scale) { pixelScale_ = scale; }

  private:
    FontLibrary& fonts_;
    float pixelScale_ = 0;
};

}  // namespace engine
