// IGES structure and annotation entities (types 212-410): subfigures and their instances,
// associativities, colours; notes, properties and views are read and kept without effect.
//
// A subfigure instance scales and translates the definition, then applies its own matrix (the
// order of the published standard), its translation converted to millimetres like the rest.

#include "exchange/CadJob.h"
#include "exchange/iges/IGSFile.h"
#include "exchange/iges/IgesItem.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"

#include <algorithm>
#include <cmath>

namespace {

// A scale closer to 1 than this is no scale.
constexpr double kUnitScale = tol::kNoLength;

// The note keeps its anchor, angle and text; drawings are above this layer and the note
// changes no result.
class CIgesT212 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    CVertex anchor;
    double angle = 0.0;
    std::string text;
};

// BuildGeometry clones the entities into a group, so this item owns its copies and the entities
// keep their own geometry. Back pointers and properties are reported as references but never enter
// the group.
class CIgesT402 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    void GetReferences(std::vector<std::int32_t>& out) const override
    {
        out.insert(out.end(), entities.begin(), entities.end());
        out.insert(out.end(), backPointers.begin(), backPointers.end());
        out.insert(out.end(), properties.begin(), properties.end());
    }
    void GetConsumed(std::vector<std::int32_t>& out) const override { out.insert(out.end(), entities.begin(), entities.end()); }
    // A status other than 0 is handed on unchanged and 0 becomes 2. With a = 0, entities {5, 7}
    // and the other lists empty, the result is (5, 2), (7, 2).
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override
    {
        std::vector<std::int32_t> refs;
        GetReferences(refs);
        for (std::int32_t r : refs)
            out.emplace_back(r, a != 0 ? a : 2);
    }
    // An empty entity list leaves geometry null. Otherwise a group is stored even when no entity
    // could be cloned, so callers may meet an empty group.
    void BuildGeometry() override
    {
        if (entities.empty())
            return;
        auto group = std::make_unique<CGroupArray>();
        for (std::int32_t e : entities)
            if (const CGeo* g = File().GeometryOf(e))
                if (std::unique_ptr<CGeo> copy = CGeo::Clone(g))
                    group->Add(std::move(copy));
        geometry = std::move(group);
    }
    // Form 7 colours the members' own geometry: after the pass, which may be copying it.
    bool ActsAfterPass() const override { return form == 7 && !properties.empty(); }
    // Works on the entities' own geometry and leaves this item's group alone. Properties are taken
    // in list order, so with two colours the later one stays.
    void AfterPass() override
    {
        if (form != 7)
            return;
        for (std::int32_t p : properties) {
            // Item may give null, and the cast then gives null too. Both the type number and the
            // cast must agree before the colour is read; other properties are passed over.
            const auto* colour = dynamic_cast<const CIgesT314*>(File().Item(p));
            if (File().TypeOf(p) != 314 || !colour)
                continue;
            for (std::int32_t e : entities)
                if (CIgesItem* item = File().Item(e); item && item->geometry)
                    item->geometry->SetColor(colour->colour);
        }
    }
    std::int32_t form = 0;
    // The numbers are entity indices for File().Item and File().GeometryOf. The reader fills views
    // in form 3 alone.
    std::vector<std::int32_t> entities, views, backPointers, properties;
};

class CIgesT406 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    int OwnStatus(int a) const override { return a != 0 ? a : 1; }
    // Filled for forms up to 5000 except 15, which fills name instead. Above 5000 both stay empty.
    std::vector<std::int32_t> values;
    std::string name;
};

// Scale changes the translation alone, so it has to run before BuildGeometry, which moves the
// cloned definition by it.
class CIgesT408 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    void GetReferences(std::vector<std::int32_t>& out) const override { out.push_back(definition); }
    void GetConsumed(std::vector<std::int32_t>& out) const override { out.push_back(definition); }
    int OwnStatus(int a) const override { return a != 0 ? a : 1; }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override
    {
        out.emplace_back(definition, a != 0 ? a : 1);
    }
    // The translation is a length of the file whatever the instance's status.
    void Scale(double f) override { translation = CVektor{translation.x * f, translation.y * f, translation.z * f}; }
    // Works on a clone, so several instances can share one definition. With scale 2 and
    // translation (5, 0, 0) the point (10, 0, 0) goes to (25, 0, 0); translating first would give
    // (30, 0, 0).
    void BuildGeometry() override
    {
        const CGeo* g = File().GeometryOf(definition);
        if (!g)
            return;
        geometry = CGeo::Clone(g);
        if (!geometry)
            return;
        // The centre is the origin, so the distance of the geometry from the origin is scaled as
        // well. The test is on the deviation from 1: a scale of -1 deviates by 2 and is applied.
        if (std::fabs(1.0 - scale) >= kUnitScale)
            geometry->TransformAbout(CVektor{scale, scale, scale}, CVertex{0.0, 0.0, 0.0});
        geometry->Translate(translation);
        // The own matrix last; the finish step then finds it applied.
        CIgesDirEntry* e = File().Entry(Index());
        if (e->transformation >= 0) {
            // Stays the identity when the entry does not lead to a type 124 item; the transform
            // then changes nothing, but the index is still cleared below.
            CMatrix m = CMatrix::Identity4();
            if (File().TypeOf(e->transformation) == 124)
                if (const auto* t = dynamic_cast<const CIgesT124*>(File().Item(e->transformation)))
                    m = t->matrix;
            // Column 3 is the translation; the rotation part has no unit and stays. With a unit
            // factor of 25.4 a translation of 2 becomes 50.8. m is a copy, so other entities using
            // the same matrix still find it unscaled.
            for (int r = 0; r < 3; ++r)
                m(r, 3) *= File().UnitFactor();
            geometry->Transform(m);
            // A second run of BuildGeometry would start from a fresh clone and find no matrix to
            // apply, so one run per item is assumed.
            e->transformation = -1;
        }
    }
    std::int32_t definition = -1;
    double scale = 1.0;
    CVektor translation;
};

class CIgesT410 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    std::int32_t view = 0;
    double scale = 1.0;
    std::int32_t planes[6] = {-1, -1, -1, -1, -1, -1};
};

// Reads a count and then that many pointers. Success is a ReadPointers result of exactly 1;
// another nonzero result also counts as failure.
bool ReadList(CIGSFile& file, std::vector<std::int32_t>& out)
{
    std::int32_t n = 0;
    return ReadIgesCount(file, n, 0) && file.ReadPointers(n, out) == 1;
}

} // namespace

// ---- 308 ----

CIgesT308::~CIgesT308()
{
    // The members' geometry belongs to their own entities.
    if (geometry)
        geometry->ReleaseMembers();
}

void CIgesT308::GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const
{
    for (std::int32_t m : members)
        out.emplace_back(m, a != 0 ? a : 2);
}

// The group holds bare pointers into the members' items. A member must not replace or drop its
// geometry while the group is in use, or the pointer dangles.
void CIgesT308::BuildGeometry()
{
    auto group = std::make_unique<CGroupArray>(EGroupMembers::Borrowed, IgesText(name));
    // Members without an item or geometry are left out, so the group can be shorter than the
    // member list.
    for (std::int32_t m : members)
        if (CIgesItem* item = File().Item(m); item && item->geometry)
            group->AddBorrowed(item->geometry.get());
    geometry = std::move(group);
}

void CIgesT308::AfterPass() {}

// Returns null for an unsupported type or form and for parameters that fail to read. Reading is
// sequential, so the calls follow the order of the parameters, and values nobody needs must still
// be read to reach the next. Items marked built are complete here; types 308, 402 and 408 are not,
// since they need the geometry of other entities.
std::unique_ptr<CIgesItem> ReadIgesStructure(CIGSFile& file, std::int32_t index)
{
    if (!BeginIgesEntity(file, index))
        return nullptr;
    const std::int32_t type = file.TypeOf(index);
    const std::int32_t form = file.Entry(index)->form;
    switch (type) {
    case 212: {
        auto item = std::make_unique<CIgesT212>(file, index);
        std::int32_t ns = 0, nc = 0, fc = 0, m = 0, vh = 0;
        double wt = 0, ht = 0, sl = 0;
        // The counts, sizes and flags are read just to step past them; angle, anchor and text are
        // kept.
        if (!file.ReadInt(ns) || !file.ReadInt(nc) || !file.ReadReal(wt) || !file.ReadReal(ht) || !file.ReadInt(fc) ||
            !file.ReadReal(sl) || !file.ReadReal(item->angle) || !file.ReadInt(m) || !file.ReadInt(vh) ||
            !ReadIgesPoint(file, item->anchor) || !file.ReadString(item->text))
            return nullptr;
        item->built = true;
        return item;
    }
    case 308: {
        auto item = std::make_unique<CIgesT308>(file, index);
        std::int32_t depth = 0, n = 0;
        if (!file.ReadInt(depth) || !file.ReadString(item->name) || !ReadIgesCount(file, n, 1) ||
            file.ReadPointers(n, item->members) != 1)
            return nullptr;
        return item;
    }
    case 314: {
        auto item = std::make_unique<CIgesT314>(file, index);
        double c[3];
        if (!ReadIgesReals(file, c, 3))
            return nullptr;
        std::uint32_t word = 0;
        for (int i = 0; i < 3; ++i) {
            // Percent to byte, cut and not rounded: 50 gives 127.5 and so 127. The clamp keeps
            // values outside 0 to 100 from spilling into the neighbouring byte.
            const double v = std::clamp(std::trunc(c[i] * 255.0 / 100.0), 0.0, 255.0);
            // The first component goes to the low byte: (100, 0, 50) gives 0x7F00FF.
            word |= static_cast<std::uint32_t>(v) << (8 * i);
        }
        item->colour = word;
        item->built = true;
        return item;
    }
    case 402: {
        if (form != 1 && form != 3 && form != 7 && form != 16)
            return nullptr;
        auto item = std::make_unique<CIgesT402>(file, index);
        item->form = form;
        // Form 3 gives both counts before the two lists, so ReadList, which expects a count
        // directly before its list, does not fit.
        if (form == 3) {
            std::int32_t nv = 0, ne = 0;
            if (!ReadIgesCount(file, nv, 0) || !ReadIgesCount(file, ne, 0) || file.ReadPointers(nv, item->views) != 1 ||
                file.ReadPointers(ne, item->entities) != 1)
                return nullptr;
        } else {
            // Form 16 has one more count before its list; skipping this read would take that count
            // for the length of the list.
            std::int32_t unused = 0;
            if (form == 16 && !ReadIgesCount(file, unused, 0))
                return nullptr;
            if (!ReadList(file, item->entities))
                return nullptr;
        }
        if (!ReadList(file, item->backPointers) || !ReadList(file, item->properties))
            return nullptr;
        return item;
    }
    case 406: {
        auto item = std::make_unique<CIgesT406>(file, index);
        item->built = true;
        if (form > 5000)
            return item;
        std::int32_t np = 0;
        if (!ReadIgesCount(file, np, 1))
            return nullptr;
        // Form 15 must hold exactly one value, the name; another count drops the property.
        if (form == 15)
            return np == 1 && file.ReadString(item->name) ? std::move(item) : nullptr;
        // The count is checked against the data first, so a huge one is refused before the loop
        // starts.
        if (!file.CountFits(np))
            return nullptr;
        for (std::int32_t i = 0; i < np; ++i) {
            std::int32_t v = 0;
            if (!file.ReadInt(v))
                return nullptr;
            item->values.push_back(v);
        }
        return item;
    }
    case 408: {
        auto item = std::make_unique<CIgesT408>(file, index);
        CVertex t;
        if (!ReadIgesPointer(file, item->definition, 1) || !ReadIgesPoint(file, t) || !file.ReadReal(item->scale))
            return nullptr;
        item->translation = CVektor{t.x, t.y, t.z};
        // A scale of 0 would collapse the definition to a point, so it is taken as 1.
        if (item->scale == 0.0)
            item->scale = 1.0;
        return item;
    }
    case 410: {
        auto item = std::make_unique<CIgesT410>(file, index);
        if (!file.ReadInt(item->view) || !file.ReadReal(item->scale))
            return nullptr;
        if (item->scale == 0.0)
            item->scale = 1.0;
        for (std::int32_t& p : item->planes)
            if (!ReadIgesPointer(file, p, 0))
                return nullptr;
        item->built = true;
        return item;
    }
    default:
        return nullptr;
    }
}
