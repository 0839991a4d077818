/*
 * Turns resource names into full paths by probing the file system on each call, and reads whole
 * files through that same lookup. Changing the search paths or the packaged root, or a successful
 * repair, raises the generation counter, so that callers remembering failed lookups try again.
 */
#include "engine/core/FileUtils.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace engine {
namespace {
// "res" becomes "res/"; an empty path stays empty, so names joined to it resolve against the
// working directory, not "/".
std::string withSlash(std::string p) {
    if (!p.empty() && p.back() != '/') p.push_back('/');
    return p;
}
bool isRegularFile(const std::string& p) {
    // The error code overload returns false on failure instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}
}  // namespace

void FileUtils::setRepairHandler(RepairHandler handler) {
    repair_ = std::move(handler);
    repairAsked_.clear();
}

bool FileUtils::repairFile(const std::string& name) {
    // The name is recorded before the handler runs, so a failed repair is not retried until a new
    // handler is set.
    if (!repair_ || name.empty() || !repairAsked_.insert(name).second) return false;
    if (!repair_(name)) return false;
    noteFilesWritten();
    return true;
}

void FileUtils::setWritablePath(const std::string& path) {
    writablePath_ = withSlash(path);
    std::error_code ec;
    if (!writablePath_.empty()) std::filesystem::create_directories(writablePath_, ec);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    searchPaths_.clear();
    for (auto& p : paths) searchPaths_.push_back(withSlash(p));
    noteFilesWritten();
}

void FileUtils::addSearchPath(const std::string& path) {
    searchPaths_.push_back(withSlash(path));
    noteFilesWritten();
}

void FileUtils::setDefaultResourceRootPath(const std::string& path) {
    defaultRoot_ = path.empty() ? std::string() : withSlash(path);
    noteFilesWritten();
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return {};
    // A missing absolute path never falls back to the search paths.
    if (isAbsolutePath(name)) return isRegularFile(name) ? name : std::string();
    for (auto& dir : searchPaths_) {
        std::string p = dir + name;
        if (isRegularFile(p)) return p;
    }
    if (!defaultRoot_.empty() && isRegularFile(defaultRoot_ + name)) return defaultRoot_ + name;
    return {};
}

bool FileUtils::isFileExist(const std::string& name) const {
    return !fullPathForFilename(name).empty();
}

std::optional<std::string> FileUtils::getStringFromFile(const std::string& name) const {
    std::string full = fullPathForFilename(name);
    if (full.empty()) return std::nullopt;
    std::ifstream in(full, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    // An empty file yields an empty string, distinct from nullopt.
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace engine
