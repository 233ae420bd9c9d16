/*
 * Checks the cross-section classes on their own, without a plan. The tests centre on the section
 * record: the constructors fill it, Clone and CreateFromData choose a class from its type code,
 * and ScaleSection changes its lengths and areas. The lowest hex digit of the type code selects
 * the shape and the higher digits hold options; Clone keeps those, while CreateFromData drops
 * them. Contours live in separate slots beside the record, and two validity flags in the record
 * decide which of them a copy takes along.
 */
#include "rolling/Querschnitt.h"

#include "geometry/core/GeoVertex.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

TEST(Querschnitt, ShapeConstructorsSetCodeRatioAndFlashRadii)
{
    struct Case {
        std::unique_ptr<CQuerschnitt> section;
        std::uint32_t type;
        double ratio;
    };
    // The shape codes run from 1 to 8 without 7, which the clone test below expects to be refused.
    Case cases[] = {
        {std::make_unique<CKreis>(), 1, 1.001},    {std::make_unique<CQuadrat>(), 2, 1.001},
        {std::make_unique<CLinse>(), 3, 1.5},      {std::make_unique<CFlach>(), 4, 1.001},
        {std::make_unique<CRechteck>(), 5, 1.5},   {std::make_unique<CRaute>(), 6, 1.001},
        {std::make_unique<COval>(), 8, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section->GetRuntimeClass()->m_lpszClassName);
        const SCSData& d = c.section->GetCSdata();
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.ratio, c.ratio);
        EXPECT_EQ(d.flash_corner_radius_front, 1.0);
        EXPECT_EQ(d.flash_corner_radius_rear, 1.0);
        EXPECT_EQ(d.target_area, 0.0);
        EXPECT_EQ(d.product_valid, 0);
        EXPECT_TRUE(c.section->GetRuntimeClass()->IsVersionable());
        // Looking the class up by its name must lead back to the same class, since reading from a
        // file depends on that path.
        EXPECT_EQ(CRuntimeClass::FromName(c.section->GetRuntimeClass()->m_lpszClassName),
                  c.section->GetRuntimeClass());
        // A new section has no contours; the slots stay empty until a builder sets them.
        for (int slot = 0; slot < CONTOUR_SLOT_COUNT; ++slot)
            EXPECT_EQ(c.section->GetContourSlot(static_cast<ContourSlot>(slot)), nullptr);
    }
    // The abstract base cannot be created from a file.
    EXPECT_EQ(CRuntimeClass::FromName("CQuerschnitt"), nullptr);
}

// A square whose record the test can set, as the contour builders and SetCSdata do.
class CTestSquare : public CQuadrat {
public:
    // Gives write access to the record. The class declares no runtime class of its own, so it
    // still reports itself as CQuadrat.
    SCSData& Data() { return m_data; }
};

TEST(Querschnitt, CopyDeepCopiesOnlyTheSlotsOfAValidSide)
{
    // All four combinations are run, because the product side and the groove side must be copied
    // or left out independently.
    for (int productValid : {0, 1}) {
        for (int grooveValid : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "product " << productValid << " groove " << grooveValid);
            CTestSquare source;
            // The x value of each vertex is its slot number, so a contour copied into the wrong
            // slot shows.
            for (int slot = 0; slot < CONTOUR_SLOT_COUNT; ++slot)
                source.SetContourSlot(static_cast<ContourSlot>(slot),
                                      std::make_unique<CGeoVertex>(CVertex(slot, 0, 0)));
            source.Data().product_valid = productValid;
            source.Data().groove_valid = grooveValid;
            source.Data().target_area = 42.0;
            source.SetSelected(1);

            const std::unique_ptr<CQuerschnitt> copy = source.Clone();
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->GetRuntimeClass(), RUNTIME_CLASS(CQuadrat));
            EXPECT_EQ(copy->GetCSdata().target_area, 42.0);
            EXPECT_EQ(copy->GetSelected(), 1);
            EXPECT_EQ(copy->GetPosition(), nullptr);
            for (int slot = 0; slot < CONTOUR_SLOT_COUNT; ++slot) {
                // Slots 0, 1, 6 and 7 belong to the product, the others to the groove. With
                // product valid and groove not, these four are copied and the rest of the copy's
                // slots stay null, although the source has them all filled.
                const bool productSlot = slot == 0 || slot == 1 || slot == 6 || slot == 7;
                const bool copied = productSlot ? productValid != 0 : grooveValid != 0;
                const CGeo* geo = copy->GetContourSlot(static_cast<ContourSlot>(slot));
                ASSERT_EQ(geo != nullptr, copied) << "slot " << slot;
                if (copied) {
                    // The copy must own its contours. A shared pointer value would leave two
                    // sections responsible for the same object.
                    EXPECT_NE(geo, source.GetContourSlot(static_cast<ContourSlot>(slot))) << "a deep copy";
                    EXPECT_EQ(geo->GetStartPoint(), CVertex(slot, 0, 0));
                }
            }
        }
    }
}

TEST(Querschnitt, CloneFollowsTheShapeCodeAndRefusesOthers)
{
    CTestSquare section;
    // The lowest digit decides: 0x182 ends in 2 and gives a square, 0x68 ends in 8 and gives an
    // oval. The digits 0, 7, 9 and F have no shape and must give null.
    const std::pair<std::uint32_t, const CRuntimeClass*> cases[] = {
        {0x21, RUNTIME_CLASS(CKreis)},  {0x182, RUNTIME_CLASS(CQuadrat)}, {0x3, RUNTIME_CLASS(CLinse)},
        {0x74, RUNTIME_CLASS(CFlach)},  {0x15, RUNTIME_CLASS(CRechteck)}, {0x36, RUNTIME_CLASS(CRaute)},
        {0x68, RUNTIME_CLASS(COval)},   {0x0, nullptr},                   {0x7, nullptr},
        {0x9, nullptr},                 {0xF, nullptr},
    };
    for (const auto& [type, cls] : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << type);
        section.Data().type = type;
        // The section is a square in C++ throughout, so a clone of another class shows that the
        // record's code is followed and not the object's own class.
        const auto clone = section.Clone();
        ASSERT_EQ(clone != nullptr, cls != nullptr);
        if (clone) {
            EXPECT_EQ(clone->GetRuntimeClass(), cls);
            // The full code is compared, so the option digits must survive cloning.
            EXPECT_EQ(clone->GetType(), type);
        }
        const auto created = CQuerschnitt::CreateFromData(section.GetCSdata());
        ASSERT_EQ(created != nullptr, cls != nullptr);
        if (created) {
            EXPECT_EQ(created->GetRuntimeClass(), cls);
        }
    }
}

TEST(Querschnitt, CreateFromDataKeepsOnlyTheShapeAndFitsTheRatio)
{
    SCSData data{};
    // Starts from the default record, so that the values set below are the only ones that differ.
    CQuerschnitt::InitSectionData(data);
    data.target_area = 300.0;
    data.side_radius = 7.0;
    // Both flags are set on purpose, to show that the created section resets them.
    data.product_valid = 1;
    data.groove_valid = 1;

    // A rectangle with round edges, draft angle and leading groove: options dropped, ratio raised.
    data.type = 0x35;
    // A rectangle's ratio may not fall below 1, so 0.5 is raised to 1.0.
    data.ratio = 0.5;
    auto rectangle = CQuerschnitt::CreateFromData(data);
    ASSERT_NE(rectangle, nullptr);
    EXPECT_EQ(rectangle->GetRuntimeClass(), RUNTIME_CLASS(CRechteck));
    EXPECT_EQ(rectangle->GetType(), 5u);
    EXPECT_EQ(rectangle->GetCSdata().ratio, 1.0);
    EXPECT_EQ(rectangle->GetCSdata().target_area, 300.0);
    EXPECT_EQ(rectangle->GetCSdata().side_radius, 7.0);
    EXPECT_EQ(rectangle->GetCSdata().product_valid, 0);
    EXPECT_EQ(rectangle->GetCSdata().groove_valid, 0);

    struct Case {
        std::uint32_t type;
        double ratio;
        double expected;
    };
    // Each shape has its own rule: fixed at 1, raised to a minimum, or kept. A lens at 1.0 is
    // lifted to 1.001, while at 1.7 it passes unchanged.
    const Case cases[] = {
        {0x1, 3.0, 1.0},    {0x4, 3.0, 1.0},    // round and flat square: always 1
        {0x3, 1.0, 1.001},  {0x8, 1.0, 1.001},  // lens and oval: at least 1.001
        {0x3, 1.7, 1.7},    {0x6, 0.9, 1.0},    // rhomb: at least 1
        {0x5, 2.5, 2.5},    {0x2, 0.25, 0.25},  // rectangle keeps a larger one; square keeps its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " ratio " << c.ratio);
        // Only type and ratio change from case to case; the other values of the record are used
        // again.
        data.type = c.type;
        data.ratio = c.ratio;
        const auto section = CQuerschnitt::CreateFromData(data);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->GetCSdata().ratio, c.expected);
    }
}

TEST(Querschnitt, ScaleSectionScalesLengthsAndAreasOnly)
{
    // Every double 2 and a few flags set, so that a member scaled or left by mistake shows.
    constexpr int kDoubles = 60;
    std::array<double, kDoubles> values;
    values.fill(2.0);
    SCSData data{};
    // The record is filled as raw memory, which relies on its first 60 members being doubles
    // without gaps. The type and the flags lie behind them and are set by name.
    std::memcpy(&data, values.data(), sizeof values);
    data.type = 0x12;
    data.product_valid = 1;
    SCSData same = data;
    CQuerschnitt::ScaleSection(same, 1.0);
    // A factor of 1 must leave the record identical byte for byte.
    EXPECT_EQ(std::memcmp(&same, &data, sizeof data), 0);

    // With factor 3 a length goes from 2 to 6 and an area from 2 to 2 * 3 * 3 = 18, while an
    // unscaled value stays 2. The three results differ, so a member treated in the wrong way is
    // found.
    CQuerschnitt::ScaleSection(data, 3.0);
    std::memcpy(values.data(), &data, sizeof values);
    for (int i = 0; i < kDoubles; ++i) {
        SCOPED_TRACE(i);
        double expected = 2.0; // angles, corrections, flash radii, ratios, reduction, reserved
        // The index is the member's place in the record. Places 0 to 2 are areas; 3 to 17, 23 to
        // 26, 29 to 32 and 40 to 59 are lengths; 18 to 22, 27 to 28 and 33 to 39 must not change.
        // Adding or moving a member in the record shifts these ranges.
        if (i <= 2)
            expected = 18.0; // the three areas
        else if (i <= 17 || (i >= 23 && i <= 26) || (i >= 29 && i <= 32) || i >= 40)
            expected = 6.0; // half height to groove extents, the radii and the reserved length,
                            // corner radius to half edge, the asymmetric values
        EXPECT_EQ(values[i], expected);
    }
    EXPECT_EQ(data.type, 0x12u);
    EXPECT_EQ(data.product_valid, 1);
}

} // namespace
