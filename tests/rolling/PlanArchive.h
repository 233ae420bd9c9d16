/*
 * Turns a short description of a plan into the bytes of its saved record, in the layout of the
 * version the description names. OldPlanBytes sets the order: plan object, stock, finished
 * product, limits and rolls, then the flags and counts and the parts they call for. A product
 * contains its positions and a position its section, written in place. One running index spans the
 * record, so everything has to go through the same writer in file order.
 */
#pragma once
// Plan records built by hand, field by field, in the layout of a given document version: the
// class and object indices are counted as the archive counts them.

#include "RecordBytes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plantest {

struct SOldPosition {
    double length;
    double area;
    double volume;
};

struct SOldPlan {
    std::uint16_t version = 282;
    std::uint8_t planData = 1;
    std::uint8_t hasList = 1;
    std::uint8_t extra = 0;
    std::uint16_t passCount = 2;
    std::uint8_t fixedFlag = 0;
    std::int32_t fixedCount = 4;
    std::uint16_t prePasses = 2;
    std::uint8_t database = 0;
    std::uint8_t cold = 0;
    std::vector<SOldPosition> finished = {{0.0, 300.0, 0.0}, {40.0, 300.0, 12000.0}, {60.0, 250.0, 15000.0}};
    // Products in the list (passCount + 1 unless a test says otherwise); product k's areas grow
    // towards the stock.
    int listCount = -1;
    bool lastAsFinished = false; // entry N written as a CFertigprodukt
    // When filled it needs finished.size() * passCount entries: with two passes, position 1 and
    // pass index 1 read entry 1 * 2 + 1 = 3. Empty means 0.1 throughout.
    std::vector<double> reductions; // position-major, passCount per position (files <= 260)
    std::vector<double> volumes;    // positions 1..a-1 (files <= 260 with the extra byte)
    std::int64_t time = 1234567890;
};

class CPlanArchive {
public:
    explicit CPlanArchive(std::uint16_t version) : m_version(version) {}

    // A new class tag or a reference to the class, then the object's index.
    void Object(const std::string& name)
    {
        // A new class takes an index of its own before its object does. The plan is class 1 and
        // object 2, the stock 3 and 4, the finished product 5 and 6, its first position 7 and 8
        // with section 9 and 10; the second position then refers to class 7 and is object 11.
        const auto it = m_classes.find(name);
        if (it == m_classes.end()) {
            b.newClass(name);
            m_classes[name] = m_next++;
        } else {
            b.classRef(it->second);
        }
        ++m_next;
    }

    void Stock()
    {
        Object("CAusgangsmaterial");
        // Versions 259 to 273 lack the leading 32-bit field, the sixth value and the zeros; before
        // 259 the 50.0 is absent too and the byte follows the values.
        if (m_version >= 274) {
            b.u32(1).u8(1);
            for (double v : {50.0, 0.015, 0.0015, 0.1, 7850.0, 0.9816825})
                F64(b, v);
            Zeros(b, 80);
        } else if (m_version >= 259) {
            b.u8(1);
            for (double v : {50.0, 0.015, 0.0015, 0.1, 7850.0})
                F64(b, v);
        } else {
            for (double v : {0.015, 0.0015, 0.1, 7850.0})
                F64(b, v);
            b.u8(0);
        }
    }

    // A round section in the version's layout.
    void Section(double area)
    {
        Object("CKreis");
        if (m_version >= 273) {
            SectionFields(b, SECTION_ROUND, area, 1.0);
        } else if (m_version >= 261) {
            b.u8(1);
            F64(F64(F64(b, 0.0), 0.0), area);
            for (int i = 0; i < 3 + 2 + 2 + 1; ++i)
                F64(b, 0.0);
        } else {
            b.u8(m_version < 259 ? 0 : 1); // round before the codes were renumbered: 0
            F64(F64(F64(F64(b, 0.0), 0.0), area), 0.0);
        }
    }

    void Position(const SOldPosition& p)
    {
        Object("CWalzposition");
        // The section takes the next object index and belongs between the position's header and
        // its fields, so this call cannot move.
        Section(p.area);
        SPositionFields f;
        f.length = p.length;
        f.volume = p.volume;
        f.fillet = 0.0;
        f.heightFillet = 0.0;
        f.reduction = 0.1;
        PositionFields(b, f);
    }

    void Product(const char* cls, const std::vector<SOldPosition>& positions, double areaFactor, int cold = -1)
    {
        Object(cls);
        b.u16(static_cast<std::uint16_t>(positions.size()));
        // Each position is a copy, so the caller's areas stay unscaled; length and volume are
        // written as given.
        for (SOldPosition p : positions) {
            p.area *= areaFactor;
            Position(p);
        }
        b.u32(1).u32(0).u32(0);
        for (int i = 0; i < 6; ++i)
            F64(b, 1.0);
        F64(F64(F64(b, 0.0), 0.0), 0.0);
        Zeros(b, 144);
        // -1 leaves the byte out altogether, whereas 0 is a value and is written.
        if (cold >= 0)
            b.u8(static_cast<std::uint8_t>(cold));
    }

    void Limits()
    {
        Object("CGrenzabnahme");
        b.u16(1).u16(0x11);
        F64(F64(b, 0.5), 0.6); // not the built-in values: a loaded plan keeps its own table
    }

    void Rolls()
    {
        Object("CWalzenabmessung");
        b.u8(1).u8(1);
        Zeros(b, 28);
        for (double v : {370.0, 240.0, 5.0, 3.0, 3.0, 3.1})
            F64(b, v);
        for (int i = 0; i < 5; ++i)
            F64(b, 100.0);
        for (int i = 0; i < 5; ++i)
            F64(b, 90.0);
        for (double v : {1.5, 0.0, 5.1, 285.0, 325.0, 6.0, 1.0, 0.5, 286.0, 5.0})
            F64(b, v);
        Zeros(b, 32);
    }

    ArchiveBytes b;

private:
    std::uint16_t m_version;
    std::map<std::string, std::uint16_t> m_classes;
    std::uint16_t m_next = 1;
};

// The whole plan object record.
inline std::vector<std::uint8_t> OldPlanBytes(const SOldPlan& s)
{
    CPlanArchive a(s.version);
    a.Object("CKaliberplan");
    a.Stock();
    a.Product("CFertigprodukt", s.finished, 1.0, s.cold);
    a.Limits();
    a.Rolls();
    a.b.u8(s.planData);
    if (s.planData == 0)
        return a.b.bytes;
    a.b.u8(s.hasList).u8(s.extra).u16(s.passCount);
    if (s.version >= 259)
        a.b.u8(s.fixedFlag).u32(static_cast<std::uint32_t>(s.fixedCount)).u16(s.prePasses);
    if (s.version >= 281)
        a.b.u8(s.database);
    // Versions 259 and 260 carry both the fixed fields above and this block; from 261 on
    // reductions is ignored.
    if (s.version <= 260 && !s.finished.empty()) {
        for (std::size_t i = 0; i < s.finished.size(); ++i) {
            for (int k = 0; k < s.passCount; ++k)
                F64(a.b, s.reductions.empty() ? 0.1 : s.reductions[i * s.passCount + k]);
            Zeros(a.b, s.passCount);
        }
    }
    if (s.hasList == 1) {
        const int count = s.listCount >= 0 ? s.listCount : s.passCount + 1;
        a.Object("CObArray");
        a.b.u16(static_cast<std::uint16_t>(count));
        for (int k = 0; k < count; ++k) {
            // Entry passCount has the finished areas (factor 1.0); with two passes the entries
            // before it get 1.5 and 1.25. Written as CFertigprodukt, it refers to the class
            // already named near the top of the record and carries the cold byte. A shorter list
            // never reaches it.
            const bool last = k == s.passCount;
            a.Product(last && s.lastAsFinished ? "CFertigprodukt" : "CWalzprodukt", s.finished,
                      1.0 + 0.25 * (s.passCount - k), last && s.lastAsFinished ? s.cold : -1);
        }
    }
    if (s.extra == 1) {
        a.b.u64(static_cast<std::uint64_t>(s.time));
        if (s.version <= 260)
            for (std::size_t j = 1; j < s.finished.size(); ++j)
                F64(a.b, s.volumes.empty() ? 1000.0 * j : s.volumes[j - 1]);
        if (s.version >= 264) {
            a.Object("CGroupList");
            a.b.wideString("old").u16(0);
            a.b.nullObject();
        }
    }
    return a.b.bytes;
}

} // namespace plantest
