// CBem::Clone: it needs every class of the class-code table, so it lives apart from the base.

#include "drawing/dimensions/Bem.h"
#include "drawing/dimensions/BemGde.h"
#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/dimensions/BemRising.h"
#include "drawing/dimensions/BemText.h"

namespace {

// A copy by the class's copy constructor; null when the object is not of that class.
template <class T>
std::unique_ptr<CBem> CopyAs(const CBem& source)
{
    const T* typed = DynamicDowncast<T>(&source);
    return typed ? std::make_unique<T>(*typed) : nullptr;
}

} // namespace

std::unique_ptr<CBem> CBem::Clone() const
{
    switch (m_type) {
    case BEM_TYPE_TEXT:
        return CopyAs<CBemText>(*this);
    case BEM_TYPE_HORZ:
        return CopyAs<CBemHorz>(*this);
    case BEM_TYPE_VERT:
        return CopyAs<CBemVert>(*this);
    case BEM_TYPE_RADIUS:
        return CopyAs<CBemRadius>(*this);
    case BEM_TYPE_GUIDE_TEXT:
        return CopyAs<CBemGuideText>(*this);
    case BEM_TYPE_ANGULAR:
        return CopyAs<CBemAngular>(*this);
    case BEM_TYPE_GDE:
        return CopyAs<CBemGde>(*this);
    case BEM_TYPE_RISING:
        return CopyAs<CBemRising>(*this);
    case BEM_TYPE_FLAG:
        return CopyAs<CBemFlag>(*this);
    case BEM_TYPE_PARALLEL:
        return CopyAs<CBemParallel>(*this);
    default:
        return nullptr; // 0 (a bare CBem, a CBemWinkel) and anything above 10
    }
}
