/*
 * Checks the rules of the section type word: which combinations are allowed, how a forbidden one
 * is reduced, and which colour and names it maps to. The low four bits hold the shape; above them
 * sit round edges 0x10, draft 0x20, leading groove 0x40 and the asymmetric bits.
 */
#include "rolling/SectionData.h"
#include "rolling/SectionNames.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(SectionTypes, AllowedWordsIgnoreOnlyTheAsymmetricBits)
{
    for (std::uint32_t word : AllowedTypeWords) {
        EXPECT_TRUE(IsAllowedTypeWord(word)) << word;
        EXPECT_TRUE(IsAllowedTypeWord(word | SECTION_ASYMMETRIC_MASK)) << word;
    }
    // Mixes unknown shapes (0x0, 0x7, 0x9), options the shape does not take in that combination
    // (0x11 to 0x76), and 0x202, whose extra bit lies outside the asymmetric mask.
    const std::uint32_t refused[] = {0x0, 0x7, 0x11, 0x13, 0x18, 0x46, 0x66, 0x76, 0x202, 0x9};
    for (std::uint32_t word : refused)
        EXPECT_FALSE(IsAllowedTypeWord(word)) << word;
}

TEST(SectionTypes, NormalizeDropsOptionsInItsStepOrder)
{
    struct Case {
        std::uint32_t in, out;
        const char* why;
    };
    // For 0x66, clearing the draft first gives 0x46, then the groove goes and 0x6 remains. The
    // other order would stop at the allowed 0x26.
    const Case cases[] = {
        {0x76, 0x16, "rhomb: draft goes while the leading groove is still set, then the groove"},
        {0x66, 0x6, "rhomb: 0x26 alone would be allowed, but the draft test sees 0x66"},
        {0x13, 0x3, "lens: round edges only for square, flat square, rectangle and rhomb"},
        {0x63, 0x63, "lens with draft and leading groove is allowed"},
        {0x1B2, 0x1B2, "asymmetric square with every allowed option"},
        {0xF2, 0x92, "asymmetric square: the draft test sees the leading groove too"},
        {0x31, 0x1, "round: the draft test sees the round-edge bit, which goes last"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(NormalizeSectionFlags(c.in), c.out);
    }
}

TEST(SectionTypes, ColorsByTheFiveBitCode)
{
    // Draft 0x20 lies outside the five bits, so 0x32 shares the colour of 0x12. Unknown shapes and
    // refused round edges such as 0x13 fall back to 0xFFFFFF.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x1, 0x00FF00},  {0x21, 0x00FF00}, {0x2, 0xFF0000},  {0x22, 0xFF0000}, {0x4, 0xFF0000},
        {0x3, 0x00FFFF},  {0x5, 0x800080},  {0x6, 0x808000},  {0x8, 0xC0C0C0},  {0x12, 0xFFFF00},
        {0x32, 0xFFFF00}, {0x14, 0xFFFF00}, {0x15, 0xFF00FF}, {0x16, 0x008000}, {0x13, 0xFFFFFF},
        {0x0, 0xFFFFFF},  {0x7, 0xFFFFFF},  {0x18, 0xFFFFFF},
    };
    for (const auto& [type, color] : cases)
        EXPECT_EQ(SectionTypeColor(type), color) << "type " << type;
}

TEST(SectionTypes, ShapeNamesLoadOnceFromAnyThread)
{
    // Several threads asking at once all get the loaded texts.
    std::vector<std::thread> threads;
    // Sized before the threads start, so the elements stay in place and each thread writes its
    // own; the joins come before the reads.
    std::vector<CString> names(4);
    for (std::size_t i = 0; i < names.size(); ++i)
        threads.emplace_back([&names, i] { names[i] = GetSectionShapeName(0x68); });
    for (std::thread& t : threads)
        t.join();
    for (const CString& name : names)
        EXPECT_EQ(name, CString("Oval"));

    const std::tuple<std::uint32_t, const char*, const char*> cases[] = {
        {1, "C", "Circle"}, {0x12, "S", "Square"},     {3, "L", "Lens"},  {4, "SF", "Square flat"},
        {5, "T", "Rectangle"}, {0x36, "R", "Rhomb"}, {8, "O", "Oval"},
    };
    for (const auto& [type, shortName, longName] : cases) {
        EXPECT_EQ(GetSectionShapeShortName(type), CString(shortName)) << type;
        EXPECT_EQ(GetSectionShapeName(type), CString(longName)) << type;
    }
    EXPECT_TRUE(GetSectionShapeName(7).IsEmpty());
}

} // namespace
