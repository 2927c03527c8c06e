#pragma once

#include <unistd.h>

namespace kwikup {

// An open file descriptor that is closed when it goes out of scope, on every road out.
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int descriptor) : descriptor_(descriptor) {}
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    // The descriptor, -1 when the open failed.
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

}  // namespace kwikup
