#pragma once
// The reference-counted base of every graphic object: a new object holds
// its creator's reference; the Release that brings the count to 0 deletes it.
// Counts are plain integers: objects live on the user-interface thread only.

#include "Platform/Core/Assert.h"

#include <cstdint>

namespace vcl {

class TRefCountClass {
public:
    TRefCountClass() = default;
    TRefCountClass(const TRefCountClass&) = delete;
    TRefCountClass& operator=(const TRefCountClass&) = delete;
    // No check here: a destructor must not throw, and assertions may.
    virtual ~TRefCountClass() = default;

    std::int32_t AddRef() { return ++RefCount; }
    std::int32_t Release()
    {
        MZR_ASSERT(RefCount != 0);
        const std::int32_t n = --RefCount;
        if (n == 0)
            delete this;
        return n;
    }
    std::int32_t GetRefCount() const { return RefCount; }

private:
    std::int32_t RefCount = 1;
};

} // namespace vcl
