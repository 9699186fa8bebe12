// Feeds arbitrary bytes to SummaryReader as a stream that grows in two steps
// and then shrinks. Whatever the bytes, the reader must not crash, must end in
// the same state as a reader that saw the whole file at once, and must not
// change when the file shrinks below what it has read.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "readcore/summary_stream.h"

namespace {

class ScratchFile {
public:
    ScratchFile() {
        const char* folder = std::getenv("TMPDIR");
        path_ = std::string(folder && *folder ? folder : "/tmp") + "/summary-reader-fuzz-XXXXXX";
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) std::abort();
    }
    ~ScratchFile() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void resize(std::size_t size) {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) std::abort();
    }
    void writeAt(std::size_t offset, const std::uint8_t* bytes, std::size_t size) {
        while (size > 0) {
            ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
            if (written <= 0) std::abort();
            bytes += written;
            offset += static_cast<std::size_t>(written);
            size -= static_cast<std::size_t>(written);
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

bool sameState(const tidvane::SummaryReader& a, const tidvane::SummaryReader& b) {
    return a.records() == b.records() && a.entries() == b.entries() && a.currentPath() == b.currentPath() &&
           a.finishedRoots() == b.finishedRoots() && a.totalRoots() == b.totalRoots() && a.done() == b.done();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFile file;
    if (size < 2) return 0;
    // The first two bytes choose where the stream is cut between two reads.
    std::size_t split = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % (size - 1);
    const std::uint8_t* stream = data + 2;
    const std::size_t length = size - 2;

    file.resize(0);
    file.writeAt(0, stream, split);
    tidvane::SummaryReader incremental;
    incremental.update(file.path());
    file.writeAt(split, stream + split, length - split);
    incremental.update(file.path());

    tidvane::SummaryReader whole;
    whole.update(file.path());
    if (!sameState(incremental, whole)) std::abort();

    // A stream cut back below what was read brings nothing back.
    file.resize(split);
    incremental.update(file.path());
    if (!sameState(incremental, whole)) std::abort();
    return 0;
}
