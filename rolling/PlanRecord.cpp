// The plan record of the project file (layout in Kaliberplan.h). Older layouts by document
// version v:
//   the options after N (fixed pass count flag, INT count, WORD pre-pass count) from 259 on,
//   the database byte from 281 on;
//   up to 260, when the finished product has a >= 1 positions, a table before the product
//   list: per position N DOUBLE reductions of the stored passes 0..N-1, then N BYTE unused;
//   after the list, when the extra byte x is 1: INT64 time, then up to 260 a - 1 DOUBLE
//   volumes of positions 1..a-1, from 264 on two CGroupList object records (dropped).
// Every byte is read before the plan takes anything over; a file whose item-5 byte is 0 (or
// that holds no list) gets its passes designed from the stored finished product.
#include "geometry/core/LegacyGeometry.h"
#include "platform/Archive.h"
#include "platform/FileTimes.h"
#include "platform/ObArray.h"
#include "rolling/Fertigprodukt.h"
#include "rolling/Kaliberplan.h"

#include <algorithm>
#include <vector>

namespace {

// Where messages about a value place it, as the pages name the products.
constexpr const char* kFinishedPlace = "Finished product";
constexpr const char* kPassPlace = "Pass";
constexpr std::uint16_t kFirstOptionsVersion = 259;
constexpr std::uint16_t kLastReductionTableVersion = 260;
constexpr std::uint16_t kFirstGroupListVersion = 264;
constexpr std::uint16_t kFirstDatabaseVersion = 281;

[[noreturn]] void Malformed(const CArchive& ar, CArchiveException::Cause cause)
{
    throw CArchiveException(cause, ar.GetFileName());
}

// The plan cannot do without its stock, finished product, limits and roll dimensions.
template <class T>
std::unique_ptr<T> ReadRequired(CArchive& ar)
{
    std::unique_ptr<T> obj = ar.ReadOwnedObjectAs<T>();
    if (!obj)
        Malformed(ar, CArchiveException::badClass);
    return obj;
}

// A finished product that copies the product's positions and its user contact values (a copy
// starts without computed contact values, as every product copy does).
std::unique_ptr<CFertigprodukt> FinishedCopy(const CWalzprodukt* product)
{
    auto fp = std::make_unique<CFertigprodukt>();
    if (!product)
        return fp;
    for (int i = 0; i < product->GetSize(); ++i) {
        const CWalzposition* p = product->GetAt(i);
        fp->AddPosition(p ? CWalzposition::CWalzpositionCopy(*p) : nullptr);
    }
    SICData contact = product->GetInitialContact();
    if (product->GetSize() > 0)
        contact.ResetComputed();
    fp->SetInitialContact(contact);
    fp->SetDirty(product->GetDirty());
    return fp;
}

// The product list as stored: exactly count products of one position count, since every
// column is indexed across all of them. Entry count - 1 written as a finished product
// becomes a plain product.
CKaliberplan::ProductList TakeProducts(CArchive& ar, CObArray& array, std::size_t count)
{
    std::vector<std::unique_ptr<CObject>> loaded = array.TakeLoaded();
    if (loaded.size() != count)
        Malformed(ar, CArchiveException::genericException);
    CKaliberplan::ProductList products;
    products.reserve(count);
    for (auto& obj : loaded) {
        if (!obj || !obj->IsKindOf(RUNTIME_CLASS(CWalzprodukt)))
            Malformed(ar, CArchiveException::badClass);
        products.emplace_back(static_cast<CWalzprodukt*>(obj.release()));
        if (products.back()->GetSize() != products.front()->GetSize())
            Malformed(ar, CArchiveException::genericException);
    }
    if (products.back()->IsKindOf(RUNTIME_CLASS(CFertigprodukt)))
        products.back() = CWalzprodukt::CWalzproduktCopy(*products.back());
    return products;
}

} // namespace

void CKaliberplan::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        // Kept alive until the whole record is written: the archive knows objects by address,
        // and a later object at a freed address would be written as a reference to this one.
        std::unique_ptr<CFertigprodukt> fp = FinishedCopy(GetLastProduct());
        fp->SetColdDimensions(m_coldDimensions);
        CFertigprodukt::ScaleLength(*fp, m_coldDimensions ? 1.0 / GetWarmFactor() : 1.0);
        ar.WriteObject(m_stock.get());
        {
            const CArchive::CPlaceScope place(ar, kFinishedPlace);
            ar.WriteObject(fp.get());
        }
        ar.WriteObject(m_limits.get());
        ar.WriteObject(m_rolls.get());
        ar << std::uint8_t{1} << std::uint8_t{1} << std::uint8_t{0};
        ar << m_passCount << m_fixedPassCountFlag << m_fixedPassCount << m_prePassCount << m_database;
        CObArray list;
        if (m_products)
            for (const auto& product : *m_products)
                list.Add(product.get());
        const CArchive::CPlaceScope place(ar, kPassPlace, true);
        ar.WriteObject(&list);
        return;
    }

    const std::uint16_t v = ar.GetDocumentVersion();
    std::int64_t time = FileCreationTime(ar.GetFileName());
    std::unique_ptr<CAusgangsmaterial> stock = ReadRequired<CAusgangsmaterial>(ar);
    std::unique_ptr<CFertigprodukt> fp;
    {
        const CArchive::CPlaceScope place(ar, kFinishedPlace);
        fp = ReadRequired<CFertigprodukt>(ar);
    }
    std::unique_ptr<CGrenzabnahme> limits = ReadRequired<CGrenzabnahme>(ar);
    std::unique_ptr<CWalzenabmessung> rolls = ReadRequired<CWalzenabmessung>(ar);
    const std::size_t a = static_cast<std::size_t>(fp->GetSize());

    std::uint8_t planData = 0;
    std::uint8_t hasList = 0;
    std::uint8_t extra = 0;
    std::uint16_t passCount = m_passCount;
    std::uint8_t fixedFlag = m_fixedPassCountFlag;
    std::int32_t fixedCount = m_fixedPassCount;
    std::uint16_t prePasses = m_prePassCount;
    std::uint8_t database = m_database;
    std::vector<double> reductions; // position i, stored pass k at i * N + k
    ProductList products;
    bool listRead = false;
    std::vector<double> volumes; // positions 1..a-1
    bool volumesRead = false;

    ar >> planData;
    if (planData != 0) {
        ar >> hasList >> extra >> passCount;
        if (v >= kFirstOptionsVersion)
            ar >> fixedFlag >> fixedCount >> prePasses;
        if (v >= kFirstDatabaseVersion)
            ar >> database;
        const std::size_t n = passCount;
        if (v <= kLastReductionTableVersion && a >= 1) {
            // Sized from the file, so only once the bytes are known to be there.
            ar.EnsureAvailable(static_cast<std::uint64_t>(a) * n * (sizeof(double) + 1));
            reductions.resize(a * n);
            std::vector<std::uint8_t> unused(n);
            for (std::size_t i = 0; i < a; ++i) {
                for (std::size_t k = 0; k < n; ++k)
                    ar >> reductions[i * n + k];
                if (n > 0)
                    ar.ReadExact(unused.data(), n);
            }
        }
        if (hasList == 1) {
            const CArchive::CPlaceScope place(ar, kPassPlace, true); // element k is pass k
            std::unique_ptr<CObArray> array = ReadRequired<CObArray>(ar);
            products = TakeProducts(ar, *array, n + 1);
            listRead = true;
        }
        if (extra == 1) {
            ar >> time;
            if (v <= kLastReductionTableVersion && a >= 1) {
                ar.EnsureAvailable(static_cast<std::uint64_t>(a - 1) * sizeof(double));
                volumes.resize(a - 1);
                for (double& volume : volumes)
                    ar >> volume;
                volumesRead = true;
            }
            if (v >= kFirstGroupListVersion) {
                ar.ReadOwnedObjectAs<CGroupList>();
                ar.ReadOwnedObjectAs<CGroupList>();
            }
        }
    }

    // The design starts every column from the stock's shape: a stock without one (old files
    // that stored no section for it) cannot be designed from, and such a file cannot be opened.
    if (!listRead && !IsSectionShape(stock->GetData().shape))
        Malformed(ar, CArchiveException::genericException);

    // Everything is read: the plan takes it over.
    m_time = time;
    SetStock(std::move(stock));
    m_coldDimensions = fp->GetColdDimensions();
    m_limits = std::move(limits);
    SetRollDimensions(std::move(rolls));
    if (planData != 0) {
        m_toolsBuilt = extra;
        m_fixedPassCountFlag = fixedFlag;
        m_fixedPassCount = fixedCount;
        m_prePassCount = prePasses;
        m_database = database;
    }

    if (listRead) {
        DeleteProducts();
        m_products = std::make_unique<ProductList>(std::move(products));
        m_passCount = passCount;
        LinkChildren();
        const int n = m_passCount;
        const int columns = std::min(static_cast<int>(a), GetProduct(0)->GetSize());
        if (v <= kLastReductionTableVersion) {
            for (int i = 0; i < columns; ++i) {
                for (int k = 1; k <= n; ++k) {
                    CQuerschnitt* s = GetProduct(k)->GetAt(i)->GetQuerschnitt();
                    if (!s)
                        continue;
                    s->UpdateProductContour();
                    SCSData data = s->GetCSdata();
                    data.reduction = reductions[static_cast<std::size_t>(i) * n + (k - 1)];
                    s->SetCSdata(data, 1);
                }
            }
            RecomputeVolumes();
        }
        if (volumesRead) {
            for (int k = 0; k <= n; ++k) {
                CWalzprodukt* product = GetProduct(k);
                for (int j = 0; j < columns; ++j) {
                    CWalzposition* p = product->GetAt(j);
                    SRPParams params = p->GetParams();
                    params.volume = j == 0 ? 0.0 : volumes[static_cast<std::size_t>(j - 1)];
                    p->SetParams(params);
                }
            }
        }
        if (extra == 0 && v <= kLastReductionTableVersion)
            RecomputeVolumes();
    } else {
        std::unique_ptr<CWalzprodukt> finished = CWalzprodukt::CWalzproduktCopy(*fp);
        if (m_coldDimensions)
            CFertigprodukt::ScaleLength(*finished, GetWarmFactor());
        DeleteProducts();
        ReplaceFinishedProduct(0, std::move(finished));
        m_passCount = 1;
        BuildPassesFromRules();
    }
    fp.reset();
    LinkChildren();
}
