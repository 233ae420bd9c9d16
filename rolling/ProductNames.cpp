// Names of rolled products and their tool segments, from the string table.
#include "foundation/StringTable.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include <array>

namespace {

// Ids of their own: 31201 to 31208 are texts of the 3D export settings page,
// whose texts would otherwise replace these (or these them), whichever registers last.
enum : std::uint32_t {
    IDS_FINISHED_PRODUCT = 31901,
    IDS_FINISHED_PRODUCT_SHORT = 31902,
    IDS_PASS = 31903,
    IDS_PASS_SHORT = 31904,
    IDS_BILLET = 31905,
    IDS_BILLET_SHORT = 31906,
    IDS_SEGMENT = 31907,
    IDS_PRE_PASS_LETTERS = 31908,
};

constexpr std::array<SResString, 8> kProductStrings = {{
    {IDS_FINISHED_PRODUCT, "Finished Product"},
    {IDS_FINISHED_PRODUCT_SHORT, "FP"},
    {IDS_PASS, "Pass"},
    {IDS_PASS_SHORT, "Pass"},
    {IDS_BILLET, "Billet"},
    {IDS_BILLET_SHORT, "Billet"},
    {IDS_SEGMENT, "Segment"},
    {IDS_PRE_PASS_LETTERS, "abc"},
}};

const bool registered = (AddResStrings(kProductStrings), true);

} // namespace

CString CWalzprodukt::FormatPassName() const
{
    const int pass = PassIndex();
    if (pass == 0)
        return CString("0");
    const int segment = GetSegmentIndex();
    CString name = CString::Format("%d", segment + 1);
    if (m_pPlan && m_pPlan->GetPrePassCount() > 0 && segment == 0) {
        // A file may claim any number of pre-passes; the letters end after the third.
        const CString letters = LoadResString(IDS_PRE_PASS_LETTERS);
        const int letter = pass - 1;
        if (letter >= 0 && letter < 3 && letter < letters.GetLength())
            name += letters[letter];
    }
    return name;
}

CString CWalzprodukt::FormatName(bool shortForm) const
{
    if (IsLastProduct())
        return LoadResString(shortForm ? IDS_FINISHED_PRODUCT_SHORT : IDS_FINISHED_PRODUCT);
    if (m_pPlan && PassIndex() != 0)
        return LoadResString(shortForm ? IDS_PASS_SHORT : IDS_PASS) + " " + FormatPassName();
    return LoadResString(shortForm ? IDS_BILLET_SHORT : IDS_BILLET);
}

CString CWalzprodukt::FormatTitle() const
{
    return LoadResString(IDS_SEGMENT) + " " + FormatPassName();
}
