#pragma once
// Draws the node tree with an SDL_Renderer. The core hands over world transforms in points (origin
// bottom-left, y up); this class turns them into frame pixels (origin top-left, y down) with the
// Director's frame scale and draws textured quads with SDL_RenderGeometry, so rotation, scale,
// sub-rectangles, opacity and colour all go through one path.

#include <SDL.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/Renderer.h"
#include "engine/sdl/TtfFonts.h"

namespace engine {

class Director;

class SdlRenderer : public Renderer {
  public:
    // `renderer` is not owned and must outlive this object.
    SdlRenderer(SDL_Renderer* renderer, FontLibrary& fonts);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // Pixels per point and the frame height in pixels; the y axis flips at that height.
    void setFrameScale(float scaleX, float scaleY, float frameHeightPixels);
    // Pixels of the pictures per point (pictures of a resolution bucket).
    void setContentScale(float scale) { contentScale_ = scale > 0 ? scale : 1.f; }
    // Takes the scales from the Director, clears to `clear` and resets the clip stack.
    void beginFrame(const Director& director, SDL_Color clear = {0, 0, 0, 255});
    // Draws the Director's running scene in a fresh frame (not presented).
    void renderFrame(const Director& director, SDL_Color clear = {0, 0, 0, 255});

    // Draws the running scene into a kept picture of the frame's size and copies that to the
    // renderer's target (not presented). Only the pixels touched by draws that differ from the
    // previous call's are drawn again: the frame's draws are listed first, the list is compared
    // with the last one, and the rectangles of the draws that came, went or changed are cleared
    // and redrawn, clipped to them. A pixel outside them has the same draws in the same order as
    // before, so the picture equals a full redraw. A frame that changes nearly whole is drawn
    // straight into the target instead (no copy; the kept picture is made again when less
    // changes). Where the renderer has no render targets, or is SDL's software renderer (a
    // clipped stretched copy there samples other source pixels than an unclipped one), this is
    // renderFrame.
    void renderChanged(const Director& director, SDL_Color clear = {0, 0, 0, 255});
    // The next renderChanged draws the whole frame (a lost target, pictures written again).
    void forgetKeptFrame() {
        kept_.clear();
        keptValid_ = false;
        keptPixels_ = false;
    }
    // The next renderChanged draws the whole frame into the kept picture (unless most of it
    // changed): the kept pixels are treated as lost, the list of draws is not.
    void forgetKeptPixels() { keptPixels_ = false; }
    // Whether renderChanged keeps a frame here; whether its last call drew straight into the
    // target; how many pixels it drew.
    bool keepsFrame() const { return keepsFrame_; }
    // renderChanged leaves out draws (and the clear) that a later opaque draw covers whole, which
    // cannot change a pixel, and draws a half-transparent fill straight over the clear as the one
    // colour they give; off for comparisons. How many it left out in its last call.
    void setSkipHiddenDraws(bool on) { skipHidden_ = on; }
    int lastSkippedDraws() const { return skippedDraws_; }
    bool lastFrameDirect() const { return lastDirect_; }
    long long lastRedrawnPixels() const { return redrawnPixels_; }

    // Decodes, on several threads at once, the pictures the next frame draws for the first time;
    // the textures are then made from them on this thread as the frame draws. renderFrame calls
    // it when the tree or the files changed.
    void decodeAhead(const Director& director);
    // While on, every picture decoded is also kept as raw pixels beside its file
    // ("NAME.pixels"), which later decodes read instead of the PNG for as long as the file stays
    // as it was (size and time). Off by default: the desktop game keeps the pictures of its first
    // screen, so that a later start decodes none.
    void setKeepDecodedPixels(bool on) { keepPixels_ = on; }
    void drawTexture(const std::string& file, const Rect& textureRect, const Affine& world,
                     Size size, Color4B color, BlendMode blend, bool greyed) override;
    void drawRect(const Affine& world, Size size, Color4B color) override;
    void drawLabel(const Label& label, const Affine& world, Color4B color) override;
    void pushClip(const Rect& worldRect) override;
    void popClip() override;

    // World points to frame pixels.
    SDL_FPoint toPixels(Vec2 world) const;

    // Picture textures by full path (a greyed copy is its own entry). Null when missing.
    SDL_Texture* texture(const std::string& file, bool greyed = false);
    size_t textureCount() const { return textures_.size(); }
    // Whether a picture's texture has no see-through pixel (see opaque_).
    bool isOpaque(const SDL_Texture* texture) const { return opaque_.count(texture) > 0; }
    // Rendered text textures, least recently used evicted beyond the limit.
    void setTextCacheLimit(size_t entries) { textLimit_ = entries > 0 ? entries : 1; }
    size_t textCacheSize() const { return textLru_.size(); }
    void clearCaches();

  private:
    // One SDL draw call as quad() makes it, with the state it depends on. Two equal draws put the
    // same pixels on the same frame.
    struct DrawOp {
        enum class Kind : Uint8 { Fill, Copy, CopyEx, Geometry } kind = Kind::Fill;
        SDL_Texture* texture = nullptr;  // a picture's; text draws are known by textKey
        std::string textKey;
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        SDL_Color color{};
        SDL_Rect src{};
        SDL_FRect dst{};
        double angle = 0;
        SDL_RendererFlip flip = SDL_FLIP_NONE;
        SDL_Vertex vertices[4]{};
        bool clipped = false;
        SDL_Rect clip{};
        SDL_Rect bounds{};  // every pixel the draw may touch, inside its clip and the frame
        bool operator==(const DrawOp& o) const;
    };
    void run(const DrawOp& op);
    // A rectangle of one colour: while renderChanged draws, a white picture tinted.
    void fill(const SDL_FRect& area, SDL_Color c, SDL_BlendMode mode);
    // The pixels `op` surely writes over whatever lies under them; none for a draw that blends.
    static std::optional<SDL_Rect> coveredPixels(const DrawOp& op);
    // The pixels whose centres an upright fill or copy covers, inside its clip.
    static std::optional<SDL_Rect> pixelsInside(const DrawOp& op);
    // The colour a blended fill of `over` gives over `under` on this renderer, drawn at pixel
    // (x, y) of the target the first time it is asked; none when it cannot be read back.
    std::optional<SDL_Color> blendedColour(SDL_Color under, SDL_Color over, int x, int y);
    void dropKeptTarget();
    // The rectangles to draw again: bounds of the draws of `now` and `kept_` left unmatched by
    // their longest common ordered sequence.
    std::vector<SDL_Rect> damage(const std::vector<DrawOp>& now) const;
    struct TextEntry {
        std::string key;
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
    };
    void quad(SDL_Texture* tex, const Affine& world, Size size, SDL_FRect uv, Color4B color);
    const TextEntry* textTexture(const Label& label, Color4B color);

    SDL_Renderer* renderer_;
    FontLibrary& fonts_;
    float scaleX_ = 1, scaleY_ = 1, frameHeight_ = 0;
    float contentScale_ = 1;
    std::unordered_map<std::string, SDL_Texture*> textures_;  // by full path; owns the textures
    std::unordered_map<std::string, SDL_Texture*> byName_;    // by the name drawn with
    // Pictures without a single see-through pixel: drawn at full opacity they replace what lies
    // under them instead of blending with it (the software renderer's costliest step).
    std::unordered_set<const SDL_Texture*> opaque_;
    // Names not found, looked for again only once files were written (FileUtils::noteFilesWritten).
    std::unordered_map<std::string, unsigned> missing_;
    unsigned failedGeneration_ = 0;
    // Pictures decoded ahead of the frame that first draws them, by texture key (see decodeAhead).
    std::unordered_map<std::string, SDL_Surface*> decoded_;
    unsigned long long aheadTree_ = ~0ull;
    unsigned aheadFiles_ = ~0u;
    std::list<TextEntry> textLru_;  // most recently used first
    std::unordered_map<std::string, std::list<TextEntry>::iterator> textIndex_;
    size_t textLimit_ = 256;
    // The clip stack in pixels; an empty intersection draws nothing.
    struct Clip {
        SDL_Rect rect;
        bool empty;
    };
    std::vector<Clip> clips_;
    // renderChanged: the kept frame, its draws, and the draws being listed (null when drawing).
    SDL_Texture* keptTarget_ = nullptr;
    int keptW_ = 0, keptH_ = 0;
    std::vector<DrawOp> kept_;
    bool keptValid_ = false;
    SDL_Color keptClear_{};
    std::vector<DrawOp>* listing_ = nullptr;
    std::string textKey_;                   // the text drawn by the quad being listed
    std::vector<SDL_Texture*> doomedText_;  // evicted while listing, destroyed after the draw
    bool keptPixels_ = false;               // the kept picture holds the last frame
    bool keepsFrame_ = false;
    bool lastDirect_ = true;
    long long redrawnPixels_ = 0;
    bool skipHidden_ = true;
    bool keepPixels_ = false;
    int skippedDraws_ = 0;
    std::unordered_map<Uint64, std::optional<SDL_Color>> blends_;  // by both colours
    SDL_Texture* white_ = nullptr;  // a white picture, tinted for fills
    bool texturedFills_ = false;
};

// Saves what `renderer` has drawn so far (before present); false on failure. A name ending in
// ".bmp" gets an uncompressed BMP (quick to write and to read back, for tools that look at the
// window often), any other a PNG.
bool saveRendererImage(SDL_Renderer* renderer, const std::string& path);

}  // namespace engine
