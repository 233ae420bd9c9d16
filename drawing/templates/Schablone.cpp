/*
 * Copies, scales, measures and stores a template drawing; the geometry itself is put in by
 * builders through AddGeometry, SetGeometry and AddDimension. A cached template is cloned through
 * the copy constructor, and since members and dimensions are deep copies, scaling the clone leaves
 * the original as it was. The writing and reading halves of Serialize must match field by field,
 * because the two derived classes put their fixed trailer directly behind the base part.
 */
#include "drawing/templates/Schablone.h"

#include "drawing/dimensions/Bem.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "platform/Archive.h"
#include "platform/ArchiveException.h"

#include <atomic>
#include <cmath>

IMPLEMENT_SERIAL(CSchablone, CObject, 0)
IMPLEMENT_SERIAL(CMittelschnitt, CSchablone, 0)
IMPLEMENT_SERIAL(CSQuerschnitt, CSchablone, 0)

namespace {

constexpr std::int32_t kStoredVersion = 1;

bool IsFiniteBox(const SBox2D& b)
{
    return std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) && std::isfinite(b.ymax);
}

// Reads a framework object array inline (count + one object record each), each element of
// class T or derived; null elements are left out. Another class is an archive error.
template <class T>
std::vector<std::unique_ptr<T>> ReadObjectArray(CArchive& ar)
{
    const std::uint64_t count = ar.ReadCount(2); // a null tag takes two bytes
    std::vector<std::unique_ptr<T>> out;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::unique_ptr<CObject> obj = ar.ReadOwnedObject(nullptr);
        if (!obj)
            continue;
        // The check comes before release, so on a wrong class obj still owns the object and frees
        // it while the exception leaves.
        if (!obj->IsKindOf(T::GetThisClass()))
            throw CArchiveException(CArchiveException::badClass, ar.GetFileName());
        out.emplace_back(static_cast<T*>(obj.release()));
    }
    return out;
}

void WriteZeros(CArchive& ar, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        ar << std::uint8_t{0};
}

void SkipBytes(CArchive& ar, std::size_t n)
{
    // The buffer limits n to 32. The callers pass 16, 24 and 4 + 16 = 20 bytes; a longer skip
    // needs a larger buffer.
    std::uint8_t buffer[32];
    ar.ReadExact(buffer, n);
}

} // namespace

std::uint64_t CSchablone::NextSerial()
{
    static std::atomic<std::uint64_t> next{1}; // builders run on several threads
    // Relaxed order is enough: the counter only has to give distinct numbers, and no other data is
    // published through it.
    return next.fetch_add(1, std::memory_order_relaxed);
}

CSchablone::CSchablone() = default;

// m_serial is left out of the list, so its default initialiser runs and the copy draws a new
// number instead of taking over the source's.
CSchablone::CSchablone(const CSchablone& source)
    : CObject(),
      CCachedDrawing(),
      kind(source.kind),
      scaledCopy(source.scaledCopy),
      name(source.name),
      sourceProduct(source.sourceProduct),
      sourcePosition(source.sourcePosition)
{
    // Null members are skipped, so the copy can hold fewer members than the source.
    if (source.geometry) {
        geometry = std::make_unique<CGroupArray>();
        for (std::int32_t i = 0; i < source.geometry->GetSize(); ++i)
            if (const CGeo* member = source.geometry->GetAt(i))
                geometry->Add(CGeo::Clone(member, 0));
    }
    for (const auto& bem : source.dimensions)
        if (auto copy = bem->Clone())
            dimensions.push_back(std::move(copy));
}

// Dimensions first, then the geometry, as they were made.
CSchablone::~CSchablone()
{
    dimensions.clear();
    geometry.reset();
}

std::unique_ptr<CCachedDrawing> CSchablone::Clone() const
{
    // The result is a plain CSchablone for the derived classes too, as they do not override this.
    return std::make_unique<CSchablone>(*this);
}

void CSchablone::SetGeometry(std::unique_ptr<CGroupArray> group)
{
    geometry = std::move(group);
}

void CSchablone::AddGeometry(std::unique_ptr<CGeo> geo)
{
    if (!geometry)
        geometry = std::make_unique<CGroupArray>();
    geometry->Add(std::move(geo));
}

void CSchablone::AddDimension(std::unique_ptr<CBem> bem)
{
    // Null is dropped here because the loops over dimensions dereference their entries without a
    // check.
    if (bem)
        dimensions.push_back(std::move(bem));
}

SBox2D CSchablone::GetExtents(int mode) const
{
    SBox2D box;
    // Without a group the dimensions are not looked at, even in mode 1.
    if (!geometry)
        return box;
    const SBox3D b = geometry->GetBoundingBox();
    // An empty group box becomes the origin point, which then stays inside the range that mode 1
    // widens.
    if (b.IsEmpty())
        box = {0.0, 0.0, 0.0, 0.0};
    else
        box = {b.xmin, b.xmax, b.ymin, b.ymax};
    if (mode == 1)
        for (const auto& bem : dimensions) {
            const SBox2D d = bem->GetExtents();
            if (IsFiniteBox(d))
                box.Add(d);
        }
    return box;
}

void CSchablone::Scale(double factor, unsigned flags)
{
    if (std::fabs(factor - 1.0) < kScaleNoOp)
        return;
    if (geometry)
        geometry->TransformAbout(CVektor(factor, factor, factor), CVertex(0.0, 0.0, 0.0));
    for (const auto& bem : dimensions) {
        bem->Scale(factor, static_cast<std::int32_t>(flags));
        bem->Rebuild();
    }
}

void CSchablone::ScaleInSteps(const std::vector<double>& factors)
{
    bool scaled = false;
    for (const double factor : factors) {
        // Each factor is tested by itself, not the product: three factors of 1.0000009 are all
        // skipped, though together they would scale by about 1.0000027.
        if (std::fabs(factor - 1.0) < kScaleNoOp)
            continue;
        scaled = true;
        if (geometry)
            geometry->TransformAbout(CVektor(factor, factor, factor), CVertex(0.0, 0.0, 0.0));
        for (const auto& bem : dimensions)
            bem->Scale(factor, 0);
    }
    if (scaled)
        for (const auto& bem : dimensions)
            bem->Rebuild();
}

void CSchablone::SetBemVisible(int value)
{
    for (const auto& bem : dimensions)
        bem->SetVisible(value);
}

void CSchablone::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        const std::int32_t n = geometry ? geometry->GetSize() : 0;
        ar << kStoredVersion << n;
        if (n == 0)
            return;
        ar << static_cast<std::uint8_t>(kind);
        ar << name;
        for (int i = 0; i < 4; ++i)
            ar << std::int32_t{0};
        // The same n heads the member array and the word array, so it is taken once from the group
        // and must not change in between.
        ar.WriteCount(static_cast<std::uint64_t>(n));
        for (std::int32_t i = 0; i < n; ++i)
            ar.WriteObject(geometry->GetAt(i));
        ar.WriteCount(static_cast<std::uint64_t>(n));
        for (std::int32_t i = 0; i < n; ++i)
            ar << std::uint16_t{0};
        ar.WriteCount(dimensions.size());
        for (const auto& bem : dimensions)
            ar.WriteObject(bem.get());
        return;
    }
    std::int32_t version = 0;
    std::int32_t n = 0;
    ar >> version >> n;
    if (n == 0)
        return;
    std::uint8_t storedKind = 0;
    ar >> storedKind;
    CString storedName = ar.ReadCString();
    SkipBytes(ar, 16);
    auto members = ReadObjectArray<CGeo>(ar);
    // The words are thrown away, but they must be consumed, or the count of the dimension array
    // would be read from the wrong place.
    const std::uint64_t words = ar.ReadCount(2);
    for (std::uint64_t i = 0; i < words; ++i) {
        std::uint16_t w = 0;
        ar >> w;
    }
    auto dims = ReadObjectArray<CBem>(ar);

    // Everything was read into locals up to here, so an archive exception leaves the template
    // unchanged. From here on the group is replaced, while the dimensions are appended to those
    // already present.
    kind = storedKind;
    name = std::move(storedName);
    auto group = std::make_unique<CGroupArray>();
    for (auto& m : members)
        group->Add(std::move(m));
    geometry = std::move(group);
    for (auto& d : dims)
        dimensions.push_back(std::move(d));
}

void CMittelschnitt::Serialize(CArchive& ar)
{
    // The base part returns early for n = 0, yet the trailer still follows it, so it is written
    // and read in either case.
    CSchablone::Serialize(ar);
    constexpr std::size_t kLegacyBytes = 24;
    if (ar.IsStoring())
        WriteZeros(ar, kLegacyBytes);
    else
        SkipBytes(ar, kLegacyBytes);
}

void CSQuerschnitt::Serialize(CArchive& ar)
{
    CSchablone::Serialize(ar);
    constexpr std::size_t kLegacyZeros = 16;
    if (ar.IsStoring()) {
        ar << std::int32_t{-1};
        WriteZeros(ar, kLegacyZeros);
    } else {
        // One int32 and the zeros, 4 + 16 = 20 bytes, matching the two writes above.
        SkipBytes(ar, 4 + kLegacyZeros);
    }
}

// Draw mode, line type, hatch and pass override are copied, first to the element itself and then
// down through nested groups; null members are passed over.
void CopyDrawAttachmentRecursive(CGeo& geo, const CDrawAttachment& source)
{
    CDrawAttachment* draw = geo.GetDrawAttachment();
    draw->SetDrawMode(source.GetDrawMode());
    draw->SetLineType(source.GetLineType());
    draw->SetHatch(source.GetHatch());
    draw->SetPassOverride(source.GetPassOverride());
    if (auto* group = dynamic_cast<CGroupArray*>(&geo))
        for (std::int32_t i = 0; i < group->GetSize(); ++i)
            if (CGeo* member = group->GetAt(i))
                CopyDrawAttachmentRecursive(*member, source);
}
