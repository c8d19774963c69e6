#pragma once
// An open file descriptor that is closed when its owner goes.

#include <unistd.h>

namespace publish {

class Descriptor {
public:
    explicit Descriptor(int value) : value_(value) {}
    ~Descriptor() {
        if (value_ >= 0)
            close(value_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return value_; }
    // Hands the descriptor over: the caller closes it.
    int release() {
        const int value = value_;
        value_ = -1;
        return value;
    }

private:
    int value_;
};

}  // namespace publish
