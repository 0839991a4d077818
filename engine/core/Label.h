#pragma once
// Text labels. A label's content size is its measured text size, asked of the installed
// FontMetrics (the SDL backend measures with the real font; headless runs use an estimate).

#include <memory>
#include <string>

#include "engine/core/Node.h"

namespace engine {

enum class TextHAlignment { LEFT, CENTER, RIGHT };

struct TextStyle {
    std::string font;  // a font file, or a system font name when systemFont is set
    bool systemFont = false;
    float size = 12;
    float lineWidth = 0;  // wrap at this width in points; 0 = no wrapping
    int outline = 0;      // outline width in points; 0 = none
    TextHAlignment alignment = TextHAlignment::LEFT;
};

class FontMetrics {
  public:
    virtual ~FontMetrics() = default;
    virtual Size measure(const std::string& text, const TextStyle& style) = 0;
};

// Headless estimate: about 0.55 em per character, 1.25 em per line, words wrapped at lineWidth.
class EstimatedFontMetrics : public FontMetrics {
  public:
    Size measure(const std::string& text, const TextStyle& style) override;
};

class Label : public Node {
  public:
    static std::shared_ptr<Label> createWithTTF(const std::string& text,
                                                const std::string& fontFile, float size,
                                                Size dimensions = {},
                                                TextHAlignment alignment = TextHAlignment::LEFT);
    static std::shared_ptr<Label> createWithSystemFont(
        const std::string& text, const std::string& fontName, float size, Size dimensions = {},
        TextHAlignment alignment = TextHAlignment::LEFT);
    Label();

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setTextColor(Color4B color) {
        if (color == textColor_) return;
        textColor_ = color;
        noteDrawChange();
    }
    Color4B getTextColor() const { return textColor_; }
    void enableOutline(Color4B color, int width);
    void disableOutline();
    Color4B getOutlineColor() const { return outlineColor_; }
    int getOutlineSize() const { return style_.outline; }
    void setAlignment(TextHAlignment alignment);
    void setHorizontalAlignment(TextHAlignment alignment) { setAlignment(alignment); }
    TextHAlignment getHorizontalAlignment() const { return style_.alignment; }
    // Wrap lines at this width (0 = never wrap).
    void setMaxLineWidth(float width);
    void setWidth(float width) { setMaxLineWidth(width); }
    // Dimensions: a width wraps; a height, when given, fixes the content height.
    void setDimensions(float width, float height);
    float getMaxLineWidth() const { return style_.lineWidth; }
    void setTTFFont(const std::string& fontFile, float size);
    void setSystemFont(const std::string& fontName, float size);
    void setSystemFontSize(float size);
    float getFontSize() const { return style_.size; }
    const std::string& getFontName() const { return style_.font; }
    bool isSystemFont() const { return style_.systemFont; }
    const TextStyle& getStyle() const { return style_; }

    void draw(Renderer& renderer, const Affine& world, Color4B color) const override;

  private:
    void relayout();
    std::string text_;
    TextStyle style_;
    float fixedHeight_ = 0;
    Color4B textColor_{255, 255, 255, 255};
    Color4B outlineColor_{0, 0, 0, 0};
};

}  // namespace engine
