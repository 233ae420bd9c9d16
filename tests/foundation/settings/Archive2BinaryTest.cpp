/*
 * Pins the binary form of a CArchive2Node tree down to single bytes, and checks what reader and
 * writer do with content they cannot accept. The memory tests build a tree, encode it with
 * SaveToMemory, then compare bytes or decode it again through Load. The damage tests patch or
 * extend the golden bytes and look at the exception kind: 1 for bad content, 2 for input/output.
 * The tests at the end save and load through a path, in a folder taken from ScopedUserFolders.
 */
#include "ScopedUserFolders.h"
#include "foundation/Exceptions.h"
#include "foundation/settings/Archive2.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;

CArchive2Node Load(const Bytes& bytes)
{
    CArchive2Node root;
    CArchive2::LoadFromMemory(bytes, root);
    return root;
}

// Gives 0 when loading raises no CArchive2Exception, so a test for success can compare with 0.
// Other exception types pass through and fail the calling test.
std::int32_t LoadErrorKind(const Bytes& bytes)
{
    try {
        Load(bytes);
    } catch (const CArchive2Exception& e) {
        return e.Kind();
    }
    return 0;
}

// The damage tests patch this block by offset, so its layout must not shift: value count at 8, key
// length at 12, key at 16, type at 17, payload at 21, child count at 29. The last eight bytes are
// the value count and child count of the empty child "c".
const Bytes kGolden = {0xE4, 0xA1, 0x20, 0x00, 0x00, 0x00, 0x01, 0x00, // magic, version
                       0x01, 0x00, 0x00, 0x00,                         // one value
                       0x01, 0x00, 0x00, 0x00, 'a',                    // key "a"
                       0x01, 0x00, 0x00, 0x00,                         // type int
                       0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 5
                       0x01, 0x00, 0x00, 0x00,                         // one child
                       0x01, 0x00, 0x00, 0x00, 'c',                    // key "c"
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Compares in both directions, so a writer and a reader that share the same mistake are still
// caught; a round trip alone would let that pass.
TEST(Archive2Binary, GoldenFileOfOneValueAndOneChild)
{
    CArchive2Node root;
    root.SetInt("a", 5);
    root.GetOrAddChild("c");
    ASSERT_EQ(kGolden.size(), 46u);
    EXPECT_EQ(CArchive2::SaveToMemory(root), kGolden);
    EXPECT_EQ(Load(kGolden), root);
}

// Each value goes through its own root, so a failure names one case. The list holds the edges of
// each type: the smallest int, a double with no short decimal form, non-ASCII text, and empty
// strings, raw blocks and arrays.
TEST(Archive2Binary, EveryValueTypeRoundTrips)
{
    CArchive2Node inner;
    inner.SetString("name", "First");
    inner.GetOrAddChild("deep").SetBool("x", true);

    const std::vector<std::pair<const char*, CArchive2Value>> cases = {
        {"int", CArchive2Value::MakeInt(-123456)},
        {"int_min", CArchive2Value::MakeInt(std::numeric_limits<std::int32_t>::min())},
        {"double", CArchive2Value::MakeDouble(0.30000001192092896)},
        {"double_neg", CArchive2Value::MakeDouble(-1e300)},
        {"bool_true", CArchive2Value::MakeBool(true)},
        {"bool_false", CArchive2Value::MakeBool(false)},
        {"string", CArchive2Value::MakeString("B\xC3\xBCro (1)")},
        {"string_empty", CArchive2Value::MakeString("")},
        {"dword", CArchive2Value::MakeDWord(0xFFFFFFFFu)},
        {"raw", CArchive2Value::MakeRaw({0, 1, 2, 255})},
        {"raw_empty", CArchive2Value::MakeRaw({})},
        {"array_int", CArchive2Value::MakeArray({CArchive2Value::MakeInt(1), CArchive2Value::MakeInt(-2)})},
        {"array_bool", CArchive2Value::MakeArray({CArchive2Value::MakeBool(true), CArchive2Value::MakeBool(false)})},
        {"array_string", CArchive2Value::MakeArray({CArchive2Value::MakeString("x"), CArchive2Value::MakeString("")})},
        {"array_empty", CArchive2Value::MakeArray({})},
        {"array_nested", CArchive2Value::MakeArray({CArchive2Value::MakeArray({CArchive2Value::MakeDouble(1.5)}),
                                                    CArchive2Value::MakeArray({})})},
        {"node_array", CArchive2Value::MakeNodeArray({inner, CArchive2Node()})},
        {"node_array_empty", CArchive2Value::MakeNodeArray({})},
    };
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        CArchive2Node root;
        root.GetOrAddValue(key) = value;
        root.GetOrAddChild(key).GetOrAddValue(key) = value; // a key may name a value and a child
        const CArchive2Node back = Load(CArchive2::SaveToMemory(root));
        EXPECT_EQ(back, root);
    }
}

// An int is sign-extended to eight bytes on writing, so -1 gives eight 0xFF. A dword is
// zero-extended, so 0x80000000 ends in four zero bytes. On reading, the upper four bytes are
// dropped.
TEST(Archive2Binary, IntegersUseTheLowHalfOfTheirEightBytes)
{
    CArchive2Node root;
    root.SetInt("i", -1);
    const Bytes bytes = CArchive2::SaveToMemory(root);
    // header 8, count 4, key 5, type 4, then the payload
    const Bytes payload(bytes.begin() + 21, bytes.begin() + 29);
    EXPECT_EQ(payload, Bytes(8, 0xFF));

    // Offset 21 is where the payload starts: 8 + 4 + 5 + 4. Storing 0x0000000100000002 there must
    // load as 2, neither as an error nor as a clamped maximum.
    Bytes wide = bytes;
    const Bytes stored = {0x02, 0, 0, 0, 0x01, 0, 0, 0}; // 0x0000000100000002
    std::copy(stored.begin(), stored.end(), wide.begin() + 21);
    EXPECT_EQ(Load(wide).GetInt("i", 0), 2);

    CArchive2Node dw;
    dw.SetDWord("d", 0x80000000u);
    const Bytes dwBytes = CArchive2::SaveToMemory(dw);
    // The end is cut by 4 to leave out the root's child count, which follows the payload.
    EXPECT_EQ(Bytes(dwBytes.begin() + 21, dwBytes.end() - 4), (Bytes{0, 0, 0, 0x80, 0, 0, 0, 0}));
}

// Insertion order is deliberately not the sorted order. "B" is 0x42 and comes before "a", 0x61;
// "a" comes before "ab" as its prefix; the last key starts with 0xC3 and must compare as unsigned
// to end up behind them.
TEST(Archive2Binary, KeysAreWrittenInByteOrder)
{
    CArchive2Node root;
    root.SetInt("ab", 1);
    root.SetInt("a", 2);
    root.SetInt("B", 3);
    root.SetInt("\xC3\xA4", 4); // bytes above 0x7F sort after ASCII
    std::vector<std::string> order;
    const CArchive2Node back = Load(CArchive2::SaveToMemory(root));
    for (const auto& [key, value] : back.Values())
        order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "ab", "\xC3\xA4"}));
}

// The final four bytes are the root's child count, so the eight before them are the array's
// element count and element type. With no element to take a type from, 0 is stored, although 0 is
// refused as the type code of a value.
TEST(Archive2Binary, EmptyArrayHasElementTypeZero)
{
    CArchive2Node root;
    root.GetOrAddValue("e") = CArchive2Value::MakeArray({});
    const Bytes bytes = CArchive2::SaveToMemory(root);
    EXPECT_EQ(Bytes(bytes.end() - 12, bytes.end() - 4), Bytes(8, 0)); // count 0, element type 0
}

// The getters do not convert: an int 5 asked for as a double gives the caller's 7.5, not 5.0.
// Values and children have separate key spaces, so GetChild finds nothing under a value's key.
TEST(Archive2Binary, TypedGetOfAnotherTypeGivesTheDefault)
{
    CArchive2Node root;
    root.SetInt("x", 5);
    EXPECT_EQ(root.GetDouble("x", 7.5), 7.5);
    EXPECT_EQ(root.GetDWord("x", 9u), 9u);
    EXPECT_EQ(root.GetString("x", "d"), "d");
    EXPECT_EQ(root.GetInt("missing", 3), 3);
    EXPECT_EQ(root.GetInt("x", 0), 5);
    EXPECT_EQ(root.GetChild("x"), nullptr);
}

// ReadNode adds to the node it is given instead of clearing it. The second part replaces "v" even
// though its type changes from int to string, while child "c" keeps x from the first part and
// gains y from the second.
TEST(Archive2Binary, RepeatedKeysReplaceValuesAndMergeChildren)
{
    CArchive2Node first;
    first.SetInt("v", 1);
    first.GetOrAddChild("c").SetInt("x", 1);
    CArchive2Node second;
    second.SetString("v", "s");
    second.GetOrAddChild("c").SetInt("y", 2);

    CArchive2Node root;
    for (const CArchive2Node* part : {&first, &second}) {
        Bytes node;
        CArchive2::WriteNode(node, *part);
        // The return value is the number of bytes consumed. A bare node has no header, so it must
        // equal the whole buffer.
        EXPECT_EQ(CArchive2::ReadNode(node, root), node.size());
    }
    EXPECT_EQ(root.GetString("v", ""), "s");
    EXPECT_EQ(root.GetChild("c")->GetInt("x", 0), 1);
    EXPECT_EQ(root.GetChild("c")->GetInt("y", 0), 2);
}

// Overwrites bytes in a copy and never grows it, so at plus the length of the patch must stay
// within the block. Taking the block by value leaves kGolden intact for the next case.
Bytes Patched(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> with)
{
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// Keeps the first eight golden bytes, so a case gets past the magic and version checks and fails
// in the node data that follows.
Bytes Header(std::initializer_list<std::uint8_t> rest)
{
    Bytes b(kGolden.begin(), kGolden.begin() + 8);
    for (const std::uint8_t byte : rest)
        b.push_back(byte);
    return b;
}

TEST(Archive2Binary, DamagedInputRaisesInvalidContent)
{
    // The counts are far larger than the bytes left, so a reader must check them against the
    // remaining input before it reserves memory. The bool array shows the check has to use the
    // element size: it claims 3 elements of one byte but holds 2.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty file", {}},
        {"shorter than the magic, though valid text", {'{', '}'}},
        {"neither magic nor brace", {'x', 'y', 'z', 'w', '{', '}'}},
        {"type code 0", Patched(kGolden, 17, {0})},
        {"type code 8", Patched(kGolden, 17, {8})},
        {"type code 10", Patched(kGolden, 17, {10})},
        {"key longer than the file", Patched(kGolden, 12, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"value count beyond the file", Patched(kGolden, 8, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"child count beyond the file", Patched(kGolden, 29, {0x00, 0x00, 0x00, 0x10})},
        // one value "s": an array of 0xFFFFFFFF ints in a few bytes
        {"array count beyond the file", Header({1, 0, 0, 0, 1, 0, 0, 0, 's', 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0})},
        {"array of bools beyond the file", Header({1, 0, 0, 0, 1, 0, 0, 0, 's', 5, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 1, 1})},
        {"array of type 8", Header({1, 0, 0, 0, 1, 0, 0, 0, 's', 5, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0})},
        {"raw size beyond the file", Header({1, 0, 0, 0, 1, 0, 0, 0, 's', 7, 0, 0, 0, 9, 0, 0, 0, 1, 2})},
        {"node array count beyond the file", Header({1, 0, 0, 0, 1, 0, 0, 0, 's', 9, 0, 0, 0, 0, 0, 0, 0x40})},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(LoadErrorKind(bytes), 1);
    }
    // Cut anywhere inside the root node.
    for (std::size_t n = 0; n < kGolden.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(LoadErrorKind(Bytes(kGolden.begin(), kGolden.begin() + static_cast<std::ptrdiff_t>(n))), 1);
    }
    // Bytes after the root node are ignored.
    Bytes longer = kGolden;
    longer.push_back(0x77);
    EXPECT_EQ(LoadErrorKind(longer), 0);
}

// The limit counts levels below the root: kMaxDepth nested children load, one more does not.
// Encoding happens before LoadErrorKind is entered, outside its try block, so the 1 comes from the
// reader and the writer has to accept the deeper tree.
TEST(Archive2Binary, NestingDeeperThanTheLimitIsRefused)
{
    auto nested = [](int depth) {
        CArchive2Node root;
        CArchive2Node* node = &root;
        for (int i = 0; i < depth; ++i)
            node = &node->GetOrAddChild("n");
        return CArchive2::SaveToMemory(root);
    };
    EXPECT_EQ(LoadErrorKind(nested(CArchive2::kMaxDepth)), 0);
    EXPECT_EQ(LoadErrorKind(nested(CArchive2::kMaxDepth + 1)), 1);

    // Arrays nest without any child node, so they need the depth check as well; 200 levels are
    // refused.
    CArchive2Value deep = CArchive2Value::MakeInt(1);
    for (int i = 0; i < 200; ++i)
        deep = CArchive2Value::MakeArray({deep});
    CArchive2Node root;
    root.GetOrAddValue("deep") = deep;
    EXPECT_EQ(LoadErrorKind(CArchive2::SaveToMemory(root)), 1);
}

// A value without a type has no code to write. An array stores one element type for all its
// elements, so an int next to a dword cannot be expressed, nor can an untyped element.
TEST(Archive2Binary, WriterRefusesWhatTheFormCannotHold)
{
    auto writeErrorKind = [](const CArchive2Value& value) {
        CArchive2Node root;
        root.GetOrAddValue("v") = value;
        try {
            CArchive2::SaveToMemory(root);
        } catch (const CArchive2Exception& e) {
            return e.Kind();
        }
        return 0;
    };
    EXPECT_EQ(writeErrorKind(CArchive2Value()), 1);
    EXPECT_EQ(writeErrorKind(CArchive2Value::MakeArray({CArchive2Value::MakeInt(1), CArchive2Value::MakeDWord(1)})), 1);
    EXPECT_EQ(writeErrorKind(CArchive2Value::MakeArray({CArchive2Value()})), 1);
}

class Archive2File : public ::testing::Test {
protected:
    // Must stay declared before m_dir, which is initialised from it; members are initialised in
    // the order of declaration.
    ScopedUserFolders m_folders;
    const std::filesystem::path m_dir = m_folders.Root();
};

TEST_F(Archive2File, SaveReplacesTheFileAndLeavesNoTemporaryBehind)
{
    const auto path = m_dir / "x.dat";
    { std::ofstream(path) << "old"; }
    CArchive2Node root;
    root.SetInt("a", 5);
    root.GetOrAddChild("c");
    CArchive2(path).Save(root);
    CArchive2Node back;
    CArchive2(path).Load(back);
    EXPECT_EQ(back, root);
    // One entry means that x.dat is alone in the folder: the save has put nothing beside it that
    // stayed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1);
}

// FAIL() returns from the test instead of throwing, so the catch blocks cannot hide a call that
// wrongly succeeded.
TEST_F(Archive2File, MissingFileAndUnwritableFolderAreInputOutputErrors)
{
    CArchive2Node root;
    try {
        CArchive2(m_dir / "missing.dat").Load(root);
        FAIL();
    } catch (const CArchive2Exception& e) {
        EXPECT_EQ(e.Kind(), 2);
        EXPECT_EQ(e.GetErrorMessage(), "An input/output error occured.");
    }
    try {
        CArchive2(m_dir / "no" / "folder.dat").Save(root);
        FAIL();
    } catch (const CArchive2Exception& e) {
        EXPECT_EQ(e.Kind(), 2);
    }
    try {
        CArchive2(m_dir).Load(root); // a folder is not a file
        FAIL();
    } catch (const CArchive2Exception& e) {
        EXPECT_EQ(e.Kind(), 2);
    }
}

// GetOrAddValue without an assignment leaves "broken" untyped, which the writer refuses. The old
// content must survive, so encoding has to be complete before the file on disk is touched.
TEST_F(Archive2File, FailedEncodingKeepsTheOldFile)
{
    const auto path = m_dir / "x.dat";
    CArchive2Node good;
    good.SetInt("a", 1);
    CArchive2(path).Save(good);
    CArchive2Node bad;
    bad.GetOrAddValue("broken");
    EXPECT_THROW(CArchive2(path).Save(bad), CArchive2Exception);
    CArchive2Node back;
    CArchive2(path).Load(back);
    EXPECT_EQ(back, good);
}

} // namespace
