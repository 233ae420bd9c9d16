#pragma once
// A 2D drawing that a rolling position or product keeps built until a change drops it. The
// drawing layer derives its templates from this; the rolling model only owns, copies and frees
// them.

#include <memory>

class CCachedDrawing {
public:
    virtual ~CCachedDrawing() = default;
    // A copy for a copied product (the drawing's copy constructor).
    virtual std::unique_ptr<CCachedDrawing> Clone() const = 0;
    // Scales the whole drawing about the origin (the cold copy of a warm template).
    virtual void Scale(double factor) = 0;
    // 1 on the cold copy, 0 on the warm drawing.
    virtual void SetColdFlag(int cold) = 0;

protected:
    CCachedDrawing() = default;
    CCachedDrawing(const CCachedDrawing&) = default;
    CCachedDrawing& operator=(const CCachedDrawing&) = default;
};
