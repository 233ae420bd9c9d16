#pragma once
// The reduction limits: for every pair of consecutive section shapes the admissible range of
// the reduction and the cost that the automatic pass design minimises. The table is built in;
// a loaded plan always has it.
//
// Project-file record (after the class tag; versionable schema 0; little-endian):
//   WORD n; n x (WORD key, DOUBLE minimum, DOUBLE maximum), keys ascending (the cost is not
//   stored). Reading skips the n x 18 bytes.

#include "platform/RuntimeClass.h"

#include <cstdint>
#include <map>

class CArchive;

struct SLimitRecord {
    std::uint16_t key;
    double min_reduction;
    double max_reduction;
    std::uint8_t cost;
};

class CGrenzabnahme : public CObject {
    DECLARE_SERIAL(CGrenzabnahme)
public:
    // The 49 built-in records.
    CGrenzabnahme();

    void Serialize(CArchive& ar) override;

    // Previous shape code x 16 + this shape code (low four bits of each type word).
    static std::uint16_t Key(std::uint32_t previousType, std::uint32_t type);
    // The record of the key; minimum 0, maximum 0.001 and cost 0 for a key without one.
    SLimitRecord Lookup(std::uint16_t key) const;
    std::size_t GetCount() const { return m_records.size(); }

private:
    std::map<std::uint16_t, SLimitRecord> m_records;
};
