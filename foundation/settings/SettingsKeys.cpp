/*
 * Converts single record fields to and from typed values in a settings tree, as directed by a
 * table row. Bool, int and dword keys share one path: Number and SetNumber carry them as 64-bit
 * integers, and each field overload narrows the result to its own type. Double and text keys go to
 * the node directly. A key that is absent and a key of the wrong type are treated alike on
 * reading, through the row's missing value.
 */
#include "foundation/settings/SettingsKeys.h"

#include "foundation/StringTable.h"
#include "foundation/settings/SettingsFile.h"

#include <cassert>
#include <string>

namespace {

using EType = ESettingsKeyType;

std::int32_t TypeCode(EType type)
{
    // There is no default label, so a compiler can warn when a new enumerator is left out. Text
    // leaves the switch and takes the return below.
    switch (type) {
    case EType::Bool:
        return CArchive2Value::typeBool;
    case EType::Int:
        return CArchive2Value::typeInt;
    case EType::DWord:
        return CArchive2Value::typeDWord;
    case EType::Double:
        return CArchive2Value::typeDouble;
    case EType::Text:
        break;
    }
    return CArchive2Value::typeString;
}

// The stored value when the key holds the type its table row names, else null.
const CArchive2Value* Stored(const CArchive2Node& node, const SSettingsKeySpec& spec)
{
    const CArchive2Value* v = node.GetValue(spec.key);
    // Both failures give null, so callers need a single test before they fall back to the missing
    // value.
    return v && v->IsType(TypeCode(spec.type)) ? v : nullptr;
}

bool Keeps(const SSettingsKeySpec& spec)
{
    return std::holds_alternative<SSettingsKeySpec::SKeep>(spec.missing);
}

std::int64_t MissingNumber(const SSettingsKeySpec& spec)
{
    const std::int64_t* n = std::get_if<std::int64_t>(&spec.missing);
    // A row whose missing value is neither Keep() nor an integer does not belong on the number
    // path. With asserts disabled it reads as 0.
    assert(n);
    return n ? *n : 0;
}

// The stored bool, int or dword as a number, or the missing value; false when the field keeps.
bool Number(const CArchive2Node& node, const SSettingsKeySpec& spec, std::int64_t& out)
{
    const CArchive2Value* v = Stored(node, spec);
    if (!v) {
        if (Keeps(spec))
            return false;
        // The missing value takes the same narrowing in the field overload as a stored one.
        out = MissingNumber(spec);
        return true;
    }
    switch (spec.type) {
    case EType::Bool:
        out = v->GetBool() ? 1 : 0;
        break;
    case EType::Int:
        out = v->GetInt();
        break;
    case EType::DWord:
        // Widened without a sign: a stored 4294967295 stays that in `out` and becomes -1 in a
        // 32-bit field.
        out = v->GetDWord();
        break;
    default:
        assert(false);
        return false;
    }
    return true;
}

void SetNumber(CArchive2Node& node, const SSettingsKeySpec& spec, std::int64_t v)
{
    // A 64-bit field holding 4294967297 under an int key is written as 1 and reads back as 1. A
    // bool key stores true for any non-zero value.
    switch (spec.type) {
    case EType::Bool:
        node.SetBool(spec.key, v != 0);
        break;
    case EType::Int:
        node.SetInt(spec.key, static_cast<std::int32_t>(v)); // the low 32 bits
        break;
    case EType::DWord:
        node.SetDWord(spec.key, static_cast<std::uint32_t>(v));
        break;
    default:
        assert(false);
    }
}

bool LowByteSet(std::int64_t v)
{
    // 256 counts as not set because its low byte is 0; 257 counts as set.
    return (v & 0xFF) != 0;
}

} // namespace

void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, bool& field)
{
    // Left uninitialised on purpose: Number fills it whenever it returns true, and it must not be
    // used after false.
    std::int64_t v;
    if (Number(node, spec, v))
        field = spec.type == EType::Int ? LowByteSet(v) : v != 0;
}

void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, std::uint8_t& field)
{
    std::int64_t v;
    // A stored 258 gives 2 in a plain byte, but 1 in a flag byte.
    if (Number(node, spec, v))
        field = spec.flag ? (LowByteSet(v) ? 1 : 0) : static_cast<std::uint8_t>(v);
}

void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, std::int32_t& field)
{
    std::int64_t v;
    if (Number(node, spec, v))
        field = static_cast<std::int32_t>(v);
}

void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, std::int64_t& field)
{
    std::int64_t v;
    if (Number(node, spec, v))
        field = v;
}

void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, double& field)
{
    // If the key is unusable and the row holds no double, as with Keep(), neither branch runs and
    // the field is left alone.
    if (const CArchive2Value* v = Stored(node, spec))
        field = v->GetDouble();
    else if (const double* missing = std::get_if<double>(&spec.missing))
        field = *missing;
}

void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, float& field)
{
    // Starts from the current field so that Keep() hands the same value back; float to double and
    // back loses nothing.
    double v = field;
    ReadSettingsKey(node, spec, v);
    field = static_cast<float>(v);
}

void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, CString& field)
{
    if (const CArchive2Value* v = Stored(node, spec))
        field = FromSettingsKey(v->GetString());
    else if (const char* const* text = std::get_if<const char*>(&spec.missing))
        field = FromSettingsKey(*text);
    else if (const auto* id = std::get_if<SSettingsKeySpec::SStringId>(&spec.missing))
        field = LoadResString(id->id);
}

void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, bool field)
{
    SetNumber(node, spec, field ? 1 : 0);
}

void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, std::uint8_t field)
{
    // A flag byte is not reduced here: 5 is written as 5 and comes back as 1.
    SetNumber(node, spec, field);
}

void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, std::int32_t field)
{
    SetNumber(node, spec, field);
}

void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, std::int64_t field)
{
    SetNumber(node, spec, field);
}

void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, double field)
{
    node.SetDouble(spec.key, field);
}

void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, float field)
{
    // Widening is exact, so the stored double narrows to the identical float on reading.
    node.SetDouble(spec.key, static_cast<double>(field));
}

void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, const CString& field)
{
    // Always written as UTF-8, so text that was read as Windows-1252 changes its bytes in the file
    // on the next save.
    node.SetString(spec.key, ToSettingsKey(field));
}
