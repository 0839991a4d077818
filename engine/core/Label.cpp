/*
 * Keeps a label's content size in step with its text and style, and holds the estimate used when
 * no real font is measured. The factories and the setters store their values and then call
 * relayout, which asks the Director's FontMetrics for the size and writes it into contentSize_.
 * The metrics must therefore be in place before a label is created. Drawing measures nothing: it
 * tints the text colour and hands the label to the renderer.
 */
#include "engine/core/Label.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Renderer.h"

namespace engine {
namespace {
size_t utf8Length(std::string_view s) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so skipping them counts code points: "é" is
    // two bytes but adds one.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
// White space as the C locale has it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

Size EstimatedFontMetrics::measure(const std::string& text, const TextStyle& style) {
    const float charW = style.size * 0.55f;
    const float lineH = style.size * 1.25f;
    float widest = 0;
    int lines = 0;
    // Lines end at '\n' (a last '\n' ends the last line and opens an empty one, counted below);
    // words are parted by white space. Measured in place: labels change at every move.
    const std::string_view all(text);
    std::size_t begin = 0;
    while (begin < all.size()) {
        std::size_t end = all.find('\n', begin);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(begin, end - begin);
        begin = end + 1;
        if (style.lineWidth > 0) {
            // Greedy word wrap.
            float current = 0;
            // Starts at one so that a blank line still takes up a line's height.
            int wrapped = 1;
            std::size_t i = 0;
            while (i < line.size()) {
                while (i < line.size() && isSpace(line[i])) ++i;
                if (i == line.size()) break;
                std::size_t j = i;
                while (j < line.size() && !isSpace(line[j])) ++j;
                float w = static_cast<float>(utf8Length(line.substr(i, j - i))) * charW;
                i = j;
                float withSpace = current > 0 ? current + charW + w : w;
                // With size 20 a character is 11 wide, so "hello world" at lineWidth 100 needs 55
                // + 11 + 55 = 121 and breaks into two lines, 50 high. The test on current keeps a
                // word wider than the whole line from opening an empty line before it.
                if (withSpace > style.lineWidth && current > 0) {
                    ++wrapped;
                    widest = std::max(widest, current);
                    current = w;
                } else {
                    current = withSpace;
                }
            }
            widest = std::max(widest, std::min(current, style.lineWidth));
            lines += wrapped;
        } else {
            widest = std::max(widest, static_cast<float>(utf8Length(line)) * charW);
            ++lines;
        }
    }
    if (all.empty()) lines = 1;
    // The loop stops after the last '\n', so "a\n" has counted one line here and becomes two.
    if (!text.empty() && text.back() == '\n') ++lines;
    // A wrapped label reports the full wrap width however short its text is.
    if (style.lineWidth > 0) widest = style.lineWidth;
    // The outline sticks out on both sides: a width of 2 adds 4 to the height and, unless the text
    // is empty, to the width.
    const float pad = static_cast<float>(style.outline) * 2;
    return {text.empty() ? 0.f : widest + pad, lines * lineH + pad};
}

Label::Label() {
    anchor_ = {0.5f, 0.5f};
}

std::shared_ptr<Label> Label::createWithTTF(const std::string& text, const std::string& fontFile,
                                            float size, Size dimensions, TextHAlignment alignment) {
    auto l = std::make_shared<Label>();
    l->text_ = text;
    l->style_.font = fontFile;
    l->style_.systemFont = false;
    l->style_.size = size;
    l->style_.lineWidth = dimensions.width;
    l->fixedHeight_ = dimensions.height;
    l->style_.alignment = alignment;
    l->relayout();
    return l;
}

std::shared_ptr<Label> Label::createWithSystemFont(const std::string& text,
                                                   const std::string& fontName, float size,
                                                   Size dimensions, TextHAlignment alignment) {
    auto l = createWithTTF(text, fontName, size, dimensions, alignment);
    l->style_.systemFont = true;
    // The first layout inside createWithTTF measured with systemFont unset, so the text is
    // measured again as a system font.
    l->relayout();
    return l;
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    relayout();
}

void Label::enableOutline(Color4B color, int width) {
    outlineColor_ = color;
    // The outline is part of the measured size, hence the new layout, which also reports the
    // colour change for drawing.
    style_.outline = std::max(0, width);
    relayout();
}

void Label::disableOutline() {
    style_.outline = 0;
    relayout();
}

void Label::setAlignment(TextHAlignment alignment) {
    style_.alignment = alignment;
    relayout();
}

void Label::setMaxLineWidth(float width) {
    style_.lineWidth = std::max(0.f, width);
    relayout();
}

void Label::setDimensions(float width, float height) {
    style_.lineWidth = std::max(0.f, width);
    // A height of 0 gives the label its measured height back.
    fixedHeight_ = std::max(0.f, height);
    relayout();
}

void Label::setTTFFont(const std::string& fontFile, float size) {
    style_.font = fontFile;
    style_.systemFont = false;
    style_.size = size;
    relayout();
}

void Label::setSystemFont(const std::string& fontName, float size) {
    style_.font = fontName;
    style_.systemFont = true;
    style_.size = size;
    relayout();
}

void Label::setSystemFontSize(float size) {
    style_.size = size;
    relayout();
}

// Must run after any change to text_, style_ or fixedHeight_, or contentSize_ goes stale.
void Label::relayout() {
    Size s = Director::getInstance()->getFontMetrics()->measure(text_, style_);
    if (fixedHeight_ > 0) s.height = fixedHeight_;
    contentSize_ = s;
    noteDrawChange();
}

void Label::draw(Renderer& renderer, const Affine& world, Color4B color) const {
    if (text_.empty()) return;
    // Channels multiply as fractions of 255, rounded down: 200 under 128 gives 25600 / 255 = 100.
    Color4B c{static_cast<std::uint8_t>(textColor_.r * color.r / 255),
              static_cast<std::uint8_t>(textColor_.g * color.g / 255),
              static_cast<std::uint8_t>(textColor_.b * color.b / 255),
              static_cast<std::uint8_t>(textColor_.a * color.a / 255)};
    renderer.drawLabel(*this, world, c);
}

}  // namespace engine
