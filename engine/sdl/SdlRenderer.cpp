#include "engine/sdl/SdlRenderer.h"

#include <SDL_image.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Label.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/PngCheck.h"

namespace engine {
namespace {

void freePicture(SDL_Surface* s);

SDL_BlendMode sdlBlend(BlendMode mode) {
    return mode == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

// Luminance in place, alpha kept (Rec. 601 weights, in integers).
void makeGrey(SDL_Surface* s) {
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(row[x], s->format, &r, &g, &b, &a);
            const auto l = static_cast<Uint8>((299 * r + 587 * g + 114 * b) / 1000);
            row[x] = SDL_MapRGBA(s->format, l, l, l, a);
        }
    }
    SDL_UnlockSurface(s);
}

Affine translate(float x, float y) {
    return Affine{1, 0, 0, 1, x, y};
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, FontLibrary& fonts)
    : renderer_(renderer), fonts_(fonts) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    frameHeight_ = static_cast<float>(h);
}

SdlRenderer::~SdlRenderer() {
    clearCaches();
    if (keptTarget_) SDL_DestroyTexture(keptTarget_);
}

void SdlRenderer::clearCaches() {
    // The kept frame's draws name textures by address: those are about to go.
    forgetKeptFrame();
    for (auto& [path, tex] : textures_)
        if (tex) SDL_DestroyTexture(tex);
    textures_.clear();
    opaque_.clear();
    byName_.clear();
    missing_.clear();
    for (auto& [key, surface] : decoded_) freePicture(surface);
    decoded_.clear();
    for (auto& e : textLru_) SDL_DestroyTexture(e.texture);
    textLru_.clear();
    if (white_) SDL_DestroyTexture(white_);
    white_ = nullptr;
    textIndex_.clear();
}

void SdlRenderer::setFrameScale(float scaleX, float scaleY, float frameHeightPixels) {
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    frameHeight_ = frameHeightPixels;
}

void SdlRenderer::beginFrame(const Director& director, SDL_Color clear) {
    setFrameScale(director.getFrameScaleX(), director.getFrameScaleY(),
                  director.getFrameSize().height);
    setContentScale(director.getContentScaleFactor());
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

namespace {

// SDL_image, which decodes and saves PNG pictures. The desktop game is not linked with it: the
// library and the decoders it pulls in (TIFF, WebP, JPEG and theirs) are loaded with the first
// PNG decoded or saved, which a later start, reading its first screen's pictures kept decoded
// (below), does not need before its menu. Android and the browser link it.
struct ImageFunctions {
    decltype(&::IMG_Init) init = nullptr;
    decltype(&::IMG_Load_RW) load = nullptr;
    decltype(&::IMG_SavePNG) savePng = nullptr;
};

#if VK_IMAGE_AT_RUN_TIME
// SDL_image 2's library name (its ABI), as the package installs it.
constexpr char kImageLibrary[] = "libSDL2_image-2.0.so.0";
#endif

// Loaded once, by whichever thread asks first; null (SDL's error set) when it cannot be.
const ImageFunctions* imageLibrary() {
    static const ImageFunctions* const library = []() -> const ImageFunctions* {
        static ImageFunctions f;
#if VK_IMAGE_AT_RUN_TIME
        void* object = SDL_LoadObject(kImageLibrary);
        if (!object) return nullptr;
        f.init = reinterpret_cast<decltype(&::IMG_Init)>(SDL_LoadFunction(object, "IMG_Init"));
        f.load =
            reinterpret_cast<decltype(&::IMG_Load_RW)>(SDL_LoadFunction(object, "IMG_Load_RW"));
        f.savePng =
            reinterpret_cast<decltype(&::IMG_SavePNG)>(SDL_LoadFunction(object, "IMG_SavePNG"));
        if (!f.init || !f.load || !f.savePng) return nullptr;
#else
        f = {&::IMG_Init, &::IMG_Load_RW, &::IMG_SavePNG};
#endif
        f.init(IMG_INIT_PNG);
        return &f;
    }();
    if (!library) SDL_SetError("the picture library %s cannot be loaded", "SDL_image");
    return library;
}

// Decoded pixels kept beside their picture ("NAME.pixels"): a header naming the picture's file
// by its size and modification time, then the rows, 4 bytes a pixel, in the surface's format.
// Reading them costs a copy; decoding the PNG costs its inflation, its filters and two checksums.
struct KeptPixelsHeader {
    char magic[8] = {'V', 'K', 'P', 'I', 'X', 'E', 'L', '1'};
    std::uint64_t sourceSize = 0;
    std::int64_t sourceTime = 0;
    std::uint32_t width = 0, height = 0, format = 0, reserved = 0;
};

std::string keptPixelsPath(const std::string& picture) {
    return picture + ".pixels";
}

// The picture file's size and modification time; false when it cannot be read.
bool pictureStamp(const std::string& path, std::uint64_t& size, std::int64_t& time) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec) return false;
    const auto when = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    size = bytes;
    time = static_cast<std::int64_t>(when.time_since_epoch().count());
    return true;
}

bool keptFormat(Uint32 format) {
    return format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_ABGR8888;
}

// Kept pixels are mapped from their file, not copied into memory of the process's own: the
// texture is made straight from the file's pages, and no fresh page is faulted in and cleared
// for them. The mapping is private (greying writes a copy of the pages it changes) and goes with
// the surface (freePicture). The file is only ever replaced whole (written aside and renamed),
// so a mapped one is never cut short under it.
struct MappedPixels {
    void* base = nullptr;
    std::size_t length = 0;
};

// The kept pixels of `path` when they belong to the file as it is now; null otherwise (none, of
// an older file, cut short or of another shape).
SDL_Surface* readKeptPixels(const std::string& path, std::uint64_t size, std::int64_t time) {
    const int fd = ::open(keptPixelsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    KeptPixelsHeader want, h;
    struct stat st {};
    const bool ok =
        ::fstat(fd, &st) == 0 && ::pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) &&
        std::memcmp(h.magic, want.magic, sizeof h.magic) == 0 && h.sourceSize == size &&
        h.sourceTime == time && keptFormat(h.format) && h.width != 0 && h.height != 0 &&
        h.width <= 16384 && h.height <= 16384 &&
        static_cast<std::uint64_t>(st.st_size) == sizeof h + std::uint64_t{h.width} * h.height * 4;
    void* base = ok ? ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE, fd, 0)
                    : MAP_FAILED;
    ::close(fd);
    if (base == MAP_FAILED) return nullptr;
    const auto length = static_cast<std::size_t>(st.st_size);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
        static_cast<char*>(base) + sizeof h, static_cast<int>(h.width), static_cast<int>(h.height),
        32, static_cast<int>(h.width) * 4, h.format);
    if (!s) {
        ::munmap(base, length);
        return nullptr;
    }
    s->userdata = new MappedPixels{base, length};
    return s;
}

// Frees a picture decodePicture made, with the file mapping its pixels may live in.
void freePicture(SDL_Surface* s) {
    if (!s) return;
    auto* mapped = static_cast<MappedPixels*>(s->userdata);
    SDL_FreeSurface(s);
    if (mapped) {
        ::munmap(mapped->base, mapped->length);
        delete mapped;
    }
}

// Writes the decoded pixels beside the picture, whole or not at all (aside, then renamed).
void writeKeptPixels(const std::string& path, std::uint64_t size, std::int64_t time,
                     const SDL_Surface* s) {
    if (!keptFormat(s->format->format)) return;
    KeptPixelsHeader h;
    h.sourceSize = size;
    h.sourceTime = time;
    h.width = static_cast<std::uint32_t>(s->w);
    h.height = static_cast<std::uint32_t>(s->h);
    h.format = s->format->format;
    const std::string target = keptPixelsPath(path), partial = target + ".part";
    bool ok = false;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        for (int y = 0; out && y < s->h; ++y)
            out.write(
                static_cast<const char*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
                static_cast<std::streamsize>(s->w) * 4);
        out.flush();
        ok = static_cast<bool>(out);
    }
    std::error_code ec;
    if (ok) std::filesystem::rename(partial, target, ec);
    if (!ok || ec) std::filesystem::remove(partial, ec);
}

// A picture as the renderer keeps it: 32 bits a pixel, alpha in the top byte (ARGB8888 or
// ABGR8888), greyed when asked. Its kept pixels are read instead when they belong to the file as
// it is; `keep` writes them when they do not. Touches no renderer state, so several threads may
// decode at once.
SDL_Surface* decodePicture(const std::string& path, bool greyed, bool keep) {
    std::uint64_t size = 0;
    std::int64_t time = 0;
    const bool stamped = pictureStamp(path, size, time);
    SDL_Surface* s = stamped ? readKeptPixels(path, size, time) : nullptr;
    if (!s) {
        // Checked whole before decoding: a damaged file is not handed to the decoder, which
        // would complain on standard error by itself.
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (!isIntactPng(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
            SDL_SetError("damaged or not a PNG picture");
            return nullptr;
        }
        const ImageFunctions* image = imageLibrary();
        if (!image) return nullptr;
        SDL_Surface* loaded =
            image->load(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
        if (!loaded) return nullptr;
        // A picture with an alpha byte per pixel, in either byte order, is kept as decoded (the
        // renderers take both): converting would copy every pixel of it once more.
        s = loaded;
        if (!keptFormat(loaded->format->format)) {
            s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(loaded);
        }
        if (s && keep && stamped) writeKeptPixels(path, size, time, s);
    }
    if (s && greyed) makeGrey(s);
    return s;
}

// Whether every pixel of a decoded picture (alpha in the top byte) is fully opaque.
bool hasNoSeeThroughPixel(const SDL_Surface* s) {
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888 &&
        s->format->format != SDL_PIXELFORMAT_ABGR8888)
        return false;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] >> 24) != 0xff) return false;
    }
    return true;
}

// Walks a frame without drawing it and notes the pictures it would draw.
class PictureCollector : public Renderer {
  public:
    void drawTexture(const std::string& file, const Rect&, const Affine&, Size, Color4B, BlendMode,
                     bool greyed) override {
        pictures.emplace_back(file, greyed);
    }
    void drawRect(const Affine&, Size, Color4B) override {}
    void drawLabel(const Label&, const Affine&, Color4B) override {}
    void pushClip(const Rect&) override {}
    void popClip() override {}
    std::vector<std::pair<std::string, bool>> pictures;
};

}  // namespace

void SdlRenderer::decodeAhead(const Director& director) {
    PictureCollector collector;
    director.render(collector);
    struct Job {
        std::string key, path;
        bool greyed;
        SDL_Surface* surface = nullptr;
    };
    std::vector<Job> jobs;
    auto* files = FileUtils::getInstance();
    for (const auto& [file, greyed] : collector.pictures) {
        if (byName_.count(greyed ? file + "\n#grey" : file)) continue;
        const std::string path = files->fullPathForFilename(file);
        if (path.empty()) continue;
        std::string key = greyed ? path + "\n#grey" : path;
        if (textures_.count(key) || decoded_.count(key)) continue;
        if (std::any_of(jobs.begin(), jobs.end(), [&](const Job& j) { return j.key == key; }))
            continue;
        jobs.push_back({std::move(key), path, greyed});
    }
    if (jobs.size() < 2) return;  // one picture decodes as fast where it is drawn
#ifdef __EMSCRIPTEN__
    return;  // the browser build has no threads: every picture decodes where it is drawn
#endif
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const size_t workers = std::min<size_t>({jobs.size(), cores - 1, 4});
    std::atomic<size_t> next{0};
    const bool keep = keepPixels_;
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();)
            jobs[i].surface = decodePicture(jobs[i].path, jobs[i].greyed, keep);
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    for (auto& j : jobs)
        if (j.surface) decoded_.emplace(j.key, j.surface);
}

void SdlRenderer::renderFrame(const Director& director, SDL_Color clear) {
    const unsigned long long tree = Node::getTreeChanges();
    const unsigned filesNow = FileUtils::getInstance()->filesGeneration();
    if (tree != aheadTree_ || filesNow != aheadFiles_) {
        aheadTree_ = tree;
        aheadFiles_ = filesNow;
        decodeAhead(director);
    }
    beginFrame(director, clear);
    director.render(*this);
    // A scene that forgets a popClip must not clip the next frame's overlay.
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
}

std::vector<SDL_Rect> SdlRenderer::damage(const std::vector<DrawOp>& now) const {
    std::vector<SDL_Rect> rects;
    const std::vector<DrawOp>& was = kept_;
    // The same draws at the start and at the end are matched at once; the middle by the longest
    // common subsequence, or given up as changed when it is too long to compare pair by pair.
    size_t head = 0;
    while (head < was.size() && head < now.size() && was[head] == now[head]) ++head;
    size_t tail = 0;
    while (tail < was.size() - head && tail < now.size() - head &&
           was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    const size_t n = was.size() - head - tail, m = now.size() - head - tail;
    std::vector<bool> wasMatched(n, false), nowMatched(m, false);
    if (n > 0 && m > 0 && n * m <= (size_t{1} << 22)) {
        // lcs[i][j]: the longest common subsequence of was[i..] and now[j..] (middle parts).
        std::vector<std::uint16_t> lcs((n + 1) * (m + 1), 0);
        const auto at = [&](size_t i, size_t j) -> std::uint16_t& { return lcs[i * (m + 1) + j]; };
        for (size_t i = n; i-- > 0;)
            for (size_t j = m; j-- > 0;)
                at(i, j) = was[head + i] == now[head + j]
                               ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1)
                               : std::max(at(i + 1, j), at(i, j + 1));
        for (size_t i = 0, j = 0; i < n && j < m;) {
            if (was[head + i] == now[head + j]) {
                wasMatched[i++] = true;
                nowMatched[j++] = true;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    const auto add = [&rects](SDL_Rect r) {
        // Overlapping rectangles become one, so no pixel is drawn twice.
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t k = 0; k < rects.size(); ++k) {
                if (SDL_HasIntersection(&rects[k], &r)) {
                    SDL_UnionRect(&rects[k], &r, &r);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(k));
                    merged = true;
                    break;
                }
            }
        }
        rects.push_back(r);
    };
    for (size_t i = 0; i < n; ++i)
        if (!wasMatched[i]) add(was[head + i].bounds);
    for (size_t j = 0; j < m; ++j)
        if (!nowMatched[j]) add(now[head + j].bounds);
    // Many scattered rectangles cost more in passes than in pixels: one box then.
    if (rects.size() > 16) {
        SDL_Rect box = rects.front();
        for (const SDL_Rect& r : rects) SDL_UnionRect(&box, &r, &box);
        rects.assign(1, box);
    }
    return rects;
}

void SdlRenderer::renderChanged(const Director& director, SDL_Color clear) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    keepsFrame_ = w > 0 && h > 0 && SDL_RenderTargetSupported(renderer_) &&
                  std::string_view(info.name) != "software";
    if (!keepsFrame_) {
        dropKeptTarget();
        renderFrame(director, clear);
        redrawnPixels_ = static_cast<long long>(w) * h;
        lastDirect_ = true;
        return;
    }
    // Fills are drawn as a white picture tinted: the GL driver then needs the drawing state of
    // pictures only, which it would make for the first frame anyway (each further one costs it a
    // compile), and the pixels are the same (a white texel times the colour is the colour).
    texturedFills_ = true;
    if (keptTarget_ && (keptW_ != w || keptH_ != h)) dropKeptTarget();
    keptW_ = w;
    keptH_ = h;
    const unsigned long long tree = Node::getTreeChanges();
    const unsigned filesNow = FileUtils::getInstance()->filesGeneration();
    if (tree != aheadTree_ || filesNow != aheadFiles_) {
        // Pictures written again may have other pixels under the same name.
        if (filesNow != aheadFiles_) forgetKeptFrame();
        aheadTree_ = tree;
        aheadFiles_ = filesNow;
        decodeAhead(director);
    }
    setFrameScale(director.getFrameScaleX(), director.getFrameScaleY(),
                  director.getFrameSize().height);
    setContentScale(director.getContentScaleFactor());
    std::vector<DrawOp> now;
    now.reserve(kept_.size() + 16);
    clips_.clear();
    listing_ = &now;
    director.render(*this);
    listing_ = nullptr;
    clips_.clear();
    // A clear of another colour changes every pixel.
    const bool sameClear = keptValid_ && clear.r == keptClear_.r && clear.g == keptClear_.g &&
                           clear.b == keptClear_.b && clear.a == keptClear_.a;
    const SDL_Rect whole{0, 0, w, h};
    std::vector<SDL_Rect> rects = sameClear ? damage(now) : std::vector<SDL_Rect>{whole};
    long long changed = 0;
    for (const SDL_Rect& r : rects) changed += static_cast<long long>(r.w) * r.h;
    const long long all = static_cast<long long>(w) * h;
    // When most of the frame changes (the first frame, a new screen, a transition), the frame is
    // drawn whole straight into the window, which spares copying the kept one over it; the next
    // frame that changes less draws the whole kept frame once and goes on from there.
    const bool direct = changed * 10 >= all * 7;
    if (!direct && !(keptPixels_ && keptTarget_)) rects.assign(1, whole);
    if (!direct && !keptTarget_) {
        keptTarget_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (keptTarget_) {
            SDL_SetTextureBlendMode(keptTarget_, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(keptTarget_, SDL_ScaleModeNearest);
        }
    }
    const bool intoKept =
        !direct && keptTarget_ && SDL_SetRenderTarget(renderer_, keptTarget_) == 0;
    if (!intoKept) rects.assign(1, whole);
    redrawnPixels_ = 0;
    skippedDraws_ = 0;
    // The draws that overwrite every pixel they cover, with the pixels surely covered.
    std::vector<std::pair<size_t, SDL_Rect>> covers;
    if (skipHidden_) {
        for (size_t i = 0; i < now.size(); ++i)
            if (auto inner = coveredPixels(now[i])) covers.emplace_back(i, *inner);
    }
    // Whether every pixel of `area` is written over by a cover among the draws from `from` on.
    const auto hidden = [&covers](const SDL_Rect& area, size_t from) {
        for (const auto& [index, inner] : covers) {
            if (index < from) continue;
            SDL_Rect both{};
            if (SDL_IntersectRect(&area, &inner, &both) && both.x == area.x && both.y == area.y &&
                both.w == area.w && both.h == area.h)
                return true;
        }
        return false;
    };
    // Each rectangle's first draw and the colour it starts from: a fill of one half-transparent
    // colour over all of a rectangle, straight over the clear (a shade behind a dialog), gives that
    // rectangle one colour, which is then filled in at once instead (a blended pass over the whole
    // window costs nearly twice an opaque one). The colour is the renderer's own blend, read back
    // from a pixel of the rectangle, which its fill then covers.
    std::vector<std::pair<size_t, SDL_Color>> starts;
    starts.reserve(rects.size());
    for (const SDL_Rect& r : rects) {
        size_t first = 0;
        SDL_Color under = clear;
        while (skipHidden_ && !hidden(r, 0)) {
            size_t i = first;
            SDL_Rect touched{};
            while (i < now.size() && !SDL_IntersectRect(&now[i].bounds, &r, &touched)) ++i;
            if (i == now.size()) break;
            const DrawOp& op = now[i];
            const auto inside = pixelsInside(op);
            SDL_Rect both{};
            if (op.kind != DrawOp::Kind::Fill || op.color.a == 255 || !inside ||
                !SDL_IntersectRect(&r, &*inside, &both) || !SDL_RectEquals(&both, &r))
                break;
            const auto blended = blendedColour(under, op.color, r.x, r.y);
            if (!blended) break;
            under = *blended;
            first = i + 1;
            ++skippedDraws_;
        }
        starts.emplace_back(first, under);
    }
    for (size_t k = 0; k < rects.size(); ++k) {
        const SDL_Rect& r = rects[k];
        const auto [first, under] = starts[k];
        redrawnPixels_ += static_cast<long long>(r.w) * r.h;
        SDL_RenderSetClipRect(renderer_, &r);
        // Nothing drawn under an opaque cover shows, the clear included: it is left out.
        if (hidden(r, 0)) {
            ++skippedDraws_;
        } else {
            // The whole frame is cleared, which the renderer does without drawing.
            if (SDL_RectEquals(&r, &whole)) {
                SDL_SetRenderDrawColor(renderer_, under.r, under.g, under.b, under.a);
                SDL_RenderClear(renderer_);
            } else {
                const SDL_FRect area{static_cast<float>(r.x), static_cast<float>(r.y),
                                     static_cast<float>(r.w), static_cast<float>(r.h)};
                fill(area, under, SDL_BLENDMODE_NONE);
            }
        }
        SDL_Rect current = r;
        for (size_t i = first; i < now.size(); ++i) {
            const DrawOp& op = now[i];
            SDL_Rect touched{};
            if (!SDL_IntersectRect(&op.bounds, &r, &touched)) continue;
            if (hidden(touched, i + 1)) {
                ++skippedDraws_;
                continue;
            }
            SDL_Rect clip = r;
            if (op.clipped) SDL_IntersectRect(&r, &op.clip, &clip);
            if (clip.x != current.x || clip.y != current.y || clip.w != current.w ||
                clip.h != current.h) {
                SDL_RenderSetClipRect(renderer_, &clip);
                current = clip;
            }
            run(op);
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    if (intoKept) {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, keptTarget_, nullptr, nullptr);
    }
    for (SDL_Texture* t : doomedText_) SDL_DestroyTexture(t);
    doomedText_.clear();
    kept_ = std::move(now);
    keptClear_ = clear;
    keptValid_ = true;
    keptPixels_ = intoKept;
    lastDirect_ = !intoKept;
    texturedFills_ = false;
}

std::optional<SDL_Rect> SdlRenderer::coveredPixels(const DrawOp& op) {
    // A copy without blending writes the picture's pixels whatever lies under them; a fill of a
    // fully opaque colour blends to that colour. Turned, mirrored and general quads are not
    // looked at.
    const bool overwrites =
        (op.kind == DrawOp::Kind::Copy && op.texture && op.blend == SDL_BLENDMODE_NONE) ||
        (op.kind == DrawOp::Kind::Fill && op.color.a == 255);
    if (!overwrites) return std::nullopt;
    return pixelsInside(op);
}

std::optional<SDL_Rect> SdlRenderer::pixelsInside(const DrawOp& op) {
    if (op.kind != DrawOp::Kind::Fill && op.kind != DrawOp::Kind::Copy) return std::nullopt;
    // The pixels whose centres lie inside the rectangle, by a margin (a centre on an edge may go
    // either way).
    constexpr float kMargin = 1e-3f;
    const auto first = [](float edge) {
        return static_cast<int>(std::ceil(std::clamp(edge + kMargin - 0.5f, -1e6f, 1e6f)));
    };
    const auto last = [](float edge) {
        return static_cast<int>(std::floor(std::clamp(edge - kMargin - 0.5f, -1e6f, 1e6f)));
    };
    const int x0 = first(op.dst.x), x1 = last(op.dst.x + op.dst.w);
    const int y0 = first(op.dst.y), y1 = last(op.dst.y + op.dst.h);
    if (x1 < x0 || y1 < y0) return std::nullopt;
    SDL_Rect inner{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    if (op.clipped && !SDL_IntersectRect(&inner, &op.clip, &inner)) return std::nullopt;
    return inner;
}

std::optional<SDL_Color> SdlRenderer::blendedColour(SDL_Color under, SDL_Color over, int x, int y) {
    const auto key = [](SDL_Color c) {
        return static_cast<Uint32>(c.r) << 24 | static_cast<Uint32>(c.g) << 16 |
               static_cast<Uint32>(c.b) << 8 | c.a;
    };
    const Uint64 both = static_cast<Uint64>(key(under)) << 32 | key(over);
    if (auto it = blends_.find(both); it != blends_.end()) return it->second;
    // Drawn once on one pixel of the frame, as the frame would draw it, and read back: the
    // renderer's own rounding, whatever it is. The pixel lies where the colour is filled in
    // next. Drawn where the frame is drawn, it needs no drawing state the frame does not.
    std::optional<SDL_Color> result;
    const SDL_Rect pixel{x, y, 1, 1};
    SDL_RenderSetClipRect(renderer_, &pixel);
    const SDL_FRect area{static_cast<float>(x), static_cast<float>(y), 1, 1};
    fill(area, under, SDL_BLENDMODE_NONE);
    fill(area, over, SDL_BLENDMODE_BLEND);
    Uint32 value = 0;
    if (SDL_RenderReadPixels(renderer_, &pixel, SDL_PIXELFORMAT_ARGB8888, &value, 4) == 0)
        result = SDL_Color{static_cast<Uint8>(value >> 16), static_cast<Uint8>(value >> 8),
                           static_cast<Uint8>(value), static_cast<Uint8>(value >> 24)};
    // One that cannot be read is drawn as it is, not asked again.
    blends_.emplace(both, result);
    return result;
}

void SdlRenderer::dropKeptTarget() {
    if (keptTarget_) SDL_DestroyTexture(keptTarget_);
    keptTarget_ = nullptr;
    keptPixels_ = false;
}

SDL_FPoint SdlRenderer::toPixels(Vec2 world) const {
    return {world.x * scaleX_, frameHeight_ - world.y * scaleY_};
}

SDL_Texture* SdlRenderer::texture(const std::string& file, bool greyed) {
    // Names are resolved once they have been found; a name not found yet is looked up again once
    // files have been written, since resources may arrive after the first frame asked for them.
    const std::string nameKey = greyed ? file + "\n#grey" : file;
    if (auto it = byName_.find(nameKey); it != byName_.end()) return it->second;
    auto* files = FileUtils::getInstance();
    const unsigned generation = files->filesGeneration();
    if (generation != failedGeneration_) {
        // A file that could not be decoded may have been written again meanwhile.
        for (auto it = textures_.begin(); it != textures_.end();)
            it = it->second ? std::next(it) : textures_.erase(it);
        failedGeneration_ = generation;
    }
    if (auto it = missing_.find(nameKey); it != missing_.end() && it->second == generation)
        return nullptr;
    std::string path = files->fullPathForFilename(file);
    if (path.empty() && files->repairFile(file)) path = files->fullPathForFilename(file);
    if (path.empty()) {
        missing_[nameKey] = files->filesGeneration();
        return nullptr;
    }
    missing_.erase(nameKey);
    const std::string key = greyed ? path + "\n#grey" : path;
    if (auto it = textures_.find(key); it != textures_.end()) {
        if (it->second) byName_[nameKey] = it->second;
        return it->second;
    }
    auto load = [&](bool again) -> SDL_Texture* {
        SDL_Surface* s = nullptr;
        if (auto ahead = decoded_.find(key); !again && ahead != decoded_.end()) {
            s = ahead->second;
            decoded_.erase(ahead);
        } else {
            s = decodePicture(path, greyed, keepPixels_);
        }
        if (!s) return nullptr;
        SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
        if (t && hasNoSeeThroughPixel(s)) opaque_.insert(t);
        freePicture(s);
        return t;
    };
    SDL_Texture* tex = load(false);
    // A damaged file is written again from the program's copy and decoded once more.
    if (!tex && files->repairFile(file)) tex = load(true);
    if (tex) {
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
        byName_[nameKey] = tex;
    } else {
        log("renderer: cannot load %s: %s", path.c_str(), IMG_GetError());
    }
    // A picture that failed stays cached as null so a broken file is not decoded every frame.
    textures_.emplace(key, tex);
    return tex;
}

void SdlRenderer::quad(SDL_Texture* tex, const Affine& world, Size size, SDL_FRect uv,
                       Color4B color) {
    if (!clips_.empty() && clips_.back().empty) return;
    DrawOp op;
    op.texture = tex;
    op.color = SDL_Color{color.r, color.g, color.b, color.a};
    if (tex) SDL_GetTextureBlendMode(tex, &op.blend);
    // Local corners: bottom-left, bottom-right, top-right, top-left (y up); the picture's v runs
    // downward, so the top edge takes uv.y.
    const Vec2 local[4] = {{0, 0}, {size.width, 0}, {size.width, size.height}, {0, size.height}};
    SDL_FPoint px[4];
    for (int i = 0; i < 4; ++i) px[i] = toPixels(world.apply(local[i]));

    // Nearly every quad is a rectangle turned by some angle (no shear): those go through SDL's
    // copy and fill calls, which the software renderer blits far faster than general triangles.
    const float exX = px[1].x - px[0].x, exY = px[1].y - px[0].y;  // local x axis, in pixels
    const float eyX = px[3].x - px[0].x, eyY = px[3].y - px[0].y;  // local y axis (upward)
    const float lenX = std::sqrt(exX * exX + exY * exY), lenY = std::sqrt(eyX * eyX + eyY * eyY);
    const bool rectangular =
        lenX > 0 && lenY > 0 && std::abs(exX * eyX + exY * eyY) <= 1e-3f * lenX * lenY;
    bool made = false;
    if (rectangular) {
        const double angle = std::atan2(exY, exX) * 180.0 / 3.14159265358979323846;
        const bool upright = std::abs(angle) < 1e-3;
        // The picture's top edge lies along local +y; SDL draws it along the rectangle's top,
        // which after turning by `angle` points along (sin, -cos). Otherwise it is mirrored.
        const double rad = angle * 3.14159265358979323846 / 180.0;
        const bool flipV = eyX * std::sin(rad) - eyY * std::cos(rad) < 0;
        const float cx = px[0].x + (exX + eyX) * 0.5f, cy = px[0].y + (exY + eyY) * 0.5f;
        op.dst = SDL_FRect{cx - lenX * 0.5f, cy - lenY * 0.5f, lenX, lenY};
        if (!tex) {
            if (upright) {
                op.kind = DrawOp::Kind::Fill;
                made = true;
            }
        } else {
            int tw = 0, th = 0;
            SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
            op.src = SDL_Rect{
                static_cast<int>(std::lround(uv.x * tw)), static_cast<int>(std::lround(uv.y * th)),
                static_cast<int>(std::lround(uv.w * tw)), static_cast<int>(std::lround(uv.h * th))};
            if (upright && !flipV) {
                op.kind = DrawOp::Kind::Copy;
            } else {
                op.kind = DrawOp::Kind::CopyEx;
                op.angle = angle;
                op.flip = flipV ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
            }
            made = true;
        }
    }
    if (!made) {
        op.kind = DrawOp::Kind::Geometry;
        op.dst = {};
        const SDL_FPoint tc[4] = {
            {uv.x, uv.y + uv.h}, {uv.x + uv.w, uv.y + uv.h}, {uv.x + uv.w, uv.y}, {uv.x, uv.y}};
        for (int i = 0; i < 4; ++i) op.vertices[i] = SDL_Vertex{px[i], op.color, tc[i]};
    }
    if (!listing_) {
        run(op);
        return;
    }
    // Listed for renderChanged: where it may draw, a pixel of margin around its corners (the
    // rasteriser's rounding and a filtered edge stay inside).
    float x0 = px[0].x, x1 = px[0].x, y0 = px[0].y, y1 = px[0].y;
    for (const SDL_FPoint& p : px) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const auto clampPx = [](float v) { return static_cast<int>(std::clamp(v, -1e6f, 1e6f)); };
    const int bx0 = clampPx(std::floor(x0)) - 1, by0 = clampPx(std::floor(y0)) - 1;
    const int bx1 = clampPx(std::ceil(x1)) + 1, by1 = clampPx(std::ceil(y1)) + 1;
    SDL_Rect bounds{bx0, by0, bx1 - bx0, by1 - by0};
    const SDL_Rect frame{0, 0, keptW_, keptH_};
    if (!SDL_IntersectRect(&bounds, &frame, &bounds)) return;
    if (!clips_.empty()) {
        op.clipped = true;
        op.clip = clips_.back().rect;
        if (!SDL_IntersectRect(&bounds, &op.clip, &bounds)) return;
    }
    op.bounds = bounds;
    op.textKey = textKey_;
    listing_->push_back(std::move(op));
}

void SdlRenderer::fill(const SDL_FRect& area, SDL_Color c, SDL_BlendMode mode) {
    if (texturedFills_ && !white_) {
        // Sampled as the pictures are (filtered, a size that is no power of two: the driver
        // draws such pictures its own way), and white wherever it is sampled.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 3, 32, SDL_PIXELFORMAT_ARGB8888);
        if (s) {
            SDL_FillRect(s, nullptr, 0xffffffffu);
            white_ = SDL_CreateTextureFromSurface(renderer_, s);
            SDL_FreeSurface(s);
        }
        if (white_) SDL_SetTextureScaleMode(white_, SDL_ScaleModeLinear);
    }
    if (texturedFills_ && white_) {
        SDL_SetTextureBlendMode(white_, mode);
        SDL_SetTextureColorMod(white_, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(white_, c.a);
        SDL_RenderCopyF(renderer_, white_, nullptr, &area);
        return;
    }
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_SetRenderDrawBlendMode(renderer_, mode);
    SDL_RenderFillRectF(renderer_, &area);
}

void SdlRenderer::run(const DrawOp& op) {
    SDL_Texture* tex = op.texture;
    const SDL_Color c = op.color;
    switch (op.kind) {
        case DrawOp::Kind::Fill:
            fill(op.dst, c, SDL_BLENDMODE_BLEND);
            return;
        case DrawOp::Kind::Copy:
        case DrawOp::Kind::CopyEx:
            SDL_SetTextureBlendMode(tex, op.blend);
            SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(tex, c.a);
            if (op.kind == DrawOp::Kind::Copy) {
                SDL_RenderCopyF(renderer_, tex, &op.src, &op.dst);
            } else {
                SDL_RenderCopyExF(renderer_, tex, &op.src, &op.dst, op.angle, nullptr, op.flip);
            }
            SDL_SetTextureColorMod(tex, 255, 255, 255);
            SDL_SetTextureAlphaMod(tex, 255);
            return;
        case DrawOp::Kind::Geometry: {
            if (tex) {
                SDL_SetTextureBlendMode(tex, op.blend);
            } else {
                SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
            }
            static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
            SDL_RenderGeometry(renderer_, tex, op.vertices, 4, kIndices, 6);
            return;
        }
    }
}

bool SdlRenderer::DrawOp::operator==(const DrawOp& o) const {
    const auto sameRect = [](const SDL_Rect& a, const SDL_Rect& b) {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
    };
    const auto sameF = [](const SDL_FRect& a, const SDL_FRect& b) {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
    };
    if (kind != o.kind || textKey != o.textKey || blend != o.blend || color.r != o.color.r ||
        color.g != o.color.g || color.b != o.color.b || color.a != o.color.a ||
        clipped != o.clipped || (clipped && !sameRect(clip, o.clip)) || !sameRect(bounds, o.bounds))
        return false;
    // A text texture may be evicted and made again at another address with the same pixels.
    if (textKey.empty() && texture != o.texture) return false;
    switch (kind) {
        case Kind::Fill:
            return sameF(dst, o.dst);
        case Kind::Copy:
            return sameRect(src, o.src) && sameF(dst, o.dst);
        case Kind::CopyEx:
            return sameRect(src, o.src) && sameF(dst, o.dst) && angle == o.angle && flip == o.flip;
        case Kind::Geometry:
            for (int i = 0; i < 4; ++i) {
                const SDL_Vertex &a = vertices[i], &b = o.vertices[i];
                if (a.position.x != b.position.x || a.position.y != b.position.y ||
                    a.tex_coord.x != b.tex_coord.x || a.tex_coord.y != b.tex_coord.y ||
                    a.color.r != b.color.r || a.color.g != b.color.g || a.color.b != b.color.b ||
                    a.color.a != b.color.a)
                    return false;
            }
            return true;
    }
    return false;
}

void SdlRenderer::drawTexture(const std::string& file, const Rect& textureRect, const Affine& world,
                              Size size, Color4B color, BlendMode blend, bool greyed) {
    SDL_Texture* tex = texture(file, greyed);
    if (!tex || color.a == 0) return;
    int tw = 0, th = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    if (tw <= 0 || th <= 0) return;
    SDL_FRect uv{0, 0, 1, 1};
    if (textureRect.size.width > 0 && textureRect.size.height > 0) {
        uv = {textureRect.origin.x * contentScale_ / static_cast<float>(tw),
              textureRect.origin.y * contentScale_ / static_cast<float>(th),
              textureRect.size.width * contentScale_ / static_cast<float>(tw),
              textureRect.size.height * contentScale_ / static_cast<float>(th)};
        // Points times the content scale can land a rounding step past the picture's edge, and
        // SDL_RenderGeometry refuses (draws nothing for) texture co-ordinates outside [0, 1].
        uv.x = std::clamp(uv.x, 0.f, 1.f);
        uv.y = std::clamp(uv.y, 0.f, 1.f);
        uv.w = std::clamp(uv.w, 0.f, 1.f - uv.x);
        uv.h = std::clamp(uv.h, 0.f, 1.f - uv.y);
    }
    // An opaque picture drawn at full opacity looks the same copied as blended, and copying is
    // far cheaper for the software renderer (the table's carpet covers the whole window).
    const bool replaces = blend != BlendMode::Additive && color.a == 255 && isOpaque(tex);
    SDL_SetTextureBlendMode(tex, replaces ? SDL_BLENDMODE_NONE : sdlBlend(blend));
    quad(tex, world, size, uv, color);
}

void SdlRenderer::drawRect(const Affine& world, Size size, Color4B color) {
    if (color.a == 0) return;
    quad(nullptr, world, size, {0, 0, 0, 0}, color);
}

const SdlRenderer::TextEntry* SdlRenderer::textTexture(const Label& label, Color4B color) {
    const TextStyle& style = label.getStyle();
    const Color4B ol = label.getOutlineColor();
    const float scale = scaleY_;
    // Keyed by the font as the label names it: the file is looked up only to render a new entry.
    std::string key = style.font;
    key += style.systemFont ? "\n1," : "\n0,";
    key += std::to_string(fontPixelSize(style, scale)) + ',' +
           std::to_string(std::lround(style.lineWidth * scale)) + ',' +
           std::to_string(static_cast<int>(style.alignment)) + ',' +
           std::to_string(std::lround(style.outline * scale)) + ',' + std::to_string(color.r) +
           ',' + std::to_string(color.g) + ',' + std::to_string(color.b) + ',' +
           std::to_string(ol.r) + ',' + std::to_string(ol.g) + ',' + std::to_string(ol.b) + ',' +
           std::to_string(ol.a) + '\n' + label.getString();
    if (auto it = textIndex_.find(key); it != textIndex_.end()) {
        textLru_.splice(textLru_.begin(), textLru_, it->second);
        return &*it->second;
    }
    SDL_Surface* s = renderTextSurface(fonts_, label.getString(), style, scale,
                                       SDL_Color{color.r, color.g, color.b, 255},
                                       SDL_Color{ol.r, ol.g, ol.b, ol.a});
    if (!s) return nullptr;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, s);
    TextEntry entry{key, tex, s->w, s->h};
    SDL_FreeSurface(s);
    if (!tex) return nullptr;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    textLru_.push_front(std::move(entry));
    textIndex_[key] = textLru_.begin();
    while (textLru_.size() > textLimit_) {
        // A texture listed for this frame is still to be drawn.
        if (listing_) {
            doomedText_.push_back(textLru_.back().texture);
        } else {
            SDL_DestroyTexture(textLru_.back().texture);
        }
        textIndex_.erase(textLru_.back().key);
        textLru_.pop_back();
    }
    return &textLru_.front();
}

void SdlRenderer::drawLabel(const Label& label, const Affine& world, Color4B color) {
    if (label.getString().empty() || color.a == 0) return;
    const TextEntry* e = textTexture(label, color);
    if (!e) return;
    // The text is rendered at pixel size and drawn at its point size, aligned in the content
    // rectangle horizontally by the label's alignment and against its top edge.
    const float tw = static_cast<float>(e->width) / scaleY_;
    const float th = static_cast<float>(e->height) / scaleY_;
    const Size box = label.getContentSize();
    float x = 0;
    switch (label.getStyle().alignment) {
        case TextHAlignment::CENTER:
            x = (box.width - tw) / 2;
            break;
        case TextHAlignment::RIGHT:
            x = box.width - tw;
            break;
        case TextHAlignment::LEFT:
            break;
    }
    const float y = box.height - th;
    if (listing_) textKey_ = e->key;
    quad(e->texture, world * translate(x, y), {tw, th}, {0, 0, 1, 1},
         Color4B{255, 255, 255, color.a});
    textKey_.clear();
}

void SdlRenderer::pushClip(const Rect& worldRect) {
    const SDL_FPoint a = toPixels(worldRect.origin);
    const SDL_FPoint b = toPixels({worldRect.getMaxX(), worldRect.getMaxY()});
    const int x0 = static_cast<int>(std::floor(std::min(a.x, b.x)));
    const int y0 = static_cast<int>(std::floor(std::min(a.y, b.y)));
    const int x1 = static_cast<int>(std::ceil(std::max(a.x, b.x)));
    const int y1 = static_cast<int>(std::ceil(std::max(a.y, b.y)));
    Clip clip{{x0, y0, x1 - x0, y1 - y0}, x1 <= x0 || y1 <= y0};
    if (!clips_.empty()) {
        const Clip& outer = clips_.back();
        SDL_Rect inter;
        if (outer.empty || clip.empty || !SDL_IntersectRect(&outer.rect, &clip.rect, &inter)) {
            clip.empty = true;
        } else {
            clip.rect = inter;
        }
    }
    clips_.push_back(clip);
    // A listed draw keeps its clip and sets it when it is drawn.
    if (!clip.empty && !listing_) SDL_RenderSetClipRect(renderer_, &clip.rect);
}

void SdlRenderer::popClip() {
    if (clips_.empty()) return;
    clips_.pop_back();
    if (listing_) return;
    if (clips_.empty()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
    } else if (!clips_.back().empty) {
        SDL_RenderSetClipRect(renderer_, &clips_.back().rect);
    }
}

bool saveRendererImage(SDL_Renderer* renderer, const std::string& path) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    const bool bmp = path.size() >= 4 && path.compare(path.size() - 4, 4, ".bmp") == 0;
    bool ok = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels,
                                   s->pitch) == 0 &&
              (bmp              ? SDL_SaveBMP(s, path.c_str())
               : imageLibrary() ? imageLibrary()->savePng(s, path.c_str())
                                : -1) == 0;
    if (!ok) log("screenshot: cannot save %s: %s", path.c_str(), SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace engine
