#pragma once
// The finished product as the project file stores it: a rolled product with one more byte, the
// plan's cold-dimensions flag. Its record is the product record followed by that byte.

#include "rolling/Walzprodukt.h"

class CFertigprodukt : public CWalzprodukt {
    DECLARE_SERIAL(CFertigprodukt)
public:
    // An empty product with cold dimensions 1.
    CFertigprodukt() = default;

    void Serialize(CArchive& ar) override;

    // Same position count and every pair of positions equal.
    static bool IsEqual(const CWalzprodukt& a, const CWalzprodukt& b);
    // Lengths and fillets of every position and its section (areas by the square) times the
    // factor, without validation or notification; the contours are dropped. Nothing happens
    // within tol::kConfusion of 1.
    static void ScaleLength(CWalzprodukt& product, double factor);

    std::uint8_t GetColdDimensions() const { return m_coldDimensions; }
    void SetColdDimensions(std::uint8_t cold) { m_coldDimensions = cold; }

private:
    std::uint8_t m_coldDimensions = 1;
};
