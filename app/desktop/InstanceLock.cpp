#include "app/desktop/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace desktop {

InstanceLock::InstanceLock(const std::string& directory) {
    const std::string dir =
        directory.empty() || directory.back() == '/' ? directory : directory + "/";
    const std::string path = dir + "instance.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == EROFS || errno == EACCES)) {
        // A data directory this copy cannot write to: it only reads there, so it shares the lock
        // with other readers and keeps out of the way of a copy that writes.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            held_ = true;  // no copy ever wrote here since the lock came in
            return;
        }
    }
    if (fd < 0) {
        why_ = "cannot take the lock " + path + " (" + std::strerror(errno) + ")";
        return;
    }
    const bool writer = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    if (::flock(fd, (writer ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        why_ = err == EWOULDBLOCK
                   ? "another copy of the game is running on " + dir +
                         "; close it first, or start this one with --data-dir DIR"
                   : "cannot take the lock " + path + " (" + std::strerror(err) + ")";
        return;
    }
    fd_ = fd;
    held_ = true;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace desktop
