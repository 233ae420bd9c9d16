/*
 * Checks the archive's byte format and its guards, mostly by storing values in memory, comparing
 * the bytes with a hand-built expectation and reading them back through a second archive. Small
 * serializable classes supply the objects: one owns a child, one points at a shared object, one
 * takes differing schemas and one changes its layout with the document version. Damaged or
 * truncated input has to end in an exception with a particular cause. Tests on real files cover
 * how a stored file appears under its name only at Close, and the last groups cover the scope that
 * refuses non-finite numbers and the version each archive keeps for itself.
 */
#include "platform/Archive.h"
#include "platform/DocumentVersion.h"
#include "platform/RegularFile.h"

#include "ArchiveBytes.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A serializable node with a value and an owned child.
class CArchiveTestNode : public CObject {
    DECLARE_SERIAL(CArchiveTestNode)
public:
    std::int32_t value = 0;
    std::unique_ptr<CArchiveTestNode> child;

    // Value first, then child: the expected bytes in the tests below spell out this order. A node
    // without a child stores the null object, and that is also what ends the recursion on loading.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << value;
            ar.WriteObject(child.get());
        } else {
            ar >> value;
            // Reading as owned makes this node the only holder: a later reference to the same
            // object in the archive is refused.
            child = ar.ReadOwnedObjectAs<CArchiveTestNode>();
        }
    }
};
IMPLEMENT_SERIAL(CArchiveTestNode, CObject, 0)

// Holds a shared reference (an object loaded elsewhere in the same archive).
class CArchiveTestLink : public CObject {
    DECLARE_SERIAL(CArchiveTestLink)
public:
    // Not owned and not deleted here. Whoever loads links has to free the target, and only once
    // when several links share it.
    CObject* target = nullptr;
    void Serialize(CArchive& ar) override
    {
        // The null class on loading asks for no particular type, so the target may be an object of
        // another registered class.
        if (ar.IsStoring())
            ar.WriteObject(target);
        else
            target = ar.ReadObject(nullptr);
    }
};
IMPLEMENT_SERIAL(CArchiveTestLink, CObject, 0)

// Accepts every stored schema and remembers the one it was read with.
class CArchiveTestVersioned : public CObject {
    DECLARE_SERIAL(CArchiveTestVersioned)
public:
    std::uint32_t loadedSchema = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsLoading())
            loadedSchema = ar.GetObjectSchema();
    }
};
// 2 is the schema written with the class. The flag is what lets a stored schema of 5 through on
// loading; CArchiveTestNode, declared without it, ends in badSchema when the stored number differs
// from its 0.
IMPLEMENT_SERIAL(CArchiveTestVersioned, CObject, VERSIONABLE_SCHEMA | 2)

using Bytes = std::vector<std::uint8_t>;

// Gives the bytes of whatever the callback writes, so that a test can hold them against a literal
// without touching a file.
Bytes Stored(const std::function<void(CArchive&)>& write)
{
    CArchive ar(CArchive::store);
    write(ar);
    return ar.Detach();
}

TEST(Archive, FixedWidthValuesAreLittleEndian)
{
    const Bytes bytes = Stored([](CArchive& ar) {
        // The casts choose the operator and with it the stored width: an int8_t of -2 becomes the
        // single byte FE, a bool takes one byte, a char16_t two. Floating-point values go out as
        // their IEEE bit patterns.
        ar << std::int8_t(-2) << std::uint16_t(0x1234) << std::int32_t(-1) << std::uint32_t(0xA1B2C3D4u)
           << std::int64_t(0x0102030405060708) << true << false << 1.0 << 1.0f << char16_t(0x20AC);
    });
    const Bytes expected = ArchiveBytes()
                               .u8(0xFE)
                               .u16(0x1234)
                               .u32(0xFFFFFFFFu)
                               .u32(0xA1B2C3D4u)
                               .u64(0x0102030405060708)
                               .u8(1)
                               .u8(0)
                               .u64(0x3FF0000000000000)
                               .u32(0x3F800000)
                               .u16(0x20AC)
                               .bytes;
    EXPECT_EQ(bytes, expected);

    // The 35 bytes carry no type marks, so reading any value with another width would shift
    // everything after it. Nothing left at the end shows that the widths match.
    CArchive in(bytes);
    std::int8_t a;
    std::uint16_t b;
    std::int32_t c;
    std::uint32_t d;
    std::int64_t e;
    bool f, g;
    double h;
    float i;
    char16_t j;
    in >> a >> b >> c >> d >> e >> f >> g >> h >> i >> j;
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 0x1234);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(d, 0xA1B2C3D4u);
    EXPECT_EQ(e, 0x0102030405060708);
    EXPECT_TRUE(f);
    EXPECT_FALSE(g);
    EXPECT_EQ(h, 1.0);
    EXPECT_EQ(i, 1.0f);
    EXPECT_EQ(j, char16_t(0x20AC));
    EXPECT_EQ(in.GetBytesLeft(), 0u);
}

TEST(Archive, StringsAreWrittenInTheUtf16Form)
{
    // FF FE FF marks UTF-16 text. The length that follows counts 16-bit units, not bytes: 02 for
    // "ab", which then takes four bytes. An empty string still writes the marker and a zero
    // length.
    EXPECT_EQ(Stored([](CArchive& ar) { ar << CString(u"ab"); }), (Bytes{0xFF, 0xFE, 0xFF, 0x02, 0x61, 0x00, 0x62, 0x00}));
    EXPECT_EQ(Stored([](CArchive& ar) { ar << CString(); }), (Bytes{0xFF, 0xFE, 0xFF, 0x00}));
}

TEST(Archive, StringLengthEscapes)
{
    struct Case {
        std::size_t length;
        Bytes prefix; // after FF FE FF
    };
    // Up to 254 the length is one byte. From 255 on, FF leads to a 16-bit length, and from 0xFFFE
    // on, FFFF leads on to a 32-bit one. 0xFFFE itself cannot use the 16-bit form, because FF
    // followed by that word is the marker that opens a UTF-16 string. 70000 is 0x11170, stored as
    // 70 11 01 00.
    const Case cases[] = {
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // This letter would fit into one byte of Windows-1252, so the size check below also proves
        // that it is still stored with two bytes a character.
        const CString text(std::u16string(c.length, u'\u00E9'));
        const Bytes bytes = Stored([&](CArchive& ar) { ar << text; });
        Bytes expected{0xFF, 0xFE, 0xFF};
        expected.insert(expected.end(), c.prefix.begin(), c.prefix.end());
        // The size has to be settled first: std::equal below reads as many bytes as expected
        // holds, however short the other range is.
        ASSERT_EQ(bytes.size(), expected.size() + 2 * c.length);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
        CArchive in(bytes);
        EXPECT_EQ(in.ReadCString(), text);
        EXPECT_EQ(in.GetBytesLeft(), 0u);
    }
}

TEST(Archive, ReadsEightBitStringsOfOlderFiles)
{
    // Windows-1252: 0xE9 is e-acute, 0x80 the euro sign.
    const Bytes shortForm{0x04, 'a', 0xE9, 0x80, 'b'};
    // Without the UTF-16 marker the first byte is a length in bytes: 04, then four characters of
    // one byte each, which widen to one 16-bit unit apiece.
    CArchive in(shortForm);
    EXPECT_EQ(in.ReadCString(), CString(u"a\u00E9\u20ACb"));

    // FF followed by a word other than 0xFFFE is the 16-bit length of an eight-bit string; 2C 01
    // is 0x012C.
    Bytes longForm{0xFF, 0x2C, 0x01}; // 300 bytes
    longForm.insert(longForm.end(), 300, 'x');
    CArchive in2(longForm);
    EXPECT_EQ(in2.ReadCString(), CString(std::u16string(300, u'x')));
}

TEST(Archive, CountEscapes)
{
    struct Case {
        std::uint64_t count;
        Bytes bytes;
    };
    // Counts below 0xFFFF take two bytes, and unlike string lengths 0xFFFE needs no escape. A
    // field with all bits set always means that a wider one follows, so 0xFFFF moves to 32 bits
    // and 0xFFFFFFFF to 64, taking 2 + 4 + 8 = 14 bytes.
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0xFFFFFFFE, {0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {1ull << 40, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(Stored([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes);
        CArchive in(c.bytes);
        EXPECT_EQ(in.ReadCount(0), c.count); // 0: no check against the bytes left
    }
}

TEST(Archive, ObjectsClassesAndReferencesShareOneIndex)
{
    CArchiveTestNode a, b;
    a.value = 7;
    b.value = 8;
    CArchiveTestLink link;
    link.target = &a;
    const Bytes bytes = Stored([&](CArchive& ar) {
        ar.WriteObject(&a);    // class 1, object 2
        ar.WriteObject(&b);    // object 3
        ar.WriteObject(&link); // class 4, object 5, then a reference to object 2
        ar.WriteObject(nullptr);
    });
    // A class and an object each take the next index when first written; nulls and references take
    // none. That is why the second node needs only a reference to class 1, and why the link can
    // name its target as object 2.
    const Bytes expected = ArchiveBytes()
                               .newClass("CArchiveTestNode")
                               .u32(7)
                               .nullObject()
                               .classRef(1)
                               .u32(8)
                               .nullObject()
                               .newClass("CArchiveTestLink")
                               .objectRef(2)
                               .nullObject()
                               .bytes;
    EXPECT_EQ(bytes, expected);

    // The third object read is the link. Its Serialize meets the reference to object 2, which ra
    // already owns, and the exception comes from there.
    CArchive in(bytes);
    auto ra = in.ReadOwnedObjectAs<CArchiveTestNode>();
    auto rb = in.ReadOwnedObjectAs<CArchiveTestNode>();
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(ra->value, 7);
    EXPECT_EQ(rb->value, 8);
    // The owned object cannot be shared: a reference to it is refused.
    EXPECT_THROW(in.ReadObject(nullptr), CArchiveException);
}

TEST(Archive, SharedReferenceReturnsTheSameObject)
{
    CArchiveTestNode a;
    CArchiveTestLink l1, l2;
    l1.target = &a;
    l2.target = &a;
    // The node is written in full inside the first link, where it is first met; the second link
    // holds only a reference to it.
    const Bytes bytes = Stored([&](CArchive& ar) {
        ar.WriteObject(&l1);
        ar.WriteObject(&l2);
    });
    CArchive in(bytes);
    // ReadObject, unlike the owned form, leaves objects open to later references. Passing the
    // expected class makes the static_cast below valid, since another class would be refused.
    std::unique_ptr<CObject> r1(in.ReadObject(CArchiveTestLink::GetThisClass()));
    std::unique_ptr<CObject> r2(in.ReadObject(CArchiveTestLink::GetThisClass()));
    const auto* t1 = static_cast<CArchiveTestLink*>(r1.get())->target;
    EXPECT_NE(t1, nullptr);
    EXPECT_EQ(t1, static_cast<CArchiveTestLink*>(r2.get())->target);
    // Neither link owns the node, so the test frees it, once for both pointers.
    delete t1;
}

TEST(Archive, BigIndexTags)
{
    // 0x7FFE objects fill the small indices (class 1, objects 2 .. 0x7FFF).
    std::vector<CArchiveTestNode> nodes(0x7FFE);
    CArchiveTestVersioned late, later;
    const Bytes bytes = Stored([&](CArchive& ar) {
        for (const auto& n : nodes)
            ar.WriteObject(&n);
        ar.WriteObject(&nodes.back()); // object 0x7FFF: big object tag
        ar.WriteObject(&late);         // class 0x8000, object 0x8001
        ar.WriteObject(&later);        // big class tag
        ar.WriteObject(&late);
    });
    // The word 0x7FFF announces a 32-bit tag, so index 0x7FFF itself no longer fits the small
    // form. In the big form the top bit marks a class: 0x80008000 is class 0x8000, while 0x8001 is
    // an object.
    const Bytes tail = ArchiveBytes()
                           .u16(0x7FFF)
                           .u32(0x7FFF)
                           .newClass("CArchiveTestVersioned", 2)
                           .u16(0x7FFF)
                           .u32(0x80008000u)
                           .u16(0x7FFF)
                           .u32(0x8001)
                           .bytes;
    ASSERT_GT(bytes.size(), tail.size());
    // Only the end is compared; the bytes before it are the plain run of nodes.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size())));

    CArchive in(bytes);
    std::vector<std::unique_ptr<CObject>> owned;
    // The nodes are not read as owned because the last one is referred to again right after. The
    // unique_ptrs take over freeing them.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        owned.emplace_back(in.ReadObject(nullptr));
    EXPECT_EQ(in.ReadObject(nullptr), owned.back().get());
    std::unique_ptr<CObject> r1(in.ReadObject(nullptr));
    std::unique_ptr<CObject> r2(in.ReadObject(CArchiveTestVersioned::GetThisClass()));
    EXPECT_NE(r2, nullptr);
    EXPECT_EQ(in.ReadObject(nullptr), r1.get());
    EXPECT_EQ(in.GetBytesLeft(), 0u);
}

TEST(Archive, VersionableClassReceivesTheStoredSchema)
{
    // The schema is stored with the class name, not with each object. The second object has only a
    // reference to class 1 and must still report 5.
    const Bytes bytes = ArchiveBytes().newClass("CArchiveTestVersioned", 5).classRef(1).bytes;
    CArchive in(bytes);
    auto first = in.ReadOwnedObjectAs<CArchiveTestVersioned>();
    auto second = in.ReadOwnedObjectAs<CArchiveTestVersioned>();
    EXPECT_EQ(first->loadedSchema, 5u);
    EXPECT_EQ(second->loadedSchema, 5u);
}

// Builds the bytes of a chain in which each node is the child of the one before. Only the first
// names the class: Nested(3) gives new class, 0, class 1, 0, class 1, 0, null. A depth below 1
// still gives one node.
Bytes Nested(int depth)
{
    ArchiveBytes b;
    b.newClass("CArchiveTestNode").u32(0);
    for (int i = 1; i < depth; ++i)
        b.classRef(1).u32(0);
    b.nullObject();
    return b.bytes;
}

TEST(Archive, DamagedDataEndsInTheMatchingException)
{
    using C = CArchiveException;
    struct Case {
        const char* what;
        Bytes bytes;
        C::Cause cause;
    };
    // Several cases begin with a sound node, class 1 and object 2, and put the damage where its
    // child is read, so the exception has to travel out through Serialize. There classRef(2) names
    // the node instead of a class, and objectRef(1) the class instead of an object. The truncated
    // name promises 16 characters and brings 8; the truncated data has two of the value's four
    // bytes. The last case goes one level past the permitted depth.
    const Case cases[] = {
        {"unknown class", ArchiveBytes().newClass("CNoSuchClass").bytes, C::badClass},
        {"class name of 64 characters", ArchiveBytes().newClass(std::string(64, 'C')).bytes, C::badClass},
        {"unregistered base class", ArchiveBytes().newClass("CObject").bytes, C::badClass},
        {"schema of a fixed class", ArchiveBytes().newClass("CArchiveTestNode", 1).u32(0).nullObject().bytes, C::badSchema},
        {"class index out of range", ArchiveBytes().classRef(5).bytes, C::badIndex},
        {"object index out of range", ArchiveBytes().objectRef(3).bytes, C::badIndex},
        {"big index out of range", ArchiveBytes().u16(0x7FFF).u32(0x80001234u).bytes, C::badIndex},
        {"class tag naming an object",
         ArchiveBytes().newClass("CArchiveTestNode").u32(1).classRef(2).bytes,
         C::badIndex},
        {"object tag naming a class", ArchiveBytes().newClass("CArchiveTestNode").u32(1).objectRef(1).bytes, C::badIndex},
        {"wrong class for the expected type", ArchiveBytes().newClass("CArchiveTestNode").u32(1).newClass("CArchiveTestLink").nullObject().bytes, C::badClass},
        {"owned object referred to", ArchiveBytes().newClass("CArchiveTestNode").u32(1).objectRef(2).bytes, C::badIndex},
        {"truncated class name", ArchiveBytes().u16(0xFFFF).u16(0).u16(16).ascii("CArchive").bytes, C::endOfFile},
        {"truncated object data", ArchiveBytes().newClass("CArchiveTestNode").u16(1).bytes, C::endOfFile},
        {"empty data", Bytes{}, C::endOfFile},
        {"nesting too deep", Nested(CArchive::kMaxObjectDepth + 1), C::genericException},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CArchive in(c.bytes);
        try {
            std::unique_ptr<CObject> obj(in.ReadOwnedObject(CArchiveTestNode::GetThisClass()));
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), c.cause);
        }
    }
}

TEST(Archive, CountsAndStringsCannotPromiseMoreThanIsLeft)
{
    using C = CArchiveException;
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(CArchive&)> read;
    };
    // Each length is checked against the bytes left. A count of 5 has only 4 bytes behind it, two
    // elements of 24 bytes need 48 and find 24, and a string of 3 characters needs 6 and finds 2.
    // The huge ones climb through the escapes to a 64-bit value of 2^64 - 1.
    const Case cases[] = {
        {"count", ArchiveBytes().u16(5).u32(0).bytes, [](CArchive& ar) { ar.ReadCount(); }},
        {"count of 24-byte elements", ArchiveBytes().u16(2).u64(0).u64(0).u64(0).bytes, [](CArchive& ar) { ar.ReadCount(24); }},
        {"huge count", ArchiveBytes().u16(0xFFFF).u32(0xFFFFFFFF).u64(~0ull).bytes, [](CArchive& ar) { ar.ReadCount(); }},
        {"string", Bytes{0xFF, 0xFE, 0xFF, 0x03, 'a', 0}, [](CArchive& ar) { ar.ReadCString(); }},
        {"huge string", ArchiveBytes().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).u32(0xFFFFFFFF).u64(~0ull).bytes,
         [](CArchive& ar) { ar.ReadCString(); }},
        {"raw block", Bytes{1, 2, 3}, [](CArchive& ar) { char buf[4]; ar.ReadExact(buf, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CArchive in(c.bytes);
        try {
            c.read(in);
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), C::endOfFile);
        }
    }
    // A count that the data can back is accepted.
    const Bytes fits = ArchiveBytes().u16(2).u64(0).u64(0).u64(0).u64(0).u64(0).u64(0).bytes;
    CArchive in(fits);
    // Two elements of 24 bytes need exactly the 48 bytes that follow, so the limit itself is still
    // accepted.
    EXPECT_EQ(in.ReadCount(24), 2u);
}

TEST(Archive, GetDataFollowsFurtherWrites)
{
    CArchive out(CArchive::store);
    out << std::uint16_t(1);
    // The data may be looked at in the middle of writing. The next call has to show the earlier
    // bytes and those added since, not a stale copy.
    EXPECT_EQ(out.GetData(), (Bytes{1, 0}));
    out << std::uint16_t(2);
    EXPECT_EQ(out.GetData(), (Bytes{1, 0, 2, 0}));
}

TEST(Archive, WrongDirectionIsRefused)
{
    CArchive out(CArchive::store);
    std::int32_t v = 0;
    // The cause names what the archive is, not what was tried: reading from a storing archive
    // gives writeOnly, writing to a loading one gives readOnly.
    try {
        out >> v;
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::writeOnly);
    }
    const Bytes data{1, 2};
    CArchive in(data);
    try {
        in << v;
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::readOnly);
    }
}

TEST(Archive, RawReadReturnsWhatIsThereAndUnreadPutsBack)
{
    const Bytes data{0x53, 0x4D, 0x1A, 0x01, 9};
    CArchive in(data);
    std::uint16_t magic = 0;
    in >> magic;
    EXPECT_EQ(magic, 0x4D53);
    // Steps back over the two bytes just read, so the same word, 53 4D in little-endian order,
    // comes out again.
    in.Unread(2);
    in >> magic;
    EXPECT_EQ(magic, 0x4D53);
    std::uint8_t buf[8] = {};
    // Three of the five bytes remain. Read returns how many it got when fewer are there than asked
    // for, where ReadExact throws.
    EXPECT_EQ(in.Read(buf, sizeof buf), 3u);
    EXPECT_EQ(buf[2], 9);
}

// Gives each test an empty folder and removes it afterwards. The process id in the name keeps test
// programs running at the same time out of each other's files.
class ArchiveFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() / ("archive_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Counts the entries directly in the folder. Exactly one after storing means that no temporary
    // file was left beside the target.
    std::size_t FileCount() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(m_dir), {}));
    }
    std::filesystem::path m_dir;
};

TEST_F(ArchiveFile, StoresThroughATemporaryFileAndReadsBack)
{
    const auto path = m_dir / "plan.prj";
    std::vector<double> block(100000); // larger than the file buffer
    // Each element differs from the others, so a piece of the block written twice, dropped or
    // moved at a buffer border would show in the comparison.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<double>(i) * 0.5;
    {
        CArchive out(path, CArchive::store);
        out << std::uint16_t(0x4D53) << CString(u"name");
        out.Write(block.data(), block.size() * sizeof(double));
        for (int i = 0; i < 30000; ++i) // many small writes across buffer flushes
            out << std::int32_t(i);
        // Until Close the data lies under another name, so nobody can open a half-written file at
        // the target path.
        EXPECT_FALSE(std::filesystem::exists(path));
        out.Close();
        EXPECT_THROW(out << std::int32_t(1), CArchiveException); // nowhere to go after Close
    }
    EXPECT_EQ(FileCount(), 1u);

    CArchive in(path, CArchive::load);
    std::uint16_t magic = 0;
    in >> magic;
    in.Unread(2);
    in >> magic;
    EXPECT_EQ(magic, 0x4D53);
    EXPECT_EQ(in.ReadCString(), CString(u"name"));
    std::vector<double> back(block.size());
    in.ReadExact(back.data(), back.size() * sizeof(double));
    EXPECT_EQ(back, block);
    for (int i = 0; i < 30000; ++i) {
        std::int32_t v = -1;
        in >> v;
        // ASSERT stops at the first mismatch; after one lost byte nearly all later values would be
        // reported too.
        ASSERT_EQ(v, i);
    }
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    std::int32_t past = 0;
    EXPECT_THROW(in >> past, CArchiveException);
}

TEST_F(ArchiveFile, AnArchiveNotClosedLeavesTheTargetAlone)
{
    const auto path = m_dir / "plan.prj";
    {
        // The stream is a temporary that closes at the end of the statement, so the old content is
        // on disk before the archive starts.
        std::ofstream(path) << "old";
    }
    {
        CArchive out(path, CArchive::store);
        out << std::int32_t(1);
        // Flush passes the data on but does not put it in place of the target; only Close does
        // that. The single entry counted below shows that the destructor removed the temporary
        // file.
        out.Flush();
    } // destroyed without Close, as when a serializer throws
    EXPECT_EQ(FileCount(), 1u);
    std::ifstream f(path);
    std::string content;
    f >> content;
    EXPECT_EQ(content, "old");
}

TEST_F(ArchiveFile, MissingFileRaisesTheFileException)
{
    EXPECT_THROW(CArchive(m_dir / "missing.prj", CArchive::load), CFileException);
    // A missing folder is reported by the constructor already, before anything has been
    // serialized.
    EXPECT_THROW(CArchive(m_dir / "no" / "folder.prj", CArchive::store), CFileException);
}

// Anything but a regular file is refused before anything waits on it: a FIFO kept the open
// waiting for a writer for ever, a folder or a device has no project in it.
TEST_F(ArchiveFile, OnlyARegularFileIsOpenedForLoading)
{
    const auto fifo = m_dir / "pipe.prj";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(m_dir / "folder.prj");
    // One path for each refused kind: a pipe, a folder and a character device.
    for (const std::filesystem::path& path : {fifo, m_dir / "folder.prj", std::filesystem::path("/dev/null")}) {
        SCOPED_TRACE(path.string());
        try {
            CArchive in(path, CArchive::load);
            ADD_FAILURE() << "opened";
        } catch (const CFileException& e) {
            EXPECT_EQ(std::string(e.what()), "Not a readable file: " + path.string());
            EXPECT_EQ(e.GetFileName(), path.string());
        }
    }
    // The helper behind it hands a regular file out ready for blocking reads.
    {
        std::ofstream(m_dir / "plain.prj") << "abc";
    }
    // The caller receives an open descriptor and has to close it.
    const platform::SRegularFile file = platform::OpenRegularFile((m_dir / "plain.prj").c_str());
    ASSERT_GE(file.fd, 0);
    EXPECT_EQ(file.size, 3u);
    // Opening a pipe for reading waits for a writer unless O_NONBLOCK is given. If that flag
    // stayed on the descriptor, later reads would not be the plain blocking ones callers expect.
    EXPECT_EQ(::fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(file.fd);
    // A refusal comes back as a negative descriptor with its reason: notRegular for the wrong kind
    // of file, error for the errno of a failed call.
    const platform::SRegularFile pipe = platform::OpenRegularFile(fifo.c_str());
    EXPECT_LT(pipe.fd, 0);
    EXPECT_TRUE(pipe.notRegular);
    EXPECT_EQ(platform::OpenRegularFile((m_dir / "missing").c_str()).error, ENOENT);
}

// The finite-numbers scope: NaN and infinities are refused in both directions while it is
// open, through the value operators and the raw coordinate blocks alike; outside it they pass.
TEST(ArchiveFinite, NonFiniteNumbersAreRefusedInsideTheScope)
{
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (const double v : bad) {
        SCOPED_TRACE(v);
        CArchive out;
        out << v; // outside a scope: written
        {
            const CArchive::CFiniteScope finite(out);
            // A refused write must leave no bytes behind. The reading half below counts on the
            // data being exactly v, 1.5, 2.5f and v.
            EXPECT_THROW(out << v, CArchiveException);
            // The check that callers of raw blocks use takes a pointer and a count, and has to
            // refuse what the operator refuses.
            EXPECT_THROW(out.CheckFinite(&v, 1), CArchiveException);
            out << 1.5;
            out << float(2.5);
        }
        out << v;
        const std::vector<std::uint8_t> bytes = out.Detach();
        CArchive in(bytes);
        double d = 0.0;
        float f = 0.0f;
        in >> d; // outside: read as stored
        // NaN compares unequal even to itself, so the test compares the NaN property and not the
        // values.
        EXPECT_EQ(std::isnan(d), std::isnan(v));
        {
            const CArchive::CFiniteScope finite(in);
            in >> d >> f;
            EXPECT_EQ(d, 1.5);
            EXPECT_EQ(f, 2.5f);
            // Skipping no slots must not excuse the value that follows: the stored v is still
            // refused on the next line.
            in.SkipDoubles(0);
            EXPECT_THROW(in >> d, CArchiveException);
        }
    }
    // Skipped slots are not looked at.
    CArchive out;
    out << bad[0] << 3.0;
    const std::vector<std::uint8_t> bytes = out.Detach();
    CArchive in(bytes);
    const CArchive::CFiniteScope finite(in);
    double d = 0.0;
    // A slot is the eight bytes of one double, so the next read begins at 3.0.
    in.SkipDoubles(1);
    in >> d;
    EXPECT_EQ(d, 3.0);
}

// The refusal says which value it is: its place among the numbers of the scope's record (or of
// the object being written), the record's name and what the value is, in both directions.
TEST(ArchiveFinite, TheRefusalNamesTheValue)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "infinity"},
        {-std::numeric_limits<double>::infinity(), "-infinity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Counting starts at 1 and takes floats and doubles alike: 1.0 is value 1, 2.0f is value 2
        // and the bad one value 3.
        const std::string expected =
            std::string("Not a finite number in archive: value 3 in the test record is ") + c.text + ".";
        CArchive out;
        try {
            const CArchive::CFiniteScope finite(out, "the test record");
            out << 1.0 << 2.0f << c.value;
            ADD_FAILURE() << "written";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::notFinite);
            EXPECT_EQ(std::string(e.what()), expected);
        }
        // Stored without a scope, the bad value gets into the bytes, so that the reading side has
        // something to refuse. The scope opened on loading counts from 1 again.
        CArchive stored;
        stored << 1.0 << 2.0f << c.value;
        const std::vector<std::uint8_t> bytes = stored.Detach();
        CArchive in(bytes);
        double d = 0.0;
        float f = 0.0f;
        try {
            const CArchive::CFiniteScope finite(in, "the test record");
            in >> d >> f >> d;
            ADD_FAILURE() << "read";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

// Stores a second value only from document version 280 on, as record layouts change with it.
class CArchiveTestByVersion : public CObject {
    DECLARE_SERIAL(CArchiveTestByVersion)
public:
    std::int32_t first = 0;
    // -1 is what remains after loading an old layout, which has no second value; the tests tell
    // the layouts apart by it.
    std::int32_t second = -1;
    std::uint16_t seenVersion = 0;
    void Serialize(CArchive& ar) override
    {
        // The version comes from the archive being read or written, not from the free function
        // GetDocumentVersion. That lets archives of different versions be in use side by side.
        seenVersion = ar.GetDocumentVersion();
        if (ar.IsStoring()) {
            ar << first;
            if (seenVersion >= 280)
                ar << second;
        } else {
            ar >> first;
            if (seenVersion >= 280)
                ar >> second;
        }
    }
};
IMPLEMENT_SERIAL(CArchiveTestByVersion, CObject, 0)

std::vector<std::uint8_t> StoreByVersion(std::uint16_t version, int count)
{
    CArchive ar;
    // Has to come before the first object, because Serialize chooses the layout by it.
    ar.SetDocumentVersion(version);
    // The objects stay alive until the archive is done. It knows an object again by its address,
    // so a freed one whose memory was reused could be stored as a mere reference.
    std::vector<std::unique_ptr<CArchiveTestByVersion>> objects;
    for (int i = 0; i < count; ++i) {
        objects.push_back(std::make_unique<CArchiveTestByVersion>());
        objects.back()->first = i;
        objects.back()->second = 1000 + i;
        ar.WriteObject(objects.back().get());
    }
    return ar.Detach();
}

TEST(DocumentVersion, ArchivesStartAtTheCurrentVersionAndKeepTheirOwn)
{
    EXPECT_EQ(CArchive().GetDocumentVersion(), CURRENT_DOCUMENT_VERSION);
    const std::vector<std::uint8_t> old = StoreByVersion(279, 1);
    EXPECT_EQ(old.size(), StoreByVersion(282, 1).size() - 4); // the old layout lacks the second value

    CArchive ar(std::span<const std::uint8_t>(old.data(), old.size()));
    EXPECT_EQ(ar.GetDocumentVersion(), CURRENT_DOCUMENT_VERSION);
    // The version is not part of these bytes, so the reader has to be told. Left at the current
    // one, Serialize would look for a second value that was not stored.
    ar.SetDocumentVersion(279);
    const auto loaded = ar.ReadOwnedObjectAs<CArchiveTestByVersion>();
    EXPECT_EQ(loaded->seenVersion, 279);
    EXPECT_EQ(loaded->second, -1);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
}

TEST(DocumentVersion, TwoArchivesReadAtOnceOnTwoThreadsEachSeeTheirOwnVersion)
{
    constexpr int kObjects = 200;
    const std::uint16_t versions[2] = {279, 282};
    const std::vector<std::uint8_t> files[2] = {StoreByVersion(versions[0], kObjects),
                                                StoreByVersion(versions[1], kObjects)};
    // Both versions are set before either thread reads: a version shared by the process would
    // hand one of them the other's.
    std::barrier bothSet(2);
    // Each thread writes only its own element and the main thread reads them after both joins, so
    // no lock is needed.
    bool ok[2] = {false, false};
    auto read = [&](int which) {
        CArchive ar(std::span<const std::uint8_t>(files[which].data(), files[which].size()));
        ar.SetDocumentVersion(versions[which]);
        // Both threads must get here, or the other waits without end; nothing that may return or
        // throw early belongs between the start of the lambda and this call.
        bothSet.arrive_and_wait();
        bool good = true;
        // An exception that leaves a thread's function ends the whole program, so it is turned
        // into a failed result that the main thread reports.
        try {
            for (int i = 0; i < kObjects; ++i) {
                const auto o = ar.ReadOwnedObjectAs<CArchiveTestByVersion>();
                good = good && o->seenVersion == versions[which] && o->first == i &&
                       o->second == (versions[which] >= 280 ? 1000 + i : -1);
            }
            good = good && ar.GetBytesLeft() == 0;
        } catch (const CArchiveException&) {
            good = false;
        }
        ok[which] = good;
    };
    std::thread older(read, 0);
    std::thread newer(read, 1);
    older.join();
    newer.join();
    EXPECT_TRUE(ok[0]) << "the version 279 file";
    EXPECT_TRUE(ok[1]) << "the version 282 file";
}

TEST(DocumentVersion, HoldsWhatTheDocumentSets)
{
    // The value set through the free functions outlasts the test, so it is put back for those that
    // run later.
    const std::uint16_t before = GetDocumentVersion();
    SetDocumentVersion(CURRENT_DOCUMENT_VERSION);
    // The literal fixes the current version: raising CURRENT_DOCUMENT_VERSION makes this line fail
    // until it is changed as well.
    EXPECT_EQ(GetDocumentVersion(), 282);
    SetDocumentVersion(before);
}

} // namespace
