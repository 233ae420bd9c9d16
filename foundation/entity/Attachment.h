#pragma once
// Something hung on an entity by another subsystem (drawing state, GPU buffers, wireframe,
// mesh, product link). The geometry classes never know the concrete kinds; each kind decides
// whether a copy of its entity gets a clone of it.

#include <memory>

class CAttachment {
public:
    virtual ~CAttachment() = default;
    // Whether a copy of the owning entity receives a clone of this attachment.
    virtual bool KeepOnCopy() const = 0;
    // A new copy, or null when there is nothing worth copying.
    virtual std::unique_ptr<CAttachment> Clone() const = 0;

protected:
    CAttachment() = default;
    CAttachment(const CAttachment&) = default;
    CAttachment& operator=(const CAttachment&) = default;
};
