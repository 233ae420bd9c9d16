#pragma once
// The settings tree: nodes with named children and named, typed values. Every per-user
// settings file is one such tree; keys are narrow strings ordered byte-wise.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

class CArchive2Node;

// One typed value. The type codes are stored in the files: 0 none, 1 int, 2 double, 3 bool,
// 4 string, 5 array, 6 dword, 7 raw, 9 node array (8 is not used). A value owns its payload
// and copies deeply.
class CArchive2Value {
public:
    enum EType : std::int32_t {
        typeNone = 0,
        typeInt = 1,
        typeDouble = 2,
        typeBool = 3,
        typeString = 4,
        typeArray = 5,
        typeDWord = 6,
        typeRaw = 7,
        typeNodeArray = 9,
    };

    CArchive2Value();
    CArchive2Value(const CArchive2Value&);
    CArchive2Value(CArchive2Value&&) noexcept;
    CArchive2Value& operator=(const CArchive2Value&);
    CArchive2Value& operator=(CArchive2Value&&) noexcept;
    ~CArchive2Value();

    static CArchive2Value MakeInt(std::int32_t v);
    static CArchive2Value MakeDouble(double v);
    static CArchive2Value MakeBool(bool v);
    static CArchive2Value MakeString(std::string v);
    static CArchive2Value MakeArray(std::vector<CArchive2Value> v);
    static CArchive2Value MakeDWord(std::uint32_t v);
    static CArchive2Value MakeRaw(std::vector<std::uint8_t> v);
    static CArchive2Value MakeNodeArray(std::vector<CArchive2Node> v);

    std::int32_t GetType() const;
    bool IsType(std::int32_t type) const { return GetType() == type; }

    // Payload accessors; each requires the matching type (checked by the caller with IsType).
    std::int32_t GetInt() const { return std::get<std::int32_t>(m_payload); }
    double GetDouble() const { return std::get<double>(m_payload); }
    bool GetBool() const { return std::get<bool>(m_payload); }
    const std::string& GetString() const { return std::get<std::string>(m_payload); }
    const std::vector<CArchive2Value>& GetArray() const { return std::get<std::vector<CArchive2Value>>(m_payload); }
    std::uint32_t GetDWord() const { return std::get<std::uint32_t>(m_payload); }
    const std::vector<std::uint8_t>& GetRaw() const { return std::get<std::vector<std::uint8_t>>(m_payload); }
    const std::vector<CArchive2Node>& GetNodeArray() const { return std::get<std::vector<CArchive2Node>>(m_payload); }

    // Frees the payload; the value becomes type 0.
    void Clear();

    friend bool operator==(const CArchive2Value& a, const CArchive2Value& b);

private:
    // Alternatives in type-code order; the node array (code 9) sits at index 8.
    using Payload = std::variant<std::monostate, std::int32_t, double, bool, std::string, std::vector<CArchive2Value>,
                                 std::uint32_t, std::vector<std::uint8_t>, std::vector<CArchive2Node>>;
    Payload m_payload;
};

// A node owns its children and values. The same key may name a value and a child at once.
class CArchive2Node {
public:
    using ValueMap = std::map<std::string, CArchive2Value>;
    using ChildMap = std::map<std::string, CArchive2Node>;

    CArchive2Node();
    CArchive2Node(const CArchive2Node&);
    CArchive2Node(CArchive2Node&&) noexcept;
    CArchive2Node& operator=(const CArchive2Node&);
    CArchive2Node& operator=(CArchive2Node&&) noexcept;
    ~CArchive2Node();

    // The stored value, or `def` when the key is absent.
    const CArchive2Value* GetValue(const std::string& key, const CArchive2Value* def = nullptr) const;
    // Typed gets: the stored payload when the key holds exactly that type, else the default.
    std::int32_t GetInt(const std::string& key, std::int32_t def) const;
    double GetDouble(const std::string& key, double def) const;
    bool GetBool(const std::string& key, bool def) const;
    std::string GetString(const std::string& key, const std::string& def) const;
    std::uint32_t GetDWord(const std::string& key, std::uint32_t def) const;

    const CArchive2Node* GetChild(const std::string& key) const;
    CArchive2Node* GetChild(const std::string& key);

    // The slot for the key; an empty value (type 0) or an empty child is inserted when absent.
    CArchive2Value& GetOrAddValue(const std::string& key);
    CArchive2Node& GetOrAddChild(const std::string& key);

    void SetInt(const std::string& key, std::int32_t v) { GetOrAddValue(key) = CArchive2Value::MakeInt(v); }
    void SetDouble(const std::string& key, double v) { GetOrAddValue(key) = CArchive2Value::MakeDouble(v); }
    void SetBool(const std::string& key, bool v) { GetOrAddValue(key) = CArchive2Value::MakeBool(v); }
    void SetString(const std::string& key, std::string v) { GetOrAddValue(key) = CArchive2Value::MakeString(std::move(v)); }
    void SetDWord(const std::string& key, std::uint32_t v) { GetOrAddValue(key) = CArchive2Value::MakeDWord(v); }

    const ValueMap& Values() const { return m_values; }
    const ChildMap& Children() const { return m_children; }

    friend bool operator==(const CArchive2Node& a, const CArchive2Node& b);

private:
    ChildMap m_children;
    ValueMap m_values;
};
