#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quillmere {

// Owns a POSIX file descriptor and closes it once. close() reports the error
// of the final close, which matters after a write: some file systems only
// report a failed write there.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_descriptor = std::exchange(other.m_descriptor, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    bool valid() const { return m_descriptor >= 0; }
    int get() const { return m_descriptor; }

    // Returns 0, or the errno of a failed close. The descriptor is gone either way.
    int close()
    {
        if (m_descriptor < 0)
            return 0;
        const int result = ::close(std::exchange(m_descriptor, -1));
        return result == 0 ? 0 : errno;
    }

private:
    void reset()
    {
        if (m_descriptor >= 0)
            ::close(std::exchange(m_descriptor, -1));
    }

    int m_descriptor = -1;
};

}
