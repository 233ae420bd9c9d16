#include "foundation/settings/Archive2Text.h"

#include "foundation/Exceptions.h"
#include "foundation/settings/Archive2.h"
#include "platform/CLocaleNumbers.h"

#include <cstdint>
#include <limits>
#include <string>

namespace {

[[noreturn]] void ThrowSyntax(int line)
{
    throw CArchive2Exception(1, line);
}

bool IsBlank(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsIdentifier(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsTypeName(int c)
{
    return IsIdentifier(c) || c == '<' || c == '>';
}

bool IsInteger(int c)
{
    return c == '+' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') ||
           c == 'X' || c == 'x';
}

bool IsReal(int c)
{
    return c == '+' || c == '-' || (c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e';
}

int Base64Digit(int c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool IsBase64(int c)
{
    return Base64Digit(c) >= 0 || c == '=';
}

// Reads the text form one character at a time with one character of push-back. The end of the
// text (and a NUL byte) reads as 0. CR LF reads as LF, as a text-mode file reader gives it.
class CTextReader {
public:
    explicit CTextReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    void ReadFile(CArchive2Node& root)
    {
        if (TokenRead() != '{')
            ThrowSyntax(__LINE__);
        ReadBody(root, 0); // anything after the root's closing brace is ignored
    }

private:
    int RawRead()
    {
        ++m_reads;
        if (m_pushed >= 0) {
            const int c = m_pushed;
            m_pushed = -1;
            return c;
        }
        if (m_pos >= m_bytes.size())
            return 0;
        int c = m_bytes[m_pos++];
        if (c == '\r' && m_pos < m_bytes.size() && m_bytes[m_pos] == '\n')
            c = m_bytes[m_pos++];
        return c;
    }

    void PushBack(int c)
    {
        --m_reads;
        m_pushed = c;
    }

    // The first character that is neither blank nor part of a comment.
    int TokenRead()
    {
        for (;;) {
            int c = RawRead();
            if (IsBlank(c))
                continue;
            if (c == '#') {
                do
                    c = RawRead();
                while (c != '\n' && c != 0);
                if (c == 0)
                    return 0;
                continue;
            }
            return c;
        }
    }

    std::string Quoted()
    {
        std::string s;
        for (;;) {
            int c = RawRead();
            if (c == 0)
                ThrowSyntax(__LINE__);
            if (c == '"')
                return s;
            if (c == '\\') {
                c = RawRead();
                if (c == 0)
                    ThrowSyntax(__LINE__);
                if (c == 'n')
                    c = '\n';
            }
            s.push_back(static_cast<char>(c));
        }
    }

    // A quoted string, or the longest run of characters of a class (possibly empty).
    template <class Pred>
    std::string Word(Pred inClass)
    {
        int c = RawRead();
        if (c == '"')
            return Quoted();
        std::string s;
        while (inClass(c)) {
            s.push_back(static_cast<char>(c));
            c = RawRead();
        }
        if (c == 0)
            ThrowSyntax(__LINE__); // end of text inside a bare word
        PushBack(c);
        return s;
    }

    std::string Word() { return Word(IsIdentifier); }

    // The longest run of characters of a class, without quoting; the end of text ends it.
    template <class Pred>
    std::string Run(Pred inClass)
    {
        std::string s;
        int c = RawRead();
        while (inClass(c)) {
            s.push_back(static_cast<char>(c));
            c = RawRead();
        }
        PushBack(c);
        return s;
    }

    void Enter(int depth) const
    {
        if (depth > CArchive2::kMaxDepth)
            ThrowSyntax(__LINE__);
    }

    void ReadBody(CArchive2Node& node, int depth)
    {
        Enter(depth);
        for (;;) {
            int c = TokenRead();
            if (c == '}')
                return;
            if (c == 0)
                ThrowSyntax(__LINE__);
            PushBack(c);
            const std::string key = Word();
            if (TokenRead() != '=')
                ThrowSyntax(__LINE__);
            c = TokenRead();
            if (c == 0)
                ThrowSyntax(__LINE__);
            if (c == '{') {
                ReadBody(node.GetOrAddChild(key), depth + 1);
                continue;
            }
            PushBack(c);
            const std::string typeName = Word(IsTypeName);
            if (RawRead() != '(')
                ThrowSyntax(__LINE__);
            CArchive2Value value = ParseValue(typeName, depth + 1);
            if (RawRead() != ')')
                ThrowSyntax(__LINE__);
            node.GetOrAddValue(key) = std::move(value);
        }
    }

    // Integers convert like a 32-bit C `long` with base 0: out-of-range values saturate.
    std::int32_t Integer()
    {
        const std::string text = Run(IsInteger);
        std::size_t used = 0;
        const long long v = platform::ParseIntegerC(text, 0, &used);
        // A "0x" prefix without a hex digit converts nothing in the Windows versions' C
        // library, where strtoll takes the "0": such a number is unconvertible.
        const std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
        const bool bareHexPrefix = text.size() >= sign + 2 && text[sign] == '0' &&
                                   (text[sign + 1] == 'x' || text[sign + 1] == 'X') && used <= sign + 1;
        if (used == 0 || bareHexPrefix)
            ThrowSyntax(__LINE__);
        if (v > std::numeric_limits<std::int32_t>::max())
            return std::numeric_limits<std::int32_t>::max();
        if (v < std::numeric_limits<std::int32_t>::min())
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(v);
    }

    double Real()
    {
        const std::string text = Run(IsReal);
        std::size_t used = 0;
        const double v = platform::ParseDoubleC(text, &used);
        if (used == 0)
            ThrowSyntax(__LINE__);
        return v;
    }

    std::vector<std::uint8_t> Base64()
    {
        std::string text;
        for (;;) {
            const int c = RawRead();
            if (IsBlank(c))
                continue;
            if (IsBase64(c)) {
                text.push_back(static_cast<char>(c));
                continue;
            }
            if (c == 0)
                ThrowSyntax(__LINE__);
            PushBack(c);
            return DecodeBase64Lenient(text);
        }
    }

    static bool IsArrayType(const std::string& typeName) { return typeName.rfind("array", 0) == 0; }

    // Elements until ")" (left for the caller) or ";" (consumed); commas between them are optional.
    CArchive2Value Array(const std::string& typeName, int depth)
    {
        Enter(depth);
        // The element type is the text between "array<" and the final ">".
        const std::string elementType = typeName.size() >= 7 ? typeName.substr(6, typeName.size() - 7) : std::string();
        std::vector<CArchive2Value> items;
        for (;;) {
            int c = TokenRead();
            if (c == ')') {
                PushBack(c);
                break;
            }
            if (c == ';')
                break;
            if (c == 0)
                ThrowSyntax(__LINE__);
            PushBack(c);
            const long long before = m_reads;
            items.push_back(ParseValue(elementType, depth + 1));
            // An element must consume something (one of an unknown type reads nothing), or the
            // list never ends.
            if (m_reads == before)
                ThrowSyntax(__LINE__);
            c = TokenRead();
            if (c != ',')
                PushBack(c);
        }
        return CArchive2Value::MakeArray(std::move(items));
    }

    // Node bodies until "}" or ";" (consumed); commas between them are optional.
    CArchive2Value NodeArray(int depth)
    {
        Enter(depth);
        std::vector<CArchive2Node> nodes;
        for (;;) {
            int c = TokenRead();
            if (c == '}' || c == ';')
                break;
            if (c != '{')
                ThrowSyntax(__LINE__);
            ReadBody(nodes.emplace_back(), depth + 1);
            c = TokenRead();
            if (c != ',')
                PushBack(c);
        }
        return CArchive2Value::MakeNodeArray(std::move(nodes));
    }

    // Up to three numbers; nothing is stored.
    void Vertex()
    {
        Real();
        for (int i = 0; i < 2; ++i) {
            const int c = TokenRead();
            PushBack(c);
            if (!IsReal(c))
                break;
            Real();
        }
    }

    CArchive2Value ParseValue(const std::string& typeName, int depth)
    {
        if (typeName == "int")
            return CArchive2Value::MakeInt(Integer());
        if (typeName == "double")
            return CArchive2Value::MakeDouble(Real());
        if (typeName == "dword")
            return CArchive2Value::MakeDWord(static_cast<std::uint32_t>(Integer()));
        if (typeName == "bool")
            return CArchive2Value::MakeBool(Word() == "true");
        if (typeName == "string")
            return CArchive2Value::MakeString(Word());
        if (typeName == "raw")
            return CArchive2Value::MakeRaw(Base64());
        if (typeName == "node_array")
            return NodeArray(depth);
        if (IsArrayType(typeName))
            return Array(typeName, depth);
        if (typeName == "vertex")
            Vertex();
        return CArchive2Value();
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    int m_pushed = -1;
    long long m_reads = 0; // characters taken minus characters pushed back
};

} // namespace

void ReadArchive2Text(std::span<const std::uint8_t> bytes, CArchive2Node& root)
{
    CTextReader(bytes).ReadFile(root);
}

std::vector<std::uint8_t> DecodeBase64Lenient(std::string_view text)
{
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char ch : text) {
        const int d = Base64Digit(static_cast<unsigned char>(ch));
        if (d < 0)
            continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(d);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // A partial group gives its whole bytes: two digits one byte, three digits two.
    if (count == 2) {
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return out;
}
