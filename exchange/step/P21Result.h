#pragma once
// The value the STEP evaluator computes for a parameter or an instance: a tagged union of what
// STEP geometry evaluates to, plus where in the file it came from (so that an error can name the
// place) and the units in force. Access goes through checked getters that never convert (but
// GetReal, which reads an integer as a real): a getter meeting another alternative throws "Unexpected value." at the value's own position.
// Copies are deep for texts and lists and share the geometry object (alternatives 12 and 15)
// and the unit set.
//
// A file holds a result per instance and copies them into the values of their referrers, so the
// type is kept to 56 bytes: alternatives larger than a point are held in a box of their own
// (still copied deep), positions and the instance number are 32-bit, and the unit set is a
// counted pointer.

#include "exchange/step/STEPException.h"
#include "geometry/core/Vertex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class CGeo;

// One unit: quantity 1 length, 2 plane angle, 3 solid angle, 0 none; SI prefix code 2 exa ..
// 17 atto (0 and 1 no prefix); unit 1 metre, 2 radian, 3 steradian, 0 none; a factor applied
// before the prefix (1 for SI units, the conversion factor of conversion-based units).
struct SP21Unit {
    std::int32_t quantity = 0;
    std::int32_t prefix = 0;
    std::int32_t unit = 0;
    double factor = 1.0;
    bool operator==(const SP21Unit&) const = default;
};

// The units of a representation context; by default millimetre, radian and steradian.
struct SP21Units {
    std::string contextId;
    std::string contextType;
    SP21Unit length{1, 12, 1, 1.0};
    SP21Unit planeAngle{2, 1, 2, 1.0};
    SP21Unit solidAngle{3, 1, 3, 1.0};
    bool operator==(const SP21Units&) const = default;
};

// The units of a value, shared by all values of one context: a value carries a counted pointer,
// not a copy of the set. The default set is one for the process and is held as a null pointer,
// so the many values without a context cost neither a count nor a call.
class SP21UnitsRef {
public:
    // The default units.
    SP21UnitsRef() noexcept = default;
    explicit SP21UnitsRef(SP21Units units);
    SP21UnitsRef(const SP21UnitsRef& other) noexcept : m_shared(other.m_shared)
    {
        if (m_shared)
            m_shared->count.fetch_add(1, std::memory_order_relaxed);
    }
    SP21UnitsRef(SP21UnitsRef&& other) noexcept : m_shared(std::exchange(other.m_shared, nullptr)) {}
    SP21UnitsRef& operator=(const SP21UnitsRef& other) noexcept
    {
        SP21UnitsRef copy(other);
        std::swap(m_shared, copy.m_shared);
        return *this;
    }
    SP21UnitsRef& operator=(SP21UnitsRef&& other) noexcept
    {
        std::swap(m_shared, other.m_shared);
        return *this;
    }
    ~SP21UnitsRef()
    {
        if (m_shared)
            Release();
    }

    const SP21Units& operator*() const { return m_shared ? m_shared->units : DefaultUnits(); }
    const SP21Units* operator->() const { return &**this; }
    // Whether both name the very same set (not merely equal sets): a copy would change nothing.
    bool Shares(const SP21UnitsRef& other) const noexcept { return m_shared == other.m_shared; }

private:
    struct SShared {
        SP21Units units;
        mutable std::atomic<std::int64_t> count{1};
    };
    static const SP21Units& DefaultUnits() noexcept;
    void Release() noexcept;

    const SShared* m_shared = nullptr;
};

// A value held apart from the result that owns it; copies are deep. A default value (an empty
// text, the most common one) is held as no box at all until it is written to.
template <class T>
class SP21Box {
public:
    SP21Box() = default;
    SP21Box(T value) : m_value(IsDefault(value) ? nullptr : std::make_unique<T>(std::move(value))) {}
    SP21Box(const SP21Box& other) : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr) {}
    SP21Box(SP21Box&&) noexcept = default;
    SP21Box& operator=(const SP21Box& other)
    {
        m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    SP21Box& operator=(SP21Box&&) noexcept = default;

    T& operator*()
    {
        if (!m_value)
            m_value = std::make_unique<T>();
        return *m_value;
    }
    const T& operator*() const
    {
        static const T none{};
        return m_value ? *m_value : none;
    }

private:
    static bool IsDefault(const T& value)
    {
        if constexpr (std::is_same_v<T, std::string>)
            return value.empty();
        else
            return false;
    }

    std::unique_ptr<T> m_value;
};

// A line's direction is a unit vector; magnitude is the length (mm) of its vector, one unit of
// the line's parameter.
struct SP21Line {
    CVertex point;
    CVektor direction;
    double magnitude = 1.0;
};

// As read: neither normalised nor made orthogonal.
struct SP21Placement {
    CVertex location;
    CVektor axis;
    CVektor refDirection;
};

// Flags bit 0: a colour is set.
struct SP21Style {
    std::uint32_t flags = 0;
    std::uint32_t colour = 0;
};

struct SP21Product {
    std::string id;
    std::string name;
    std::shared_ptr<CGeo> geometry;
};

class SP21Result {
public:
    // The alternatives by index.
    enum : std::size_t {
        EMPTY = 0, LOGICAL = 1, INTEGER = 2, REAL = 3, COLOUR = 4, ENUMERATION = 5, STRING = 6, POINT = 7,
        DIRECTION = 8, LINE = 9, PLACEMENT = 10, STYLE = 11, PRODUCT = 12, UNIT = 13, UNITS = 14, GEOMETRY = 15,
        LIST = 16,
    };
    using Payload = std::variant<std::monostate, bool, std::int32_t, double, std::uint32_t, std::int32_t,
                                 SP21Box<std::string>, CVertex, CVektor, SP21Box<SP21Line>, SP21Box<SP21Placement>,
                                 SP21Style, SP21Box<SP21Product>, SP21Unit, SP21UnitsRef, std::shared_ptr<CGeo>,
                                 std::vector<SP21Result>>;

    SP21Result() = default;

    static SP21Result FromDouble(double value) { return Make<REAL>(value); }
    // An enumeration code (named constants; "*" gives 0), not an integer parameter.
    static SP21Result FromInt(std::int32_t code) { return Make<ENUMERATION>(code); }
    // An integer parameter of the file.
    static SP21Result FromIntegerParameter(std::int32_t value) { return Make<INTEGER>(value); }
    static SP21Result FromLogical(bool value) { return Make<LOGICAL>(value); }
    static SP21Result FromColour(std::uint32_t rgb) { return Make<COLOUR>(rgb); }
    static SP21Result FromString(std::string text) { return Make<STRING>(std::move(text)); }
    static SP21Result FromPoint(const CVertex& p) { return Make<POINT>(p); }
    static SP21Result FromDirection(const CVektor& d) { return Make<DIRECTION>(d); }
    static SP21Result FromLine(const SP21Line& line) { return Make<LINE>(line); }
    static SP21Result FromPlacement(const SP21Placement& placement) { return Make<PLACEMENT>(placement); }
    static SP21Result FromStyle(std::uint32_t flags, std::uint32_t colour)
    {
        return Make<STYLE>(SP21Style{flags, colour});
    }
    static SP21Result FromProduct(std::string id, std::string name, std::shared_ptr<CGeo> geometry)
    {
        return Make<PRODUCT>(SP21Product{std::move(id), std::move(name), std::move(geometry)});
    }
    static SP21Result FromUnit(const SP21Unit& unit) { return Make<UNIT>(unit); }
    static SP21Result FromUnits(SP21Units units)
    {
        return Make<UNITS>(SP21UnitsRef(std::move(units)));
    }
    static SP21Result FromGeometry(std::shared_ptr<CGeo> geometry) { return Make<GEOMETRY>(std::move(geometry)); }
    static SP21Result FromList(std::vector<SP21Result> list) { return Make<LIST>(std::move(list)); }

    std::size_t Index() const { return m_payload.index(); }
    bool HasValue() const { return m_payload.index() != EMPTY; }
    const Payload& GetPayload() const { return m_payload; }

    bool& GetLogical() { return Get<LOGICAL>(); }
    std::int32_t& GetInteger() { return Get<INTEGER>(); }
    std::uint32_t& GetColour() { return Get<COLOUR>(); }
    std::int32_t& GetEnum() { return Get<ENUMERATION>(); }
    std::string& GetString() { return *Get<STRING>(); }
    CVertex& GetPoint() { return Get<POINT>(); }
    CVektor& GetDirection() { return Get<DIRECTION>(); }
    SP21Line& GetLine() { return *Get<LINE>(); }
    SP21Placement& GetPlacement() { return *Get<PLACEMENT>(); }
    SP21Style& GetStyle() { return Get<STYLE>(); }
    SP21Product& GetProduct() { return *Get<PRODUCT>(); }
    SP21Unit& GetUnit() { return Get<UNIT>(); }
    std::shared_ptr<CGeo>& GetGeometry() { return Get<GEOMETRY>(); }
    std::vector<SP21Result>& GetList() { return Get<LIST>(); }

    const bool& GetLogical() const { return Get<LOGICAL>(); }
    const std::int32_t& GetInteger() const { return Get<INTEGER>(); }
    // A real; an integer written in a real's place ("18" for 18.0, as many writers do) reads as
    // that real.
    double GetReal() const { return m_payload.index() == INTEGER ? double(std::get<INTEGER>(m_payload)) : Get<REAL>(); }
    bool HoldsReal() const { return m_payload.index() == REAL || m_payload.index() == INTEGER; }
    const std::uint32_t& GetColour() const { return Get<COLOUR>(); }
    const std::int32_t& GetEnum() const { return Get<ENUMERATION>(); }
    const std::string& GetString() const { return *Get<STRING>(); }
    const CVertex& GetPoint() const { return Get<POINT>(); }
    const CVektor& GetDirection() const { return Get<DIRECTION>(); }
    const SP21Line& GetLine() const { return *Get<LINE>(); }
    const SP21Placement& GetPlacement() const { return *Get<PLACEMENT>(); }
    const SP21Style& GetStyle() const { return Get<STYLE>(); }
    const SP21Product& GetProduct() const { return *Get<PRODUCT>(); }
    const SP21UnitsRef& GetUnits() const { return Get<UNITS>(); }
    const SP21Unit& GetUnit() const { return Get<UNIT>(); }
    const std::shared_ptr<CGeo>& GetGeometry() const { return Get<GEOMETRY>(); }
    const std::vector<SP21Result>& GetList() const { return Get<LIST>(); }

    // The number of the instance that produced the value (0 for constants).
    std::uint32_t instance = 0;
    // The position of the parameter or instance the value came from (0 and 0 when none).
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    // Bit 0 marks an outer face bound, bit 1 a surface whose normal (Su x Sv) points against
    // the file's (kNormalAgainstFile). On a curve, bit 2 marks a circle or ellipse (its file
    // parameter is the angle; the curve's points at a quarter and a half of its range lie at 90
    // and 180 degrees) and bit 3 a hyperbola branch (its knots are the file's parameter, the
    // middle one 0). On an edge, loop or bound, bit 4 says an edge's curve could not be read
    // and the edge stands in as the chord between its vertices (kCurveUnread). On a face, bit 5
    // says its border leaves part of its bounds away: its trim cut it short (kCutShort).
    std::uint32_t flags = 0;
    static constexpr std::uint32_t kNormalAgainstFile = 2u;
    static constexpr std::uint32_t kAngleConic = 4u;
    static constexpr std::uint32_t kHyperbolaBranch = 8u;
    static constexpr std::uint32_t kCurveUnread = 16u;
    static constexpr std::uint32_t kCutShort = 32u;
    SP21UnitsRef units;

private:
    // The alternative built in place (no empty value made first and then replaced).
    template <std::size_t I, class T>
    SP21Result(std::in_place_index_t<I> index, T&& value) : m_payload(index, std::forward<T>(value))
    {
    }
    template <std::size_t I, class T>
    static SP21Result Make(T&& value)
    {
        return SP21Result(std::in_place_index<I>, std::forward<T>(value));
    }
    template <std::size_t I>
    std::variant_alternative_t<I, Payload>& Get()
    {
        if (m_payload.index() != I)
            ThrowUnexpected();
        return *std::get_if<I>(&m_payload);
    }
    template <std::size_t I>
    const std::variant_alternative_t<I, Payload>& Get() const
    {
        if (m_payload.index() != I)
            ThrowUnexpected();
        return *std::get_if<I>(&m_payload);
    }
    [[noreturn]] void ThrowUnexpected() const;

    Payload m_payload;
};
static_assert(sizeof(SP21Result) <= 56, "a result per instance and per reference: keep it small");
