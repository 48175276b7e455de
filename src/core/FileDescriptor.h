// Owns what open() and its kin return.
#pragma once

#include <unistd.h>

#include <utility>

namespace PAL {

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : m_Descriptor(descriptor) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool IsOpen() const { return m_Descriptor >= 0; }
    int Get() const { return m_Descriptor; }
    // For writers: some file systems report a failed write only here.
    bool Close() { return IsOpen() && close(std::exchange(m_Descriptor, -1)) == 0; }

private:
    int m_Descriptor;
};

} // namespace PAL
