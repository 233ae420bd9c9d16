#include "geometry/core/GroupArray.h"

#include "foundation/entity/Attachments.h"
#include "platform/Archive.h"
#include "platform/SubscriptError.h"

#include <algorithm>
#include <stdexcept>

IMPLEMENT_SERIAL(CGroupArray, CGeo, VERSIONABLE_SCHEMA | 0)

namespace {

const bool cloneRegistered = (CGeo::RegisterClone(RUNTIME_CLASS(CGroupArray),
                                                  [](const CGeo& g, std::int32_t flag) -> std::unique_ptr<CGeo> {
                                                      return std::make_unique<CGroupArray>(
                                                          static_cast<const CGroupArray&>(g), flag);
                                                  }),
                              true);

// Depth-first, array order; nested groups (composites included) are entered.
const CGeo* FindFirstLeaf(const std::vector<CGeo*>& members)
{
    for (const CGeo* g : members) {
        if (!g)
            continue;
        if (!g->IsGroupArray())
            return g;
        if (const CGeo* leaf = FindFirstLeaf(static_cast<const CGroupArray*>(g)->GetMembers()))
            return leaf;
    }
    return nullptr;
}

} // namespace

CGroupArray::CGroupArray() = default;

CGroupArray::CGroupArray(const CString& name) : m_name(name) {}

CGroupArray::CGroupArray(const CGroupArray& source, std::int32_t flag) : CGeo(source), m_name(source.m_name)
{
    m_members.reserve(source.m_members.size());
    try {
        for (const CGeo* g : source.m_members)
            if (g)
                m_members.push_back(CGeo::Clone(g, flag).release());
    } catch (...) {
        RemoveAll();
        throw;
    }
}

CGroupArray& CGroupArray::operator=(const CGroupArray& other)
{
    if (this == &other)
        return *this;
    // Clone before deleting: the other group may be one of our own members (a group that
    // takes over its only sub-group).
    std::vector<CGeo*> copies;
    copies.reserve(other.m_members.size());
    try {
        for (const CGeo* g : other.m_members)
            copies.push_back(g ? CGeo::Clone(g, 0).release() : nullptr);
    } catch (...) {
        for (CGeo* g : copies)
            delete g;
        throw;
    }
    m_name = other.m_name;
    RemoveAll();
    m_members.swap(copies);
    return *this;
}

CGroupArray::~CGroupArray()
{
    RemoveAll();
}

void CGroupArray::Serialize(CArchive& ar)
{
    CGeo::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_name;
        ar.WriteCount(m_members.size());
        for (const CGeo* g : m_members)
            ar.WriteObject(g);
        return;
    }
    RemoveAll();
    ar >> m_name;
    // Each slot takes at least the two bytes of a null tag.
    const std::uint64_t count = ar.ReadCount(2);
    m_members.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096)));
    for (std::uint64_t i = 0; i < count; ++i) {
        auto member = ar.ReadOwnedObjectAs<CGeo>();
        m_members.push_back(member.get());
        member.release();
    }
}

CGeo* CGroupArray::GetAt(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_members.size())
        ThrowSubscript();
    return m_members[static_cast<std::size_t>(index)];
}

CGeo*& CGroupArray::ElementAt(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_members.size())
        ThrowSubscript();
    return m_members[static_cast<std::size_t>(index)];
}

void CGroupArray::SetAt(std::int32_t index, CGeo* geo)
{
    ElementAt(index) = geo;
}

std::int32_t CGroupArray::Add(std::unique_ptr<CGeo> geo)
{
    m_members.push_back(geo.get());
    geo.release();
    return GetSize() - 1;
}

std::int32_t CGroupArray::Add(CGeo* geo)
{
    m_members.push_back(geo);
    return GetSize() - 1;
}

void CGroupArray::InsertAt(std::int32_t index, std::unique_ptr<CGeo> geo)
{
    if (index < 0 || static_cast<std::size_t>(index) > m_members.size())
        ThrowSubscript();
    m_members.insert(m_members.begin() + index, geo.get());
    geo.release();
}

void CGroupArray::RemoveAt(std::int32_t index, std::int32_t count)
{
    if (index < 0 || count < 0 || static_cast<std::size_t>(index) + static_cast<std::size_t>(count) > m_members.size())
        ThrowSubscript();
    m_members.erase(m_members.begin() + index, m_members.begin() + index + count);
}

void CGroupArray::RemoveAll()
{
    // Unlink first: a member's destructor never sees a half-emptied parent.
    std::vector<CGeo*> members;
    members.swap(m_members);
    for (CGeo* g : members)
        delete g;
}

void CGroupArray::ReleaseMembers()
{
    for (CGeo* g : m_members) {
        if (!g)
            continue;
        g->ReleaseMembers();
        if (g->IsGroupArray())
            delete g;
    }
    m_members.clear();
}

void CGroupArray::DeleteTrirep()
{
    ForEachMember([](CGeo& g) { g.DeleteTrirep(); });
}

void CGroupArray::Transform(const CMatrix& m)
{
    ForEachMember([&m](CGeo& g) { g.Transform(m); });
}

bool CGroupArray::Contains(const CGeo* geo) const
{
    if (geo == this)
        return true;
    return std::any_of(m_members.begin(), m_members.end(), [geo](const CGeo* g) { return g && g->Contains(geo); });
}

void CGroupArray::Reverse()
{
    ForEachMember([](CGeo& g) { g.Reverse(); });
    std::reverse(m_members.begin(), m_members.end());
}

const CGeo* CGroupArray::FirstLeaf() const
{
    return FindFirstLeaf(m_members);
}

CGeo* CGroupArray::FirstLeaf()
{
    return const_cast<CGeo*>(FindFirstLeaf(m_members));
}

CVertex CGroupArray::GetStartPoint() const
{
    const CGeo* leaf = FirstLeaf();
    return leaf ? leaf->GetStartPoint() : CVertex();
}

CVertex CGroupArray::GetEndPoint() const
{
    const CGeo* leaf = FirstLeaf();
    return leaf ? leaf->GetEndPoint() : CVertex();
}

void CGroupArray::SetStartPoint(const CVertex& p)
{
    if (CGeo* leaf = FirstLeaf())
        leaf->SetStartPoint(p);
}

void CGroupArray::SetEndPoint(const CVertex& p)
{
    if (CGeo* leaf = FirstLeaf())
        leaf->SetEndPoint(p);
}

std::int32_t CGroupArray::GetElementCount() const
{
    std::int32_t n = 1;
    ForEachMember([&n](const CGeo& g) { n += g.GetElementCount(); });
    return n;
}

std::int32_t CGroupArray::GetLeafCount() const
{
    std::int32_t n = 0;
    ForEachMember([&n](const CGeo& g) { n += g.GetLeafCount(); });
    return n;
}

void CGroupArray::SetColor(std::uint32_t color)
{
    ForEachMember([color](CGeo& g) { g.SetColor(color); });
}

CDrawAttachment* CGroupArray::SetDrawMode(std::int32_t mode)
{
    CDrawAttachment* own = CGeo::SetDrawMode(mode);
    ForEachMember([mode](CGeo& g) { g.SetDrawMode(mode); });
    return own;
}

void CGroupArray::SetVisible(std::uint32_t flags)
{
    CGeo::SetVisible(flags);
    if (flags & GEO_VISIBLE_RECURSIVE)
        ForEachMember([flags](CGeo& g) { g.SetVisible(flags); });
}

void CGroupArray::SetSelected(bool selected)
{
    CGeo::SetSelected(selected);
    ForEachMember([selected](CGeo& g) { g.SetSelected(selected); });
}

void CGroupArray::SelectHidden()
{
    ForEachMember([](CGeo& g) { g.SelectHidden(); });
}

bool CGroupArray::InvertSelection()
{
    ForEachMember([](CGeo& g) { g.InvertSelection(); });
    return IsSelected();
}

void CGroupArray::SetHighlighted(bool highlighted)
{
    ForEachMember([highlighted](CGeo& g) { g.SetHighlighted(highlighted); });
}

void CGroupArray::GenWireframe()
{
    ForEachMember([](CGeo& g) { g.GenWireframe(); });
}

void CGroupArray::GenTrirep(const CTridesign& design)
{
    ForEachMember([&design](CGeo& g) { g.GenTrirep(design); });
}

void CGroupArray::GenTrirepAuto()
{
    ForEachMember([](CGeo& g) { g.GenTrirepAuto(); });
}

SBox3D CGroupArray::GetBoundingBox() const
{
    SBox3D box;
    ForEachMember([&box](const CGeo& g) { box.Add(g.GetBoundingBox()); });
    return box;
}

std::int32_t CGroupArray::GetPatchCount() const
{
    std::int32_t n = 0;
    ForEachMember([&n](const CGeo& g) { n += g.GetPatchCount(); });
    return n;
}

std::int32_t CGroupArray::GetTriangleCount() const
{
    std::int32_t n = 0;
    ForEachMember([&n](const CGeo& g) { n += g.GetTriangleCount(); });
    return n;
}

std::int32_t CGroupArray::Count(const CRuntimeClass* cls) const
{
    std::int32_t n = IsKindOf(cls) ? 1 : 0;
    ForEachMember([&n, cls](const CGeo& g) { n += g.Count(cls); });
    return n;
}

std::int32_t CGroupArray::Count(std::int32_t type) const
{
    std::int32_t n = type == GEO_GROUPARRAY ? 1 : 0;
    ForEachMember([&n, type](const CGeo& g) { n += g.Count(type); });
    return n;
}

void CGroupArray::FlipNormal()
{
    ForEachMember([](CGeo& g) { g.FlipNormal(); });
}

void CGroupArray::CleanUp()
{
    ForEachMember([](CGeo& g) { g.CleanUp(); });
}

void CGroupArray::ShrinkToTrim()
{
    ForEachMember([](CGeo& g) { g.ShrinkToTrim(); });
}

void CGroupArray::ResetTrim()
{
    ForEachMember([](CGeo& g) { g.ResetTrim(); });
}

void CGroupArray::ReverseU()
{
    ForEachMember([](CGeo& g) { g.ReverseU(); });
}

void CGroupArray::ReverseV()
{
    ForEachMember([](CGeo& g) { g.ReverseV(); });
}

void CGroupArray::PrepareAlongAxis(double tolerance, std::int32_t count1, std::int32_t count2, double tolerance2)
{
    ForEachMember([=](CGeo& g) { g.PrepareAlongAxis(tolerance, count1, count2, tolerance2); });
}

std::uint32_t CGroupArray::AssignUniqueName(const CString& baseName)
{
    std::uint32_t last = 0;
    ForEachMember([&last, &baseName](CGeo& g) { last = g.AssignUniqueName(baseName); });
    return last;
}

void CGroupArray::SectionByPlanes(const CSectionParams& params)
{
    ForEachMember([&params](CGeo& g) { g.SectionByPlanes(params); });
}

void CGroupArray::ClearSections()
{
    ForEachMember([](CGeo& g) { g.ClearSections(); });
}
