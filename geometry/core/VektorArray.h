#pragma once
// A serializable array of vectors, stored like CVertexArray.

#include "geometry/core/VertexArray.h"

class CVektorArray : public TCoordArray<CVektor> {
    DECLARE_SERIAL(CVektorArray)

public:
    using TCoordArray::TCoordArray;
    CVektorArray() = default;

    void Serialize(CArchive& ar) override;
};
