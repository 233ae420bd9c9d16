// The reader's store of DATA values: what the parser puts in it reads back as the records were
// written, lists longer than a block of nodes included, and trees built in memory go in and
// come out unchanged.

#include "P21Parse.h"

#include "exchange/step/P21Data.h"
#include "exchange/step/STEPEvaluator.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

SP21Data ParseData(const std::string& bytes)
{
    CSTEPMemorySource source(bytes, "t.stp");
    CSTEPTokenizer tokenizer;
    tokenizer.Begin(source);
    return CSTEPParser().ParseData(tokenizer, "/data/t.stp");
}

} // namespace

TEST(P21Store, ParsedRecordsReadBackWithTextsKeywordsAndPositions)
{
    // More elements than a block holds, so the list runs across blocks; and a nested list
    // after it, whose elements go to the store before their list closes.
    const std::uint32_t n = 3 * CP21Store::kBlockSize + 7;
    std::string list;
    for (std::uint32_t k = 0; k < n; ++k)
        list += (k ? "," : "") + std::to_string(k);
    const SP21Data data = ParseData(P21Data("#5=POLY('it''s',(" + list + "),((1.5,.T.),$,*));\n#6=POLY('',(),());"));
    ASSERT_EQ(data.data.size(), 2u);
    const CP21Store& store = data.store;
    const SP21Node& poly = store.Node(data.data[0].node);
    EXPECT_EQ(data.data[0].instance, 5u);
    EXPECT_EQ(poly.kind, static_cast<std::uint32_t>(P21V_TYPED));
    EXPECT_EQ(store.Text(poly), "POLY");
    EXPECT_EQ(poly.line, 3u);
    EXPECT_EQ(poly.column, 4u);
    ASSERT_EQ(store.Count(poly), 3u);
    EXPECT_EQ(store.Text(store.At(poly, 0)), "it's");
    const SP21Node& numbers = store.At(poly, 1);
    ASSERT_EQ(store.Count(numbers), n);
    for (std::uint32_t k = 0; k < n; k += 97)
        EXPECT_EQ(store.At(numbers, k).integer, static_cast<std::int32_t>(k));
    EXPECT_EQ(store.At(numbers, n - 1).integer, static_cast<std::int32_t>(n - 1));
    const SP21Node& nested = store.At(poly, 2);
    ASSERT_EQ(store.Count(nested), 3u);
    const SP21Node& pair = store.At(nested, 0);
    ASSERT_EQ(store.Count(pair), 2u);
    EXPECT_EQ(store.At(pair, 0).real, 1.5);
    EXPECT_EQ(store.Text(store.At(pair, 1)), "T");
    EXPECT_EQ(store.At(nested, 1).kind, static_cast<std::uint32_t>(P21V_UNSET));
    EXPECT_EQ(store.At(nested, 2).kind, static_cast<std::uint32_t>(P21V_DERIVED));

    const SP21Node& empty = store.Node(data.data[1].node);
    EXPECT_EQ(empty.keyword, poly.keyword); // one entry per keyword
    EXPECT_EQ(store.Text(store.At(empty, 0)), "");
    EXPECT_EQ(store.Count(store.At(empty, 1)), 0u);
}

TEST(P21Store, TreesGoInAndComeOutUnchanged)
{
    SP21Value tree = SP21Value::Typed(
        "A", {SP21Value::Text(P21V_STRING, "name"), SP21Value::Reference(7),
              SP21Value::List(P21V_LIST, {SP21Value::Real(0.25), SP21Value::Integer(-3),
                                          SP21Value::Text(P21V_ENUMERATION, "MILLI")}),
              SP21Value::List(P21V_COMPLEX, {SP21Value::Typed("B", {}), SP21Value::Typed("C", {SP21Value()})})});
    tree.line = 12;
    tree.column = 3;
    tree.list[1].context = 9;
    CP21Store store;
    const SP21Value back = store.ToTree(store.Node(store.Append(tree)));
    const auto same = [](const SP21Value& a, const SP21Value& b, const auto& self) -> void {
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.context, b.context);
        EXPECT_EQ(a.line, b.line);
        EXPECT_EQ(a.column, b.column);
        if (a.kind == P21V_REFERENCE)
            EXPECT_EQ(a.instance, b.instance);
        if (a.kind == P21V_REAL)
            EXPECT_EQ(a.real, b.real);
        if (a.kind == P21V_INTEGER)
            EXPECT_EQ(a.integer, b.integer);
        ASSERT_EQ(a.list.size(), b.list.size());
        for (std::size_t k = 0; k < a.list.size(); ++k)
            self(a.list[k], b.list[k], self);
    };
    same(tree, back, same);
}

TEST(P21Store, InstanceNumberBeyond32BitsIsRefusedAtItsRecord)
{
    // Files cannot write such a number; records built in memory can.
    SP21File file;
    SP21Record& record = file.data.emplace_back();
    record.instance = std::uint64_t(1) << 32;
    record.value = SP21Value::Typed("DIRECTION", {});
    record.value.line = 3;
    CSTEPEvaluator evaluator;
    try {
        evaluator.GenerateEntities(file);
        FAIL() << "accepted";
    } catch (const CSTEPException& e) {
        EXPECT_EQ(e.StepMessage(), "Invalid instance number.");
        EXPECT_EQ(e.StepLine(), 3u);
    }
}

TEST(P21Store, EveryIndexFindsItsNodeAcrossGrowingAndFullBlocks)
{
    // Runs of odd lengths, so that runs start and end inside blocks and cross the boundaries of
    // the growing blocks and of the full ones; then the store moved to another.
    CP21Store store;
    std::vector<SP21Node> run;
    std::uint32_t next = 0;
    for (std::uint32_t length = 1; next < 3 * CP21Store::kBlockSize + 5; length = length * 3 % 4099 + 1) {
        run.resize(length);
        for (std::uint32_t k = 0; k < length; ++k) {
            run[k] = SP21Node();
            run[k].kind = P21V_INTEGER;
            run[k].integer = static_cast<std::int32_t>(next + k);
        }
        EXPECT_EQ(store.Append(run.data(), length), next);
        next += length;
    }
    const CP21Store moved = std::move(store);
    ASSERT_EQ(moved.NodeCount(), next);
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < next; ++i)
        wrong += moved.Node(i).integer != static_cast<std::int32_t>(i) || moved.Node(i).kind != P21V_INTEGER;
    EXPECT_EQ(wrong, 0u);
}

TEST(P21Store, ManyRecordsReadInOrderIntoRoomReservedOnce)
{
    // More records than the parser reads before it estimates the rest: all of them in order,
    // and the list's room from the estimate, not doubled past it.
    const std::uint32_t n = 200000;
    std::string records;
    for (std::uint32_t k = 1; k <= n; ++k) {
        const std::string number = std::to_string(k);
        records += "#" + std::string(6 - number.size(), '0') + number + "=P(" + std::to_string(k % 7) + ");\n";
    }
    const SP21Data data = ParseData(P21Data(records));
    ASSERT_EQ(data.data.size(), n);
    std::uint32_t wrong = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
        const SP21Node& p = data.store.Node(data.data[k].node);
        const auto digit = static_cast<std::int32_t>((k + 1) % 7);
        wrong += data.data[k].instance != k + 1 || data.store.At(p, 0).integer != digit || p.line != k + 3;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_LE(data.data.capacity(), n + n / 5); // doubling would have made it 2^18
}
