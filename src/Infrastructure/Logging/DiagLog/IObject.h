// Diagnostic ids, by which the messages name networks and kernels.
#pragma once

#include <cstdint>

namespace DiagLog {

class IObject {
public:
    virtual uint64_t getDiagID() const = 0;
    virtual ~IObject() = default;
};

class IIDGenerator {
public:
    virtual uint64_t generate() const = 0;
    virtual ~IIDGenerator() = default;
};

// Counts from 0, once for the whole process; safe from any thread.
class GlobalSeqIDGenerator : public IIDGenerator {
public:
    static uint64_t generateID();
    uint64_t generate() const override { return generateID(); }
};

// An id drawn at construction.
class GlobalSeqID {
public:
    operator uint64_t() const { return m_Id; }

private:
    uint64_t m_Id = GlobalSeqIDGenerator::generateID();
};

} // namespace DiagLog
