#pragma once
// Resource files: the writable directory, the search paths (the packaged assets stay searchable
// after them), and lookups of relative resource names.

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/ProcessWide.h"

namespace engine {

// Process-wide: made by EngineObjects; getInstance() is the one it made.
class FileUtils : public ProcessWide<FileUtils> {
  public:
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

    // Writes a resource again from a copy the program carries, for a file that could not be
    // loaded (missing, truncated, damaged). It gets the name the loader asked for, relative or
    // full, and returns true when the file was written again.
    using RepairHandler = std::function<bool(const std::string& name)>;
    void setRepairHandler(RepairHandler handler);
    // Asks the handler once per name for the rest of the run (a second failure of the same file
    // is not repaired again); true when the file was written again and is worth loading once more.
    bool repairFile(const std::string& name);

    // Whoever writes resource files (the extraction, a repair) says so here, once per batch or
    // file. Lookups that found nothing are remembered until then instead of being tried on every
    // frame: a picture that is missing now is looked for again only after something was written.
    // Changing the search paths counts as well. Safe to call from any thread.
    void noteFilesWritten() { generation_.fetch_add(1, std::memory_order_release); }
    // Changes whenever a lookup may find something else than before.
    unsigned filesGeneration() const { return generation_.load(std::memory_order_acquire); }

  private:
    std::string writablePath_;
    std::vector<std::string> searchPaths_;
    std::string defaultRoot_;
    RepairHandler repair_;
    std::set<std::string> repairAsked_;
    std::atomic<unsigned> generation_{0};
};

}  // namespace engine
