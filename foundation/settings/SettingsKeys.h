#pragma once
// One table of keys drives both directions of a settings record: each row names a field, the
// type the file stores it as, and what a reader takes when the key is missing or holds another
// type (a value of another type is never converted). Fields and stored types combine so:
//   bool key    a bool field; or an int field that holds 0 or 1
//   int key     an int field; a 64-bit field (its low 32 bits are written); a byte field (the low
//               8 bits are read); a bool field (set when the low 8 bits are not zero, written as
//               0 or 1); a flag byte (FlagKey: 0 or 1 by the low 8 bits, written as it is)
//   dword key   an int or byte field (the low bits are read)
//   double key  a double field, or a float field (written widened)
//   text key    a CString field, stored as a settings key (ToSettingsKey)
// A missing value is fixed, or Keep(): the field keeps what it holds.

#include "foundation/settings/Archive2Tree.h"
#include "platform/CString.h"

#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>

enum class ESettingsKeyType : std::uint8_t { Bool, Int, DWord, Double, Text };

// The key name, its stored type and the reader's value for a missing key.
struct SSettingsKeySpec {
    struct SKeep {};
    struct SStringId { std::uint32_t id; }; // a text of the string table, in the current language
    using Missing = std::variant<SKeep, std::int64_t, double, const char*, SStringId>;

    const char* key;
    ESettingsKeyType type;
    Missing missing;
    bool flag = false;
};

inline constexpr SSettingsKeySpec::SKeep Keep() { return {}; }
inline constexpr SSettingsKeySpec::SStringId StringId(std::uint32_t id) { return {id}; }

// One key of record R.
template <class R>
struct SSettingsKey {
    using Field = std::variant<bool R::*, std::uint8_t R::*, std::int32_t R::*, std::int64_t R::*, float R::*,
                               double R::*, CString R::*>;
    SSettingsKeySpec spec;
    Field field;
};

// The field conversions, one per field type.
void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, bool& field);
void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, std::uint8_t& field);
void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, std::int32_t& field);
void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, std::int64_t& field);
void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, float& field);
void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, double& field);
void ReadSettingsKey(const CArchive2Node& node, const SSettingsKeySpec& spec, CString& field);
void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, bool field);
void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, std::uint8_t field);
void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, std::int32_t field);
void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, std::int64_t field);
void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, float field);
void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, double field);
void WriteSettingsKey(CArchive2Node& node, const SSettingsKeySpec& spec, const CString& field);

// Every key of the table from the node into the record, and back.
template <class R>
void ReadSettingsKeys(const CArchive2Node& node, R& record, std::type_identity_t<std::span<const SSettingsKey<R>>> keys)
{
    for (const SSettingsKey<R>& k : keys)
        std::visit([&](auto field) { ReadSettingsKey(node, k.spec, record.*field); }, k.field);
}

template <class R>
void WriteSettingsKeys(CArchive2Node& node, const R& record,
                       std::type_identity_t<std::span<const SSettingsKey<R>>> keys)
{
    for (const SSettingsKey<R>& k : keys)
        std::visit([&](auto field) { WriteSettingsKey(node, k.spec, record.*field); }, k.field);
}

// The rows; each accepts only the field types its stored type can hold.
template <class R, class F, class M>
    requires(std::is_same_v<F, bool> || std::is_same_v<F, std::int32_t>) &&
            (std::is_same_v<M, bool> || std::is_same_v<M, SSettingsKeySpec::SKeep>)
constexpr SSettingsKey<R> BoolKey(const char* key, F R::*field, M missing)
{
    if constexpr (std::is_same_v<M, bool>)
        return {{key, ESettingsKeyType::Bool, std::int64_t{missing}}, field};
    else
        return {{key, ESettingsKeyType::Bool, missing}, field};
}

template <class R, class F, class M>
    requires(std::is_same_v<F, std::int32_t> || std::is_same_v<F, std::int64_t> || std::is_same_v<F, std::uint8_t> ||
             std::is_same_v<F, bool>) &&
            (std::is_integral_v<M> || std::is_same_v<M, SSettingsKeySpec::SKeep>)
constexpr SSettingsKey<R> IntKey(const char* key, F R::*field, M missing)
{
    if constexpr (std::is_integral_v<M>)
        return {{key, ESettingsKeyType::Int, static_cast<std::int64_t>(missing)}, field};
    else
        return {{key, ESettingsKeyType::Int, missing}, field};
}

// A byte that an int key holds as a flag: missing 0.
template <class R>
constexpr SSettingsKey<R> FlagKey(const char* key, std::uint8_t R::*field)
{
    return {{key, ESettingsKeyType::Int, std::int64_t{0}, true}, field};
}

template <class R, class F>
    requires std::is_same_v<F, std::int32_t> || std::is_same_v<F, std::uint8_t>
constexpr SSettingsKey<R> DWordKey(const char* key, F R::*field, std::uint32_t missing)
{
    return {{key, ESettingsKeyType::DWord, std::int64_t{missing}}, field};
}

template <class R, class F, class M>
    requires(std::is_same_v<F, double> || std::is_same_v<F, float>) &&
            (std::is_floating_point_v<M> || std::is_same_v<M, SSettingsKeySpec::SKeep>)
constexpr SSettingsKey<R> DoubleKey(const char* key, F R::*field, M missing)
{
    if constexpr (std::is_floating_point_v<M>)
        return {{key, ESettingsKeyType::Double, static_cast<double>(missing)}, field};
    else
        return {{key, ESettingsKeyType::Double, missing}, field};
}

template <class R, class M>
    requires std::is_same_v<M, const char*> || std::is_same_v<M, SSettingsKeySpec::SStringId> ||
             std::is_same_v<M, SSettingsKeySpec::SKeep>
constexpr SSettingsKey<R> TextKey(const char* key, CString R::*field, M missing)
{
    return {{key, ESettingsKeyType::Text, missing}, field};
}
