/*
 * Implements the settings tree: values that carry one typed payload, and nodes that keep values
 * and children in two separate key-ordered maps. The index of the payload variant is the only
 * record of a value's type, so each factory fixes the type by the alternative it emplaces, and
 * GetType derives the code from that. Lookups on a node return pointers into its maps or fall back
 * to a default without adding anything, while the GetOrAdd methods insert a missing key.
 */
#include "foundation/settings/Archive2Tree.h"

// Special members are defined here, where both classes are complete.
CArchive2Value::CArchive2Value() = default;
CArchive2Value::CArchive2Value(const CArchive2Value&) = default;
// The moved-from value keeps its type code; only the contents of a string or array are taken.
CArchive2Value::CArchive2Value(CArchive2Value&&) noexcept = default;
CArchive2Value& CArchive2Value::operator=(const CArchive2Value&) = default;
CArchive2Value& CArchive2Value::operator=(CArchive2Value&&) noexcept = default;
CArchive2Value::~CArchive2Value() = default;

CArchive2Value CArchive2Value::MakeInt(std::int32_t v)
{
    CArchive2Value r;
    r.m_payload.emplace<std::int32_t>(v);
    return r;
}

CArchive2Value CArchive2Value::MakeDouble(double v)
{
    CArchive2Value r;
    r.m_payload.emplace<double>(v);
    return r;
}

CArchive2Value CArchive2Value::MakeBool(bool v)
{
    CArchive2Value r;
    r.m_payload.emplace<bool>(v);
    return r;
}

CArchive2Value CArchive2Value::MakeString(std::string v)
{
    CArchive2Value r;
    r.m_payload.emplace<std::string>(std::move(v));
    return r;
}

CArchive2Value CArchive2Value::MakeArray(std::vector<CArchive2Value> v)
{
    CArchive2Value r;
    r.m_payload.emplace<std::vector<CArchive2Value>>(std::move(v));
    return r;
}

CArchive2Value CArchive2Value::MakeDWord(std::uint32_t v)
{
    CArchive2Value r;
    r.m_payload.emplace<std::uint32_t>(v);
    return r;
}

CArchive2Value CArchive2Value::MakeRaw(std::vector<std::uint8_t> v)
{
    CArchive2Value r;
    r.m_payload.emplace<std::vector<std::uint8_t>>(std::move(v));
    return r;
}

CArchive2Value CArchive2Value::MakeNodeArray(std::vector<CArchive2Node> v)
{
    CArchive2Value r;
    r.m_payload.emplace<std::vector<CArchive2Node>>(std::move(v));
    return r;
}

std::int32_t CArchive2Value::GetType() const
{
    const auto index = static_cast<std::int32_t>(m_payload.index());
    // Indexes 0 to 7 equal their type codes, so a dword at index 6 gives 6; the node array at
    // index 8 is mapped to 9. Reordering the alternatives would change the codes.
    return index == 8 ? typeNodeArray : index;
}

void CArchive2Value::Clear()
{
    m_payload.emplace<std::monostate>();
}

bool operator==(const CArchive2Value& a, const CArchive2Value& b)
{
    // The type is compared before the content, so int 5 and dword 5 differ.
    return a.m_payload == b.m_payload;
}

CArchive2Node::CArchive2Node() = default;
CArchive2Node::CArchive2Node(const CArchive2Node&) = default;
CArchive2Node::CArchive2Node(CArchive2Node&&) noexcept = default;
CArchive2Node& CArchive2Node::operator=(const CArchive2Node&) = default;
CArchive2Node& CArchive2Node::operator=(CArchive2Node&&) noexcept = default;
CArchive2Node::~CArchive2Node() = default;

const CArchive2Value* CArchive2Node::GetValue(const std::string& key, const CArchive2Value* def) const
{
    const auto it = m_values.find(key);
    // The pointer leads into the map: later inserts leave it valid, destroying the node does not.
    return it == m_values.end() ? def : &it->second;
}

namespace {

// No conversion takes place: a key holding int 5 but read as double yields the default. The type
// test must come first, because std::get throws on another alternative.
template <class T>
T TypedGet(const CArchive2Node& node, const std::string& key, std::int32_t type, T def, T (CArchive2Value::*get)() const)
{
    const CArchive2Value* v = node.GetValue(key);
    return v && v->IsType(type) ? (v->*get)() : def;
}

} // namespace

std::int32_t CArchive2Node::GetInt(const std::string& key, std::int32_t def) const
{
    return TypedGet(*this, key, CArchive2Value::typeInt, def, &CArchive2Value::GetInt);
}

double CArchive2Node::GetDouble(const std::string& key, double def) const
{
    return TypedGet(*this, key, CArchive2Value::typeDouble, def, &CArchive2Value::GetDouble);
}

bool CArchive2Node::GetBool(const std::string& key, bool def) const
{
    return TypedGet(*this, key, CArchive2Value::typeBool, def, &CArchive2Value::GetBool);
}

std::uint32_t CArchive2Node::GetDWord(const std::string& key, std::uint32_t def) const
{
    return TypedGet(*this, key, CArchive2Value::typeDWord, def, &CArchive2Value::GetDWord);
}

std::string CArchive2Node::GetString(const std::string& key, const std::string& def) const
{
    const CArchive2Value* v = GetValue(key);
    // Not done through TypedGet: the accessor returns a const reference, which does not match the
    // template's by-value T.
    return v && v->IsType(CArchive2Value::typeString) ? v->GetString() : def;
}

const CArchive2Node* CArchive2Node::GetChild(const std::string& key) const
{
    const auto it = m_children.find(key);
    return it == m_children.end() ? nullptr : &it->second;
}

CArchive2Node* CArchive2Node::GetChild(const std::string& key)
{
    const auto it = m_children.find(key);
    return it == m_children.end() ? nullptr : &it->second;
}

CArchive2Value& CArchive2Node::GetOrAddValue(const std::string& key)
{
    // Merely reading through here leaves a type 0 entry behind, which makes the node unequal to
    // one without the key.
    return m_values[key];
}

CArchive2Node& CArchive2Node::GetOrAddChild(const std::string& key)
{
    return m_children[key];
}

bool operator==(const CArchive2Node& a, const CArchive2Node& b)
{
    return a.m_values == b.m_values && a.m_children == b.m_children;
}
