/*
 * Fixes what the geometry primitives keep when they are written to an archive and when they are
 * cloned. Archiving writes a class reference only, so an object read back equals a newly created
 * one of its class and has lost its coordinates, ids and colour. CGeo::Clone does carry the data
 * over, but returns null for some surface classes. Both tests compare objects through AnswersOf,
 * which gathers the results of the CGeo getters into one comparable value.
 */
#include "geometry/curves/Conic.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/curves/Edge.h"
#include "geometry/surfaces/ExtrusionSurface.h"
#include "geometry/core/GeoVektor.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/Plane.h"

#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a reader could notice of an object through the interface.
struct SAnswers {
    CVertex start, end, center;
    CVektor startTangent;
    std::int32_t startId, endId, type;
    double radius;
    // The comparison goes member by member with exact doubles. Colour and the object's own id are
    // not included, so the tests check those separately.
    bool operator==(const SAnswers&) const = default;
};

SAnswers AnswersOf(const CGeo& g)
{
    // The values are matched to the fields by position, so the order here has to follow the
    // declaration in SAnswers.
    return {g.GetStartPoint(), g.GetEndPoint(), g.GetCenter(), g.GetStartTangent(),
            g.GetStartId(),    g.GetEndId(),    g.GetType(),   g.GetRadius()};
}

std::vector<std::uint8_t> NewClassTag(const std::string& name)
{
    // Two bytes 0xFF mark a new class, two hold schema 0, and two the name length with the low
    // byte first; the name follows without a terminator. "CEdge" takes 6 + 5 = 11 bytes. The high
    // length byte is fixed at 0, so names must stay below 256 characters.
    std::vector<std::uint8_t> bytes = {0xFF, 0xFF, 0x00, 0x00, static_cast<std::uint8_t>(name.size()), 0x00};
    for (const char c : name) // not insert: g++ 12 -O2 -fsanitize=thread warns falsely on it
        bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
}

// Primitives store no data of their own: the archive holds the class reference alone (schema
// 0, versionable), and reading yields the object of dynamic creation. Files rely on this.
TEST(PrimitiveArchive, OnlyTheClassReferenceIsStored)
{
    struct Case {
        std::string name;
        std::function<std::unique_ptr<CGeo>()> make;
    };
    const Case cases[] = {
        {"CGeoVertex", [] { return std::make_unique<CGeoVertex>(CVertex(1, 2, 3)); }},
        {"CGeoVektor", [] { return std::make_unique<CGeoVektor>(CVektor(1, 2, 3)); }},
        {"CEdge", [] { return std::make_unique<CEdge>(CVertex(1, 2, 3), CVertex(4, 5, 6)); }},
        {"CPlane", [] { return std::make_unique<CPlane>(CVertex(1, 2, 3), CVektor(0, 1, 0)); }},
        {"CConical", [] { return std::make_unique<CConical>(CVertex(1, 2, 3), CVektor(0, 1, 0), 4, 0.2, CVektor()); }},
        {"CExtrusionSurface", [] { return std::make_unique<CExtrusionSurface>(CEdge(), CVektor(0, 0, 1)); }},
        {"CConic", [] { return std::make_unique<CConic>(1, 0, 4, 0, 0, -4, CVertex(2, 0, 0), CVertex(0, 1, 0)); }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CGeo> original = c.make();
        // Set to values other than the defaults, so that the comparison with a fresh object fails
        // if either one were stored.
        original->SetStartId(7);
        original->SetColor(0x123456);
        EXPECT_EQ(original->GetRuntimeClass()->m_lpszClassName, c.name);
        EXPECT_EQ(original->GetRuntimeClass()->GetSchema(), 0);
        EXPECT_TRUE(original->GetRuntimeClass()->IsVersionable()) << c.name;

        CArchive out(CArchive::store);
        out.WriteObject(original.get());
        EXPECT_EQ(out.GetData(), NewClassTag(c.name)) << c.name;

        CArchive in(std::span<const std::uint8_t>(out.GetData()));
        std::unique_ptr<CObject> read = in.ReadOwnedObject(RUNTIME_CLASS(CGeo));
        ASSERT_NE(read, nullptr) << c.name;
        EXPECT_EQ(read->GetRuntimeClass(), original->GetRuntimeClass());
        const std::unique_ptr<CObject> fresh(original->GetRuntimeClass()->CreateObject());
        // The cast relies on the read having been limited to CGeo and on the null check above.
        const auto& readGeo = static_cast<const CGeo&>(*read);
        EXPECT_EQ(AnswersOf(readGeo), AnswersOf(static_cast<const CGeo&>(*fresh))) << c.name;
        EXPECT_EQ(readGeo.GetColor(), GEO_COLOR_DEFAULT);
        // Nothing may be left over, or the next object in a file would be read from the wrong
        // place.
        EXPECT_EQ(in.GetBytesLeft(), 0u);
    }
}

TEST(PrimitiveArchive, CloneCopiesPrimitivesButNotTheSurfaceCarriers)
{
    CEdge edge({1, 2, 3}, {4, 5, 6});
    edge.SetStartId(3);
    edge.SetEndId(4);
    const std::unique_ptr<CGeo> copy = CGeo::Clone(&edge);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsEdge());
    EXPECT_EQ(AnswersOf(*copy), AnswersOf(edge));
    // The start and end ids are copied, but the clone receives an id of its own.
    EXPECT_NE(copy->GetId(), edge.GetId());

    CGeoVertex vertex({1, 1, 1});
    vertex.SetEndId(9);
    EXPECT_EQ(AnswersOf(*CGeo::Clone(&vertex)), AnswersOf(vertex));
    EXPECT_EQ(CGeo::Clone(&vertex)->GetRuntimeClass(), RUNTIME_CLASS(CGeoVertex));
    EXPECT_TRUE(CGeo::Clone(std::make_unique<CPlane>().get())->IsPlane());
    EXPECT_TRUE(CGeo::Clone(std::make_unique<CConic>().get())->IsConic());
    EXPECT_TRUE(CGeo::Clone(std::make_unique<CGeoVektor>().get())->IsVektor());
    // Null is a regular answer for these two classes, so a caller cloning an arbitrary CGeo has to
    // check the result before using it.
    EXPECT_EQ(CGeo::Clone(std::make_unique<CConical>().get()), nullptr);
    EXPECT_EQ(CGeo::Clone(std::make_unique<CExtrusionSurface>().get()), nullptr);
}

} // namespace
