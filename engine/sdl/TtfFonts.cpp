/*
 * Turns a label's style and text into a font file, an open font, an ARGB picture of the text and
 * its size in points. A style resolves to a path, which gives way to a fallback when its font
 * lacks glyphs of the text; FontLibrary opens that path once per pixel size and outline and lends
 * the font out. Drawing and measuring take the same steps for path, pixel size and wrap width, so
 * a change to one needs the same change in the other, or labels no longer fit their measured
 * boxes. The fonts stay owned by the library, which must outlive their use, while rendered
 * surfaces belong to the caller.
 */
#include "engine/sdl/TtfFonts.h"

#if VK_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"

namespace engine {

#if VK_HAVE_FONTCONFIG
std::string systemFontFile(const char* pattern) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    std::string file;
    if (FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern))) {
        // The match needs both substitutions first: the configuration's rules, then defaults for
        // whatever the pattern leaves open.
        FcConfigSubstitute(config, wanted, FcMatchPattern);
        FcDefaultSubstitute(wanted);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, wanted, &result)) {
            FcChar8* path = nullptr;
            // The path points into the match, so it is copied into the string before the pattern
            // is destroyed.
            if (result == FcResultMatch &&
                FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
                file = reinterpret_cast<const char*>(path);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(wanted);
    }
    FcConfigDestroy(config);
    std::error_code ec;
    // The font list may name a file that is gone; the error_code overload turns a failed check
    // into an empty answer instead of an exception.
    if (!file.empty() && !std::filesystem::is_regular_file(file, ec)) file.clear();
    return file;
}
#else
// Without fontconfig (Android) every pattern is answered with the system's sans-serif font; the
// browser has none, and its texts are drawn with the game's own fonts alone.
std::string systemFontFile(const char* /*pattern*/) {
    std::error_code ec;
    for (const char* file : {"/system/fonts/Roboto-Regular.ttf", "/system/fonts/DroidSans.ttf"})
        if (std::filesystem::is_regular_file(file, ec)) return file;
    return {};
}
#endif

namespace {

std::string systemFallbackFontFile() {
    // Liberation Sans has Arial's metrics, so texts laid out for Arial keep their line breaks;
    // fontconfig answers with its nearest font (Arial's metric twin, else the desktop's sans)
    // when it is not installed.
    std::string file = systemFontFile("Liberation Sans:style=Regular");
    if (file.empty()) file = systemFontFile("sans-serif:style=Regular");
#if VK_HAVE_FONTCONFIG
    if (file.empty()) log("fonts: fontconfig knows no sans-serif font; texts are not drawn");
#endif
    return file;
}
}  // namespace

std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of bytes that follow: 0xC3 >> 5 is 6, so one; -1 marks a
        // byte that cannot start a character. A sequence cut off by the end of the text is treated
        // the same way.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three further
        // bytes. For 0xC3 0xA9 that is 3, then (3 << 6) | 0x29 = 0xE9.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((n & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (n & 0x3F);
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            // Only the lead byte is skipped, so the bytes after it are read afresh: 0xE2 followed
            // by "ab" gives U+FFFD, 'a', 'b'.
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::u32string missingGlyphs(TTF_Font* font, const std::string& text) {
    std::u32string missing;
    // A null font reports nothing missing, so callers must test the font themselves before reading
    // an empty result as full coverage.
    if (!font) return missing;
    for (char32_t c : decodeUtf8(text)) {
        if (c == U'\n' || c == U'\r' || c == U'\t') continue;
        if (missing.find(c) != std::u32string::npos) continue;
        if (!TTF_GlyphIsProvided32(font, static_cast<Uint32>(c))) missing.push_back(c);
    }
    return missing;
}

std::string resolveFontFileForText(FontLibrary& fonts, const TextStyle& style,
                                   const std::string& text) {
    const std::string own = resolveFontFile(style);
    // Glyph coverage does not depend on the size; one small instance answers for all.
    constexpr int kProbeSize = 12;
    // A font that cannot be opened covers nothing. The probe instance stays in the library, so
    // later texts reuse it.
    auto covers = [&](const std::string& path) {
        TTF_Font* font = fonts.get(path, kProbeSize);
        return font && missingGlyphs(font, text).empty();
    };
    if (own.empty() || covers(own)) return own;
    // The game's sans, then the system's: Liberation Sans, and DejaVu Sans, which covers the
    // most letters.
    static const std::vector<std::string> system{systemFontFile("Liberation Sans:style=Regular"),
                                                 systemFontFile("DejaVu Sans:style=Book"),
                                                 systemFontFile("sans-serif:style=Regular")};
    // The game's font is looked up on each call, while the system paths are fixed by the first
    // call that gets this far.
    std::vector<std::string> fallbacks{findFallbackFontFile()};
    fallbacks.insert(fallbacks.end(), system.begin(), system.end());
    for (const auto& path : fallbacks)
        if (!path.empty() && path != own && covers(path)) return path;
    return own;
}

std::string findFallbackFontFile() {
    // The game's own resources may be written after start-up, so they are asked each time.
    std::string bundled = FileUtils::getInstance()->fullPathForFilename("fonts/arial.ttf");
    if (!bundled.empty()) return bundled;
    // The system is asked once, when the game's font is first found missing, and an empty answer
    // is kept as well.
    static const std::string system = systemFallbackFontFile();
    return system;
}

std::string resolveFontFile(const TextStyle& style) {
    if (!style.systemFont && !style.font.empty()) {
        auto* files = FileUtils::getInstance();
        std::string path = files->fullPathForFilename(style.font);
        // The lookup is repeated only when the file could be written again; otherwise the style
        // falls through to the fallback font.
        if (path.empty() && files->repairFile(style.font))
            path = files->fullPathForFilename(style.font);
        if (!path.empty()) return path;
    }
    return findFallbackFontFile();
}

int fontPixelSize(const TextStyle& style, float pixelScale) {
    // Size 24 at scale 1.5 gives 36; a tiny size that rounds to 0 is raised to 1.
    return std::max(1, static_cast<int>(std::lround(style.size * pixelScale)));
}

FontLibrary::FontLibrary() {
    if (TTF_Init() == 0) {
        ownsTtf_ = true;
    } else {
        // Without SDL_ttf the library stays usable but get() returns null, so no text is rendered
        // and measuring falls back to estimates.
        log("fonts: TTF_Init failed: %s", TTF_GetError());
    }
}

FontLibrary::~FontLibrary() {
    // Fonts must be closed before TTF_Quit, and pointers handed out by get() end here.
    for (auto& [key, font] : fonts_) TTF_CloseFont(font);
    if (ownsTtf_) TTF_Quit();
}

TTF_Font* FontLibrary::get(const std::string& path, int pixelSize, int outline) {
    if (!ownsTtf_ || path.empty()) return nullptr;
    // The outline is part of the key because it is a setting of the font object: sharing one
    // instance would outline the plain fill too.
    auto key = std::make_tuple(path, pixelSize, outline);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
    // A damaged file is written again from the program's copy and opened once more.
    if (!font && FileUtils::getInstance()->repairFile(path))
        font = TTF_OpenFont(path.c_str(), pixelSize);
    if (!font) {
        log("fonts: cannot open %s: %s", path.c_str(), TTF_GetError());
        // A failure is not stored, so the next call tries the file again.
        return nullptr;
    }
    if (outline > 0) TTF_SetFontOutline(font, outline);
    fonts_.emplace(key, font);
    return font;
}

namespace {

int outlinePixels(const TextStyle& style, float pixelScale) {
    if (style.outline <= 0) return 0;
    // A requested outline never rounds away: 1 point at scale 0.3 still gives 1 pixel.
    return std::max(1, static_cast<int>(std::lround(style.outline * pixelScale)));
}

int wrapAlign(TextHAlignment a) {
    switch (a) {
        case TextHAlignment::CENTER:
            return TTF_WRAPPED_ALIGN_CENTER;
        case TextHAlignment::RIGHT:
            return TTF_WRAPPED_ALIGN_RIGHT;
        case TextHAlignment::LEFT:
            break;
    }
    return TTF_WRAPPED_ALIGN_LEFT;
}

bool needsWrapping(const std::string& text, const TextStyle& style) {
    // A newline needs the wrapped renderer even without a line width, since the single-line call
    // does not break lines.
    return style.lineWidth > 0 || text.find('\n') != std::string::npos;
}

// One layer of text (fill or outline) as a 32-bit ARGB surface.
SDL_Surface* renderLayer(TTF_Font* font, const std::string& text, const TextStyle& style,
                         int wrapPixels, SDL_Color color) {
    SDL_Surface* s = nullptr;
    if (needsWrapping(text, style)) {
        // The alignment is kept in the shared font, so it is set before each wrapped render. A
        // wrap width of 0 breaks at newlines only.
        TTF_SetFontWrappedAlign(font, wrapAlign(style.alignment));
        s = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), color,
                                           static_cast<Uint32>(std::max(0, wrapPixels)));
    } else {
        s = TTF_RenderUTF8_Blended(font, text.c_str(), color);
    }
    if (!s) return nullptr;
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        // The first surface is freed whether or not the conversion worked; a failed one makes the
        // layer null.
        SDL_FreeSurface(s);
        s = c;
    }
    return s;
}

}  // namespace

SDL_Surface* renderTextSurface(FontLibrary& fonts, const std::string& text, const TextStyle& style,
                               float pixelScale, SDL_Color fill, SDL_Color outline) {
    if (text.empty()) return nullptr;
    const std::string path = resolveFontFileForText(fonts, style, text);
    const int px = fontPixelSize(style, pixelScale);
    // At least 1, because 0 would mean no wrapping by width.
    const int wrap = style.lineWidth > 0
                         ? std::max(1, static_cast<int>(std::lround(style.lineWidth * pixelScale)))
                         : 0;
    TTF_Font* font = fonts.get(path, px);
    if (!font) return nullptr;
    SDL_Surface* fillSurface = renderLayer(font, text, style, wrap, fill);
    const int ol = outlinePixels(style, pixelScale);
    if (!fillSurface || ol == 0) return fillSurface;

    TTF_Font* outlined = fonts.get(path, px, ol);
    // The wrap width grows by the outline on both sides: 100 pixels with a 2 pixel outline become
    // 104.
    SDL_Surface* result =
        outlined ? renderLayer(outlined, text, style, wrap + 2 * ol, outline) : nullptr;
    // Without an outline layer the text is still drawn, as plain fill.
    if (!result) return fillSurface;
    // The outlined glyphs are 2*ol wider and taller; the fill sits ol pixels in.
    SDL_SetSurfaceBlendMode(fillSurface, SDL_BLENDMODE_BLEND);
    SDL_Rect at{ol, ol, fillSurface->w, fillSurface->h};
    if (needsWrapping(text, style)) {
        // Wrapped lines are aligned inside the surface; keep the fill centred on the outline.
        at.x = (result->w - fillSurface->w) / 2;
        at.y = (result->h - fillSurface->h) / 2;
    }
    SDL_BlitSurface(fillSurface, nullptr, result, &at);
    SDL_FreeSurface(fillSurface);
    return result;
}

Size TtfFontMetrics::measure(const std::string& text, const TextStyle& style) {
    // The lower bound keeps the divisions below away from a zero scale.
    const float scale =
        pixelScale_ > 0 ? pixelScale_ : std::max(0.01f, Director::getInstance()->getFrameScaleY());
    const float pad = static_cast<float>(style.outline) * 2;
    // An empty text keeps a line's height but no width: size 20 with outline 1 gives 0 by 27.
    if (text.empty()) return {0, style.size * 1.25f + pad};
    const std::string path = resolveFontFileForText(fonts_, style, text);
    TTF_Font* font = fonts_.get(path, fontPixelSize(style, scale));
    // No font could be opened, so the size is estimated to keep the layout working.
    if (!font) return EstimatedFontMetrics().measure(text, style);
    int w = 0, h = 0;
    if (needsWrapping(text, style)) {
        const int wrap = style.lineWidth > 0
                             ? std::max(1, static_cast<int>(std::lround(style.lineWidth * scale)))
                             : 0;
        // The wrapped size is taken from a real render, so its line breaks are those of the drawn
        // fill; the colour does not matter.
        SDL_Surface* s = renderLayer(font, text, style, wrap, SDL_Color{255, 255, 255, 255});
        if (s) {
            w = s->w;
            h = s->h;
            SDL_FreeSurface(s);
        }
    } else {
        TTF_SizeUTF8(font, text.c_str(), &w, &h);
    }
    // Back to points, with the outline added on both sides: 150 pixels at scale 1.5 and outline 1
    // give 102.
    Size size{static_cast<float>(w) / scale + pad, static_cast<float>(h) / scale + pad};
    // A wrapped label is as wide as its line width, so that its alignment has room to act.
    if (style.lineWidth > 0) size.width = std::max(size.width, style.lineWidth + pad);
    return size;
}

}  // namespace engine
