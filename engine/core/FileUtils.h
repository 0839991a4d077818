#pragma once
// Resource files: the writable directory, the search paths (the packaged assets stay searchable
// after them), and lookups of relative resource names.

#include <optional>
#include <string>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();

    // The per-application writable directory; always ends with a '/'. Created when set.
    void setWritablePath(const std::string& path);
    const std::string& getWritablePath() const { return writablePath_; }

    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }
    void addSearchPath(const std::string& path);
    // The packaged assets, searched after the search paths; empty for none.
    void setDefaultResourceRootPath(const std::string& path);
    const std::string& getDefaultResourceRootPath() const { return defaultRoot_; }

    // The full path of an existing file: an absolute path is taken as it is; a relative name is
    // tried under each search path in order, then under the packaged assets. Empty when missing.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const;
    std::optional<std::string> getStringFromFile(const std::string& name) const;
    static bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

private:
    std::string writablePath_;
    std::vector<std::string> searchPaths_;
    std::string defaultRoot_;
};

}  // namespace engine
