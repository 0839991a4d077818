#include "engine/core/ResourceFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/Base64.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

std::string withSlash(std::string p) {
    if (!p.empty() && p.back() != '/') p.push_back('/');
    return p;
}

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Decodes in slices through one small buffer that stays in cache, and writes each slice: no
// allocation and no page faults for a whole decoded copy of a large file. Padding is only
// accepted in the last slice, so a slice boundary cannot hide a '=' in the middle of the text.
// 0 when written whole, kBadPayload for text that is not Base64, else the errno of the write.
constexpr int kBadPayload = -1;
int decodeTo(int fd, std::string_view text) {
    constexpr std::size_t kSliceText = 256 * 1024;  // a multiple of 4
    thread_local std::vector<unsigned char> buffer(kSliceText / 4 * 3);
    while (!text.empty()) {
        const bool last = text.size() <= kSliceText;
        const std::string_view slice = text.substr(0, last ? text.size() : kSliceText);
        if (!last && slice.back() == '=') return kBadPayload;
        const auto n = base64DecodeInto(slice, buffer.data());
        if (!n) return kBadPayload;
        if (!writeAll(fd, buffer.data(), *n)) return errno != 0 ? errno : EIO;
        text.remove_prefix(slice.size());
    }
    return 0;
}

// One line for a file that cannot be written, once per cause: with a full disk every file fails
// the same way, and the first says it for all of them.
void reportWriteFailure(const std::string& writableRoot, const std::string& name, int error) {
    const std::string condition = writeFailureCondition(error);
    logOncePer("resource files: " + condition,
               "resources: cannot write the game's files in %sResources (%s, first at %s); "
               "further files that fail for this reason are not listed",
               withSlash(writableRoot).c_str(), std::strerror(error), name.c_str());
}

// A name for the temporary file that no other writer in this process picks at the same time.
std::string temporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return target + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

bool isSafeRelativeName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            if (c == '\0' || c == '\\') return false;
        }
        start = end + 1;
    }
    return true;
}

std::string resourceFilePath(const std::string& writableRoot, const std::string& name,
                             const std::string& bucket, const std::string& kind) {
    if (writableRoot.empty() || !isSafeRelativeName(name)) return {};
    const std::string resources = withSlash(writableRoot) + "Resources/";
    if (kind == "resolution") {
        if (!isSafeRelativeName(bucket) || bucket.find('/') != std::string::npos) return {};
        return resources + bucket + "/" + name;
    }
    if (kind == "snd" || kind == "font") return resources + name;
    return {};
}

bool saveResourceFile(const std::string& writableRoot, const std::string& name,
                      std::string_view base64Payload, const std::string& bucket,
                      const std::string& kind) {
    const std::string target = resourceFilePath(writableRoot, name, bucket, kind);
    if (target.empty()) {
        log("resource file refused: name \"%s\", bucket \"%s\", kind \"%s\"", name.c_str(),
            bucket.c_str(), kind.c_str());
        return false;
    }
    if (base64Payload.size() % 4 != 0) {
        log("resource file %s: payload is not valid Base64", name.c_str());
        return false;
    }
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (ec) {
        reportWriteFailure(writableRoot, name, ec.value());
        return false;
    }
    const std::string part = temporaryName(target);
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        reportWriteFailure(writableRoot, name, errno);
        return false;
    }
    int failure = decodeTo(fd, base64Payload);
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(part.c_str(), target.c_str()) != 0) {
        failure = errno;
        // A directory standing where the file belongs (made by hand, or by an old version) is
        // never one of ours: it goes, and the file takes its place.
        if ((failure == EISDIR || failure == ENOTEMPTY || failure == EEXIST) &&
            fs::is_directory(fs::symlink_status(target, ec))) {
            fs::remove_all(target, ec);
            if (!ec && ::rename(part.c_str(), target.c_str()) == 0) failure = 0;
        }
    }
    if (failure == 0) {
        FileUtils::getInstance()->noteFilesWritten();
        return true;
    }
    ::unlink(part.c_str());
    if (failure == kBadPayload) {
        log("resource file %s: payload is not valid Base64", name.c_str());
    } else {
        reportWriteFailure(writableRoot, name, failure);
    }
    return false;
}

bool removeResourceDirectory(const std::string& writableRoot, const std::string& path) {
    if (writableRoot.empty() || path.empty()) return false;
    std::error_code ec;
    std::string rootText = writableRoot;
    while (rootText.size() > 1 && rootText.back() == '/') rootText.pop_back();
    const fs::path root = fs::weakly_canonical(fs::path(rootText), ec).lexically_normal();
    if (ec || root.empty() || root == root.root_path()) return false;
    fs::path p(path);
    if (p.is_relative()) p = root / p;
    // Resolve what exists of the path (symbolic links included), then demand it lies strictly
    // below the root: "..", a link that leads out, or the root itself are refused.
    const fs::path target = fs::weakly_canonical(p, ec).lexically_normal();
    if (ec) return false;
    auto [rootEnd, targetIt] =
        std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    const bool inside = rootEnd == root.end() && targetIt != target.end() &&
                        !(targetIt->empty() && std::next(targetIt) == target.end());
    if (!inside) {
        log("resource directory %s refused: not inside %s", path.c_str(), writableRoot.c_str());
        return false;
    }
    fs::remove_all(target, ec);
    if (ec) {
        log("resource directory %s: %s", path.c_str(), ec.message().c_str());
    }
    return !fs::exists(fs::symlink_status(target));
}

}  // namespace engine
