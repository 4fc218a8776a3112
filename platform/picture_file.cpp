#include "platform/picture_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string withError(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// Reads from `total` on until the end of the file or until `bytes` is full.
bool readInto(int fd, std::vector<std::uint8_t>& bytes, std::size_t& total, int& error)
{
    while (total < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + total, bytes.size() - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool readPictureFile(const char* fileName, std::vector<std::uint8_t>& bytes, std::string& reason)
{
    bytes.clear();
    if (fileName == nullptr || *fileName == '\0') {
        reason = "no file name";
        return false;
    }
    // Non-blocking, so that a FIFO or a device under the picture's name cannot
    // hold the program; it is refused by the type check below.
    FileDescriptor file(open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        reason = withError("cannot open", errno);
        return false;
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0) {
        reason = withError("cannot read", errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    if (status.st_size < 0 || static_cast<unsigned long long>(status.st_size) > kMaxPictureFileBytes) {
        reason = "larger than 64 MiB";
        return false;
    }
    if (status.st_size == 0) {
        reason = "empty file";
        return false;
    }
    // One byte more than the size, to notice a file that grew since fstat; if it
    // did, read on to the limit and see whether it stays within.
    const std::size_t expected = static_cast<std::size_t>(status.st_size);
    bytes.resize(expected + 1);
    std::size_t total = 0;
    int error = 0;
    bool readOk = readInto(file.get(), bytes, total, error);
    if (readOk && total > expected) {
        bytes.resize(kMaxPictureFileBytes + 1);
        readOk = readInto(file.get(), bytes, total, error);
        if (readOk && total > kMaxPictureFileBytes) {
            reason = "larger than 64 MiB";
            bytes.clear();
            return false;
        }
    }
    if (!readOk) {
        reason = withError("cannot read", error);
        bytes.clear();
        return false;
    }
    bytes.resize(total);
    if (total == 0) {
        reason = "empty file";
        return false;
    }
    return true;
}
