// Names of rolled products and their tool segments, from the string table.
#include "foundation/StringTable.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include <array>

namespace {

enum : std::uint32_t {
    IDS_FINISHED_PRODUCT = 31201,
    IDS_FINISHED_PRODUCT_SHORT = 31202,
    IDS_PASS = 31203,
    IDS_PASS_SHORT = 31204,
    IDS_BILLET = 31205,
    IDS_BILLET_SHORT = 31206,
    IDS_SEGMENT = 31207,
    IDS_PRE_PASS_LETTERS = 31208,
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
