#pragma once
// A folder of the test process's own under the system's temporary folder: made at the first call
// for a prefix, kept for the later tests of the same process (CTest runs every case in a process
// of its own, and a fixture may fill its folder once), and removed with all it holds when the
// process ends normally.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace testsupport {

inline const std::string& processTempDir(const std::string& prefix) {
    struct Folder {
        std::string path;
        pid_t owner = ::getpid();
        Folder() = default;
        Folder(const Folder&) = delete;
        Folder& operator=(const Folder&) = delete;
        // A child that was forked and ends with exit() leaves its parent's folder alone.
        ~Folder() {
            if (path.empty() || owner != ::getpid()) return;
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static std::map<std::string, Folder> folders;
    Folder& folder = folders[prefix];
    if (folder.path.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            // No folder of its own: the callers' writes then fail and say where.
            pattern = (std::filesystem::temp_directory_path() / (prefix + "unmade")).string();
        }
        folder.path = pattern;
    }
    return folder.path;
}

}  // namespace testsupport
