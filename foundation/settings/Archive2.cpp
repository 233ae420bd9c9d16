/*
 * Turns a settings tree into bytes and back, and moves those bytes to and from a file. Saving
 * encodes the whole tree in memory, with WriteNode and PutPayload calling each other for nested
 * nodes, and then replaces the file. Loading reads the whole file first and lets its first four
 * bytes choose between the binary reader here and the text parser. A node is a counted list of
 * key, type code and payload, followed by a counted list of key and child node. Writer and reader
 * must agree on each payload's layout, so a change to one needs the same change in the other.
 */
#include "foundation/settings/Archive2.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/settings/Archive2Text.h"
#include "platform/SafeWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Callers pass their own __LINE__, so the exception carries the place of the failed check and not
// of this helper.
[[noreturn]] void ThrowInvalid(int line)
{
    throw CArchive2Exception(1, line);
}

[[noreturn]] void ThrowEndOfStream(int line)
{
    LogMessage(LOG_DEBUG, "Unexpected end of stream while reading archive!");
    ThrowInvalid(line);
}

[[noreturn]] void ThrowInvalidType(int line)
{
    LogMessage(LOG_DEBUG, "Invalid data type in archive!");
    ThrowInvalid(line);
}

[[noreturn]] void ThrowIo(int line)
{
    throw CArchive2Exception(2, line);
}

// ---- writing

void PutLittle(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    // Low byte first whatever the host's byte order: 0x0102 in four bytes becomes 02 01 00 00.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    PutLittle(out, v, 4);
}

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v)
{
    PutLittle(out, v, 8);
}

void PutString(std::vector<std::uint8_t>& out, const std::string& s)
{
    // The length field has 32 bits; without this check the cast below would store a shortened
    // length and the reader would lose its place.
    if (s.size() > UINT32_MAX)
        ThrowInvalid(__LINE__);
    PutU32(out, static_cast<std::uint32_t>(s.size()));
    // No terminator follows, so the count alone marks the end and NUL bytes inside the string
    // survive.
    out.insert(out.end(), s.begin(), s.end());
}

void PutPayload(std::vector<std::uint8_t>& out, const CArchive2Value& v);

void PutArray(std::vector<std::uint8_t>& out, const std::vector<CArchive2Value>& items)
{
    // An empty array is written with element type typeNone, which the reader accepts because it
    // looks at the element type only when the count is above zero.
    const std::int32_t type = items.empty() ? CArchive2Value::typeNone : items.front().GetType();
    // The binary form holds one element type per array; a mixed array cannot be written.
    for (const CArchive2Value& item : items)
        if (item.GetType() != type)
            ThrowInvalid(__LINE__);
    if (items.size() > UINT32_MAX)
        ThrowInvalid(__LINE__);
    PutU32(out, static_cast<std::uint32_t>(items.size()));
    PutU32(out, static_cast<std::uint32_t>(type));
    // The elements carry no type code of their own; the one written above serves them all.
    for (const CArchive2Value& item : items)
        PutPayload(out, item);
}

void PutPayload(std::vector<std::uint8_t>& out, const CArchive2Value& v)
{
    switch (v.GetType()) {
    case CArchive2Value::typeInt:
        // Widened as a signed number, so the sign fills the upper bytes: -2 is written as FE and
        // seven FF. The reader keeps the low 32 bits, which give -2 again.
        PutU64(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(v.GetInt())));
        break;
    case CArchive2Value::typeDouble: {
        std::uint64_t bits;
        const double d = v.GetDouble();
        // Copies the bit pattern, so no digits are lost as they could be in a decimal form; a
        // pointer cast instead would break the aliasing rules.
        std::memcpy(&bits, &d, sizeof bits);
        PutU64(out, bits);
        break;
    }
    case CArchive2Value::typeBool:
        out.push_back(v.GetBool() ? 1 : 0);
        break;
    case CArchive2Value::typeString:
        PutString(out, v.GetString());
        break;
    case CArchive2Value::typeArray:
        PutArray(out, v.GetArray());
        break;
    case CArchive2Value::typeDWord:
        // Takes eight bytes, as an int does, although the reader keeps only the low four.
        PutU64(out, v.GetDWord());
        break;
    case CArchive2Value::typeRaw: {
        const auto& raw = v.GetRaw();
        if (raw.size() > UINT32_MAX)
            ThrowInvalid(__LINE__);
        PutU32(out, static_cast<std::uint32_t>(raw.size()));
        out.insert(out.end(), raw.begin(), raw.end());
        break;
    }
    case CArchive2Value::typeNodeArray: {
        const auto& nodes = v.GetNodeArray();
        if (nodes.size() > UINT32_MAX)
            ThrowInvalid(__LINE__);
        PutU32(out, static_cast<std::uint32_t>(nodes.size()));
        // These nodes have no keys; their order in the array is all that identifies them.
        for (const CArchive2Node& node : nodes)
            CArchive2::WriteNode(out, node);
        break;
    }
    default: // a value without a type has no encoding
        ThrowInvalidType(__LINE__);
    }
}

// ---- reading

// Reads the binary form from memory. Stated counts and lengths are checked against the bytes
// left before anything is allocated, and nesting is bounded.
class CBinaryReader {
public:
    explicit CBinaryReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t Position() const { return m_pos; }
    // Cannot wrap below zero, because m_pos moves only after Need has confirmed that the bytes are
    // there. Keep that order in any new read.
    std::size_t Left() const { return m_bytes.size() - m_pos; }

    std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
    std::uint64_t U64() { return Little(8); }

    std::string String()
    {
        const std::uint32_t n = U32();
        Need(n);
        std::string s(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
        m_pos += n;
        return s;
    }

    // Merges into what the node already holds: a value under an existing or repeated key is
    // replaced, while a child under such a key is read into the existing child. If a later entry
    // throws, the entries read before it stay in the tree.
    void Node(CArchive2Node& node, int depth)
    {
        Enter(depth);
        const std::uint32_t nValues = U32();
        // A value takes at least a key length, a type code and one payload byte.
        NeedItems(nValues, 9);
        for (std::uint32_t i = 0; i < nValues; ++i) {
            std::string key = String();
            const std::uint32_t type = U32();
            // The right side of an assignment is evaluated first, so a payload that throws does
            // not leave an empty value under the key.
            node.GetOrAddValue(key) = Payload(type, depth + 1);
        }
        const std::uint32_t nChildren = U32();
        NeedItems(nChildren, 12); // key length and two counts
        for (std::uint32_t i = 0; i < nChildren; ++i) {
            std::string key = String();
            Node(node.GetOrAddChild(key), depth + 1);
        }
    }

private:
    std::uint64_t Little(std::size_t bytes)
    {
        Need(bytes);
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            v |= static_cast<std::uint64_t>(m_bytes[m_pos + i]) << (8 * i);
        m_pos += bytes;
        return v;
    }

    void Need(std::uint64_t n) const
    {
        if (n > Left())
            ThrowEndOfStream(__LINE__);
    }

    // The product cannot overflow: counts come from 32-bit fields and the minimum is at most 12.
    // With 100 bytes left, a stated count of 1000 values needs at least 9000 and is refused before
    // the loop starts.
    void NeedItems(std::uint64_t count, std::uint64_t minBytesEach) const { Need(count * minBytesEach); }

    static void Enter(int depth)
    {
        // The root node enters at depth 0, so depth 64 is still read and depth 65 throws. Arrays
        // and node arrays count as levels too, since each passes depth + 1 to its elements.
        if (depth > CArchive2::kMaxDepth)
            ThrowInvalid(__LINE__);
    }

    // Smallest encoding of one payload of a type, for checking stated counts.
    static std::uint64_t MinPayloadSize(std::uint32_t type)
    {
        switch (type) {
        case CArchive2Value::typeInt:
        case CArchive2Value::typeDouble:
        case CArchive2Value::typeDWord:
        // Even an empty array takes eight bytes: its count and its element type.
        case CArchive2Value::typeArray:
            return 8;
        case CArchive2Value::typeBool:
            return 1;
        // These three start with a 32-bit count, which is all that an empty one holds.
        case CArchive2Value::typeString:
        case CArchive2Value::typeRaw:
        case CArchive2Value::typeNodeArray:
            return 4;
        default:
            ThrowInvalidType(__LINE__);
        }
    }

    CArchive2Value Payload(std::uint32_t type, int depth)
    {
        switch (type) {
        case CArchive2Value::typeInt:
            return CArchive2Value::MakeInt(static_cast<std::int32_t>(static_cast<std::uint32_t>(U64())));
        case CArchive2Value::typeDouble: {
            const std::uint64_t bits = U64();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return CArchive2Value::MakeDouble(d);
        }
        case CArchive2Value::typeBool:
            Need(1);
            // Any byte other than zero reads as true, though the writer stores only 1. The byte is
            // indexed directly, hence the Need call before it.
            return CArchive2Value::MakeBool(m_bytes[m_pos++] != 0);
        case CArchive2Value::typeString:
            return CArchive2Value::MakeString(String());
        case CArchive2Value::typeArray: {
            Enter(depth);
            const std::uint32_t n = U32();
            const std::uint32_t elementType = U32();
            std::vector<CArchive2Value> items;
            if (n > 0) {
                // Bounds the reserve below by the input size, and also rejects an unknown element
                // type before any element is read.
                NeedItems(n, MinPayloadSize(elementType));
                items.reserve(n);
            }
            for (std::uint32_t i = 0; i < n; ++i)
                items.push_back(Payload(elementType, depth + 1));
            return CArchive2Value::MakeArray(std::move(items));
        }
        case CArchive2Value::typeDWord:
            return CArchive2Value::MakeDWord(static_cast<std::uint32_t>(U64()));
        case CArchive2Value::typeRaw: {
            const std::uint32_t n = U32();
            // Must come before the vector is built, as its iterators would otherwise run past the
            // end of the input.
            Need(n);
            std::vector<std::uint8_t> raw(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos),
                                          m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos + n));
            m_pos += n;
            return CArchive2Value::MakeRaw(std::move(raw));
        }
        case CArchive2Value::typeNodeArray: {
            Enter(depth);
            const std::uint32_t n = U32();
            // An empty node is eight bytes, a zero value count and a zero child count. The check
            // has to precede the vector, which creates all n nodes at once.
            NeedItems(n, 8);
            std::vector<CArchive2Node> nodes(n);
            for (CArchive2Node& node : nodes)
                Node(node, depth + 1);
            return CArchive2Value::MakeNodeArray(std::move(nodes));
        }
        default:
            ThrowInvalidType(__LINE__);
        }
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path)
{
    // Not blocking and not following links: a FIFO or a link planted under the name must not
    // hang the start-up or lead elsewhere. Anything but a regular file is an input error.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        ThrowIo(__LINE__);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        ThrowIo(__LINE__);
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[8192];
    bool failed = false;
    // Reads until the end is reported and does not rely on st_size, so a file whose length changes
    // after fstat is still read to its end.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    if (failed)
        ThrowIo(__LINE__);
    return bytes;
}

} // namespace

// Appends to whatever out already holds. When a value cannot be encoded, the bytes appended so far
// remain, so a caller that catches the exception must discard them.
void CArchive2::WriteNode(std::vector<std::uint8_t>& out, const CArchive2Node& node)
{
    PutU32(out, static_cast<std::uint32_t>(node.Values().size()));
    for (const auto& [key, value] : node.Values()) {
        PutString(out, key);
        const std::int32_t type = value.GetType();
        if (type == CArchive2Value::typeNone)
            ThrowInvalidType(__LINE__);
        PutU32(out, static_cast<std::uint32_t>(type));
        PutPayload(out, value);
    }
    PutU32(out, static_cast<std::uint32_t>(node.Children().size()));
    for (const auto& [key, child] : node.Children()) {
        PutString(out, key);
        WriteNode(out, child);
    }
}

// Bytes after the node are left alone; the returned count tells the caller where they begin.
std::size_t CArchive2::ReadNode(std::span<const std::uint8_t> bytes, CArchive2Node& node)
{
    CBinaryReader reader(bytes);
    reader.Node(node, 0);
    return reader.Position();
}

std::vector<std::uint8_t> CArchive2::SaveToMemory(const CArchive2Node& root)
{
    std::vector<std::uint8_t> out;
    // Both header fields go through the little-endian writer, so a file begins E4 A1 20 00 00 00
    // 01 00.
    PutU32(out, kMagic);
    PutU32(out, kVersion);
    WriteNode(out, root);
    return out;
}

void CArchive2::LoadFromMemory(std::span<const std::uint8_t> bytes, CArchive2Node& root)
{
    // The magic is read first, so a file shorter than four bytes is invalid even as text.
    if (bytes.size() < 4)
        ThrowInvalid(__LINE__);
    CBinaryReader reader(bytes);
    if (reader.U32() == kMagic) {
        reader.U32(); // version, not checked
        reader.Node(root, 0);
        return; // bytes after the root node are ignored
    }
    // The text parser gets all the bytes again, including the four that the magic test consumed.
    ReadArchive2Text(bytes, root);
}

void CArchive2::Load(CArchive2Node& root) const
{
    const std::vector<std::uint8_t> bytes = ReadWholeFile(m_path);
    LoadFromMemory(bytes, root);
}

void CArchive2::Save(const CArchive2Node& root) const
{
    // Encoded completely before the file is touched: an unwritable tree leaves the old file.
    const std::vector<std::uint8_t> bytes = SaveToMemory(root);
    WriteFileReplacing(m_path, bytes);
}

void WriteFileReplacing(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    // The result tests true on failure, not on success.
    if (platform::WriteFileSafely(path, bytes))
        ThrowIo(__LINE__);
}
