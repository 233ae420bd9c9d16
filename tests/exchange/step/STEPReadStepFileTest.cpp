// The reading pipeline from a file on disk: header readers, naming, progress, the failures and
// where they point, shape representation relationships, and the CAD import around it.

#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPReader.h"
#include "foundation/Progress.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/CadExportSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "testsupport/geometry/BilinearNurbs.h"
#include "tests/FileContent.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/step/P21Parse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder of its own under the system's temporary folder, removed afterwards.
class CTempFolder {
public:
    CTempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tolmir-step-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~CTempFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const fs::path path = m_path / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

private:
    fs::path m_path;
};

const char* const kHeader = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('d'),'2;1');\n"
                            "FILE_NAME('n','t',('a'),('o'),'p','s','z');\nFILE_SCHEMA(('AP214'));\nENDSEC;\n";

// A product P-100 whose shape representation holds a placement only and is related to a
// second representation holding one B-spline curve.
std::string ProductFile(const std::string& id, const std::string& name)
{
    return std::string(kHeader) +
           "DATA;\n"
           "#1=PRODUCT('" + id + "','" + name + "','',());\n"
           "#2=PRODUCT_DEFINITION_FORMATION('','',#1);\n"
           "#3=PRODUCT_DEFINITION('','',#2,$);\n"
           "#4=PRODUCT_DEFINITION_SHAPE('','',#3);\n"
           "#5=SHAPE_DEFINITION_REPRESENTATION(#4,#6);\n"
           "#6=SHAPE_REPRESENTATION('',(#10),#20);\n"
           "#7=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#30),#20);\n"
           "#8=SHAPE_REPRESENTATION_RELATIONSHIP('','',#6,#7);\n"
           "#10=AXIS2_PLACEMENT_3D('',#11,$,$);\n"
           "#11=CARTESIAN_POINT('',(0.,0.,0.));\n"
           "#20=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#21))REPRESENTATION_CONTEXT('',''));\n"
           "#21=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
           "#30=B_SPLINE_CURVE('',1,(#11,#31),.UNSPECIFIED.,.F.,.F.);\n"
           "#31=CARTESIAN_POINT('',(5.,0.,0.));\n"
           "ENDSEC;\nEND-ISO-10303-21;\n";
}

CSTEPException ReadFailure(const std::string& path)
{
    CSTEPReader reader{path};
    std::unique_ptr<CGroupArray> group;
    try {
        ReadStepFile(reader, group);
    } catch (const CSTEPException& e) {
        EXPECT_EQ(group, nullptr);
        return e;
    }
    ADD_FAILURE() << "no failure for " << path;
    return CSTEPException(0, "none");
}

// Counts the progress messages and remembers whether the display was closed.
struct SProgressSpy {
    int values = 0;
    int ends = 0;
    SProgressSpy()
    {
        SetProgressCallbacks([this](ProgressMsg msg, std::int32_t) {
            ++values;
            ends += msg == PROGRESS_END;
            return 1;
        },
                             [](ProgressMsg, const CString&) { return 1; });
    }
    ~SProgressSpy() { SetProgressCallbacks({}, {}); }
};

} // namespace

TEST(STEPHeader, ReadersFillTheHeaderAndRejectShortOrWrongRecords)
{
    CSTEPEvaluator evaluator;
    EXPECT_EQ(evaluator.Header().implementationLevel, CString("2;1"));
    const SP21File file = ParseP21(std::string(kHeader) + "DATA;\nENDSEC;\nEND-ISO-10303-21;\n");
    ASSERT_EQ(file.header.size(), 3u);
    evaluator.ReadFileDescription(file.header[0].value.list);
    evaluator.ReadFileName(file.header[1].value.list);
    evaluator.ReadFileSchema(file.header[2].value.list);
    EXPECT_EQ(evaluator.Header().name, CString("n"));
    EXPECT_EQ(evaluator.Header().authorisation, CString("z"));
    ASSERT_EQ(evaluator.Header().schemas.size(), 1u);
    // Read again: lists emptied first.
    evaluator.ReadFileSchema({SP21Value::List(P21V_LIST, {})});
    EXPECT_TRUE(evaluator.Header().schemas.empty());

    const struct {
        const char* record;
        const char* message;
    } bad[] = {
        {"FILE_NAME('n','t',('a'),('o'),'p','s');", "Invalid FILE_NAME header."},
        {"FILE_NAME('n',1,('a'),('o'),'p','s','z');", "Invalid FILE_NAME header."},
        {"FILE_DESCRIPTION(('d'));", "Invalid FILE_DESCRIPTION header."},
        {"FILE_DESCRIPTION('d','2;1');", "Invalid FILE_DESCRIPTION header."},
        {"FILE_SCHEMA();", "Invalid FILE_SCHEMA header."},
        {"FILE_SCHEMA((1));", "Invalid FILE_SCHEMA header."},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.record);
        const SP21File f = ParseP21(std::string("ISO-10303-21;\nHEADER;\n") + c.record + "\nENDSEC;\nEND-ISO-10303-21;\n");
        ASSERT_EQ(f.header.size(), 1u);
        try {
            evaluator.ReadHeader(f.header);
            ADD_FAILURE() << "accepted";
        } catch (const CSTEPException& e) {
            EXPECT_EQ(e.StepMessage(), c.message);
            EXPECT_EQ(e.StepLine(), 0u);
        }
    }
    // Texts that are not UTF-8 are Windows-1252.
    EXPECT_EQ(StepText("\xE9t\xE9"), CString(u"\u00e9t\u00e9"));
    EXPECT_EQ(StepText("\xC3\xA9"), CString(u"\u00e9"));
}

TEST(STEPReadStepFile, ProductGroupNamedAfterNameThenIdentifierThenFile)
{
    CTempFolder folder;
    const struct {
        const char* id;
        const char* name;
        const char* group;
    } cases[] = {{"P-100", "Bracket", "Bracket"}, {" A1 ", "  ", "A1"}, {" ", " ", "part.stp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        SProgressSpy spy;
        CSTEPReader reader{folder.Write("part.stp", ProductFile(c.id, c.name))};
        std::unique_ptr<CGroupArray> group;
        ReadStepFile(reader, group);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetName(), CString(c.group));
        // The relationship merged the curve's representation into the product's: the curve is there.
        EXPECT_EQ(group->Count(GEO_CNURB), 1);
        EXPECT_EQ(spy.ends, 1);
    }
}

TEST(STEPReadStepFile, FailuresNameTheFileAndThePlace)
{
    CTempFolder folder;
    SProgressSpy spy;

    CSTEPException missing = ReadFailure("/no/such/dir/x.stp");
    EXPECT_EQ(missing.GetErrorMessage(),
              "Error reading STEP file /no/such/dir/x.stp at line 4294967295 in column 4294967295: Could not open file "
              "for reading..");
    EXPECT_EQ(spy.values, 0); // no progress display was opened

    const std::string rootless = folder.Write("r.stp", "ISO-10303-21;");
    CSTEPException noRoot = ReadFailure(rootless);
    EXPECT_EQ(noRoot.StepMessage(), "Could not find STEP root pointer.");
    EXPECT_EQ(noRoot.StepFileName(), rootless);
    EXPECT_EQ(noRoot.StepLine(), 0u);

    const std::string empty = folder.Write("e.stp", "");
    EXPECT_EQ(ReadFailure(empty).StepLine(), 0u);

    // A tokenizer error names the file without folders, a parser error the whole path.
    const std::string stray = folder.Write("s.stp", P21Data("#1=DIRECTION('',(1.,0.,0.));\n!"));
    EXPECT_EQ(ReadFailure(stray).StepFileName(), "s.stp");
    const std::string semicolon = folder.Write("m.stp", P21Data("#1=DIRECTION('',(1.,0.,0.))\n#2=DIRECTION('',(1.,0.,0.));"));
    EXPECT_EQ(ReadFailure(semicolon).StepFileName(), semicolon);

    // An evaluation error keeps its position and takes the path.
    const std::string strict = folder.Write("v.stp", P21Data("#1=PRODUCT_DEFINITION('','',#2,$);\n#2=DIRECTION('',(1.,0.,0.));"));
    CSTEPException unexpected = ReadFailure(strict);
    EXPECT_EQ(unexpected.StepMessage(), "Unexpected value.");
    EXPECT_EQ(unexpected.StepFileName(), strict);
    EXPECT_EQ(unexpected.StepLine(), 3u);

    // A cycle, a record numbered 0, a header too short: each a failure, and each closes the display.
    const char* failing[] = {
        "#1=PRODUCT_DEFINITION('','',#2,$);\n#2=PRODUCT_DEFINITION_FORMATION('','',#1);",
        "#0=PRODUCT_DEFINITION('','',$,$);",
    };
    for (const char* data : failing) {
        SCOPED_TRACE(data);
        const int before = spy.ends;
        ReadFailure(folder.Write("f.stp", P21Data(data)));
        EXPECT_EQ(spy.ends, before + 1);
    }
    const int before = spy.ends;
    EXPECT_EQ(ReadFailure(folder.Write("h.stp", "ISO-10303-21;\nHEADER;\nFILE_SCHEMA();\nENDSEC;\nEND-ISO-10303-21;\n"))
                  .StepMessage(),
              "Invalid FILE_SCHEMA header.");
    EXPECT_EQ(spy.ends, before + 1);
}

TEST(STEPReadStepFile, RootsWithoutProductDefinitionAndTheDumpEntity)
{
    CTempFolder folder;
    // No PRODUCT_DEFINITION: the definition representation's used representation gives the shape.
    const std::string shapeOnly = folder.Write(
        "shape.step", P21Data("#5=SHAPE_DEFINITION_REPRESENTATION(#4,#6);\n"
                              "#6=SHAPE_REPRESENTATION('',(#30),$);\n"
                              "#11=CARTESIAN_POINT('',(0.,0.,0.));\n#31=CARTESIAN_POINT('',(5.,0.,0.));\n"
                              "#30=B_SPLINE_CURVE('',1,(#11,#31),.UNSPECIFIED.,.F.,.F.);\n"
                              "#40=__DBG_DUMP_GEO(#30,(#30),'" + (fs::temp_directory_path() / "tolmir-dump.edx").string() +
                              "',2.);"));
    CSTEPReader reader{shapeOnly};
    std::unique_ptr<CGroupArray> group;
    ReadStepFile(reader, group);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Count(GEO_CNURB), 1);
    EXPECT_EQ(group->GetName(), CString("shape.step"));
    // The dump entity is not registered: the file reads and nothing is written.
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "tolmir-dump.edx"));
}

TEST(CadImport, StepThroughTheWorkerWithHooksAndTheAcceptanceTest)
{
    CTempFolder folder;
    // The wait hook runs only while the worker still reads, and a file this small may be read
    // before the first round: how many rounds run is a matter of timing (the hook's rounds are
    // checked with a reader that blocks, CadJob.NestedImportFromTheWaitHook...).
    std::vector<CString> reports;
    SetCadImportHooks([] { return false; }, [&reports](const CString& text) { reports.push_back(text); });

    std::unique_ptr<CGeo> geometry;
    CCadMessageLog log;
    EXPECT_TRUE(ImportCadFile(CString(folder.Write("p.STEP", ProductFile("P", "Bracket"))), 0, geometry, log));
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->GetName(), CString("Bracket"));
    EXPECT_TRUE(log.Entries().empty());

    // A STEP failure goes to the report hook, without a log entry.
    EXPECT_FALSE(ImportCadFile(CString(folder.Write("r.stp", "ISO-10303-21;")), 5, geometry, log));
    EXPECT_EQ(geometry, nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].ToUtf8().find("Could not find STEP root pointer."), std::string::npos);
    EXPECT_TRUE(log.Entries().empty());

    // Only a placement: no surface, mesh or spline curve.
    const std::string placement = folder.Write(
        "a.stp", P21Data("#5=SHAPE_DEFINITION_REPRESENTATION(#4,#6);\n#6=SHAPE_REPRESENTATION('',(#7),$);\n"
                         "#7=EDGE('',#8,#9);\n#8=VERTEX_POINT('',#10);\n#9=VERTEX_POINT('',#11);\n"
                         "#10=CARTESIAN_POINT('',(0.,0.,0.));\n#11=CARTESIAN_POINT('',(5.,0.,0.));"));
    EXPECT_FALSE(ImportCadFile(CString(placement), 0, geometry, log));
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, CADMSG_NO_SURFACE);
    EXPECT_TRUE(log.Entries()[0].IsError());

    // No extension, or one without a format: code 5 before any thread.
    for (const char* path : {"/tmp/noext", "/tmp/a.xyz"}) {
        EXPECT_FALSE(ImportCadFile(CString(path), 0, geometry, log));
        ASSERT_EQ(log.Size(), 1u);
        EXPECT_EQ(log.Entries()[0].code, CADMSG_AMBIGUOUS_FORMAT);
    }
    // The application quitting stops the read; the worker is still joined.
    SetCadImportHooks([] { return true; }, {});
    ImportCadFile(CString(folder.Write("q.stp", ProductFile("P", "Q"))), 5, geometry, log);
    SetCadImportHooks({}, {});
}

TEST(CadImport, StepLogNamesWhatWasLeftOut)
{
    CTempFolder folder;
    // The product's representation reaches an unsupported item; a face no representation uses
    // lies beside it.
    std::string text = ProductFile("P", "Bracket");
    text.replace(text.find("(#10),#20);"), 11, "(#10,#50,#51),#20);");
    text.replace(text.find("ENDSEC;\nEND"), 0,
                 "#40=ADVANCED_FACE('',(),#41,.T.);\n#41=PLANE('',#10);\n"
                 "#50=OFFSET_SURFACE('',#41,1.,.F.);\n#51=OFFSET_SURFACE('',#41,1.,.F.);\n");
    std::unique_ptr<CGeo> geometry;
    CCadMessageLog log;
    EXPECT_TRUE(ImportCadFile(CString(folder.Write("p.stp", text)), 0, geometry, log));
    ASSERT_NE(geometry, nullptr);
    const std::vector<SCadMessage> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].code, CADMSG_NOT_READ);
    EXPECT_EQ(entries[0].file, CString("ADVANCED_FACE"));
    EXPECT_EQ(entries[0].count, 1);
    EXPECT_EQ(entries[0].total, 1);
    EXPECT_EQ(entries[1].code, CADMSG_UNSUPPORTED);
    EXPECT_EQ(entries[1].file, CString("OFFSET_SURFACE"));
    EXPECT_EQ(entries[1].count, 2);
    for (const SCadMessage& entry : entries)
        EXPECT_FALSE(entry.IsError());
    EXPECT_STREQ(CadMessageText(CADMSG_NOT_READ).text, "%d of %d %s not read: not part of the product read.");
    EXPECT_STREQ(CadMessageText(CADMSG_UNSUPPORTED).text, "Entity type %s is not supported (%d instances).");
}

// Kinds that may carry shape are named one by one; kinds that carry none (contexts, units,
// product data, p-curves) are counted in one line, so they do not bury the others.
TEST(CadImport, StepLogCountsShapelessKindsInOneLine)
{
    CTempFolder folder;
    std::string text = ProductFile("P", "Bracket");
    text.replace(text.find("'',());"), 7, "'',(#90,#91,#92));");
    text.replace(text.find("(#10),#20);"), 11, "(#10,#50),#20);");
    text.replace(text.find("ENDSEC;\nEND"), 0,
                 "#50=OFFSET_SURFACE('',#30,1.,.F.);\n#90=PRODUCT_CONTEXT('',$,'mechanical');\n"
                 "#91=PRODUCT_CONTEXT('',$,'mechanical');\n#92=MECHANICAL_CONTEXT('',$,'mechanical');\n");
    std::unique_ptr<CGeo> geometry;
    CCadMessageLog log;
    EXPECT_TRUE(ImportCadFile(CString(folder.Write("p.stp", text)), 0, geometry, log));
    const std::vector<SCadMessage> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].code, CADMSG_UNSUPPORTED);
    EXPECT_EQ(entries[0].file, CString("OFFSET_SURFACE"));
    EXPECT_EQ(entries[1].code, CADMSG_NO_SHAPE);
    EXPECT_EQ(entries[1].count, 3); // instances
    EXPECT_EQ(entries[1].total, 2); // kinds
    EXPECT_FALSE(entries[1].IsError());

    const struct {
        const char* keyword;
        bool shapeless;
    } kinds[] = {
        {"PRODUCT_CONTEXT", true},       {"MECHANICAL_CONTEXT", true},
        {"DIMENSIONAL_EXPONENTS", true}, {"PCURVE", true},
        {"DEFINITIONAL_REPRESENTATION", true}, {"APPLICATION_PROTOCOL_DEFINITION", true},
        {"PRODUCT_CATEGORY", true},      {"PRESENTATION_LAYER_ASSIGNMENT", true},
        {"DRAUGHTING_PRE_DEFINED_COLOUR", true}, {"SURFACE_OF_REVOLUTION", false},
        {"AXIS2_PLACEMENT_2D", false},   {"NEXT_ASSEMBLY_USAGE_OCCURRENCE", false},
        {"CONTEXT_DEPENDENT_SHAPE_REPRESENTATION", false}, {"MAPPED_ITEM", false},
        {"OFFSET_SURFACE", false},       {"GEOMETRICALLY_BOUNDED_2D_WIREFRAME_REPRESENTATION", false},
        {"SOME_FUTURE_ENTITY", false},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(StepKeywordCarriesNoShape(k.keyword), k.shapeless) << k.keyword;
}

// Re-reading our own export names no unsupported kind: what it writes beside the geometry
// (contexts, units) is counted in one line.
TEST(CadImport, StepReReadOfOwnExportWarnsOfNothingUnsupported)
{
    CTempFolder folder;
    CGroupArray group;
    group.Add(testsupport::BilinearNurbs({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 5}));
    const std::string path = folder.Write("own.stp", "");
    CCadMessageLog log;
    ExportCadFile(&group, CString(path), FILETYPE_STEP, S3DExportSettingsTolmir(), log);
    ASSERT_EQ(log.Size(), 0u);
    std::unique_ptr<CGeo> geometry;
    ASSERT_TRUE(ImportCadFile(CString(path), 0, geometry, log));
    EXPECT_EQ(geometry->Count(GEO_SPLINE_SURFACE), 1);
    int counts = 0;
    for (const SCadMessage& m : log.Entries()) {
        EXPECT_NE(m.code, CADMSG_UNSUPPORTED) << m.file.ToUtf8();
        counts += m.code == CADMSG_NO_SHAPE;
    }
    EXPECT_LE(counts, 1);
}

// A product whose definition also carries a representation without shape (a drawing, a
// placement) keeps the one with shape, whichever the file names last.
TEST(CadImport, StepProductTakesTheRepresentationThatCarriesShape)
{
    CTempFolder folder;
    const std::string base = ProductFile("P", "Bracket");
    // The curve's representation directly, then a placement-only one for the same definition.
    std::string text = base;
    text.replace(text.find("#5=SHAPE_DEFINITION_REPRESENTATION(#4,#6);"), 42,
                 "#5=SHAPE_DEFINITION_REPRESENTATION(#4,#7);");
    for (const char* second : {"#9=SHAPE_DEFINITION_REPRESENTATION(#4,#6);\n", "#1=PRODUCT"}) {
        std::string file = text;
        if (std::string(second) == "#1=PRODUCT") // the placement named first
            file.replace(file.find("#5=SHAPE_DEFINITION_REPRESENTATION(#4,#7);"), 42,
                         "#5=SHAPE_DEFINITION_REPRESENTATION(#4,#6);\n#9=SHAPE_DEFINITION_REPRESENTATION(#4,#7);");
        else
            file.replace(file.find("ENDSEC;\nEND"), 0, second);
        file.replace(file.find("#8=SHAPE_REPRESENTATION_RELATIONSHIP('','',#6,#7);"), 50, "");
        SCOPED_TRACE(file);
        std::unique_ptr<CGeo> geometry;
        CCadMessageLog log;
        EXPECT_TRUE(ImportCadFile(CString(folder.Write("p.stp", file)), 0, geometry, log));
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(geometry->Count(GEO_SPLINE), 1);
    }

    // A real part with a second definition representation that holds only a placement: its
    // six faces, not "does not contain a surface".
    const fs::path box = cad_data::File("step", "bug25169_box-openshell.stp");
    if (box.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    std::string real = FileContent(box);
    real.replace(real.rfind("ENDSEC;"), 0,
                 "#9001=SHAPE_DEFINITION_REPRESENTATION(#4,#9002);\n"
                 "#9002=SHAPE_REPRESENTATION('drawing',(#9003),#345);\n"
                 "#9003=AXIS2_PLACEMENT_3D('',#9004,$,$);\n#9004=CARTESIAN_POINT('',(0.,0.,0.));\n");
    std::unique_ptr<CGeo> geometry;
    CCadMessageLog log;
    ASSERT_TRUE(ImportCadFile(CString(folder.Write("box.stp", real)), 0, geometry, log));
    EXPECT_EQ(geometry->Count(GEO_SPLINE_SURFACE), 6);
}

TEST(CadImport, StepInstancesBuiltOnUnbuiltOnesAreLeftOutOtherKindsStillFail)
{
    CTempFolder folder;
    const auto edited = [](std::string text, const std::string& what, const std::string& by) {
        text.replace(text.find(what), what.size(), by);
        return text;
    };
    const std::string base = ProductFile("P", "Bracket");
    // A definition with associated documents: a product definition like any other.
    const std::string documents =
        edited(base, "#3=PRODUCT_DEFINITION('','',#2,$);", "#3=PRODUCT_DEFINITION_WITH_ASSOCIATED_DOCUMENTS('','',#2,$,());");
    // A circle placed in a parameter space (an unsupported placement) beside the curve.
    const std::string circle = edited(edited(base, "(#10),#20);", "(#10,#60,#30),#20);"), "ENDSEC;\nEND",
                                      "#60=CIRCLE('',#61,5.);\n#61=AXIS2_PLACEMENT_2D('',#62,#63);\n"
                                      "#62=CARTESIAN_POINT('',(0.,0.));\n#63=DIRECTION('',(1.,0.));\nENDSEC;\nEND");
    const std::string wrongKind = edited(circle, "#60=CIRCLE('',#61,5.);", "#60=CIRCLE('',#62,5.);");

    std::unique_ptr<CGeo> geometry;
    CCadMessageLog log;
    EXPECT_TRUE(ImportCadFile(CString(folder.Write("d.stp", documents)), 0, geometry, log));
    EXPECT_NE(geometry, nullptr);

    EXPECT_TRUE(ImportCadFile(CString(folder.Write("c.stp", circle)), 0, geometry, log));
    EXPECT_NE(geometry, nullptr);
    bool circleCounted = false;
    for (const SCadMessage& entry : log.Entries())
        circleCounted |= entry.code == CADMSG_DROPPED && entry.file == CString("CIRCLE") && entry.count == 1;
    EXPECT_TRUE(circleCounted);

    EXPECT_EQ(ReadFailure(folder.Write("w.stp", wrongKind)).StepMessage(), "Unexpected value.");
}

TEST(CadMessage, ErrorCodes)
{
    std::vector<int> errors;
    for (int code = -1; code <= 30; ++code)
        if (SCadMessage{CString(), code, -1}.IsError())
            errors.push_back(code);
    EXPECT_EQ(errors, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 19, 25, 27}));
}

TEST(STEPReadStepFile, ProgressIsThrottledOnLargeFiles)
{
    // 30000 points, all items of the product's shape: about a thousand reports per phase, not
    // one per record and instance.
    std::string data = "#1=PRODUCT('P','N','',());\n#2=PRODUCT_DEFINITION_FORMATION('','',#1);\n"
                       "#3=PRODUCT_DEFINITION('','',#2,$);\n#4=PRODUCT_DEFINITION_SHAPE('','',#3);\n"
                       "#5=SHAPE_DEFINITION_REPRESENTATION(#4,#6);\n#6=SHAPE_REPRESENTATION('',(";
    std::string points;
    for (int i = 0; i < 30000; ++i) {
        data += (i ? ",#" : "#") + std::to_string(10 + i);
        points += "#" + std::to_string(10 + i) + "=CARTESIAN_POINT('',(" + std::to_string(i) + ".,0.,0.));\n";
    }
    data += "),$);\n" + points;
    CTempFolder folder;
    CSTEPReader reader{folder.Write("big.stp", P21Data(data))};
    std::unique_ptr<CGroupArray> group;
    SProgressSpy spy;
    ReadStepFile(reader, group);
    ASSERT_NE(group, nullptr);
    EXPECT_GT(spy.values, 100);
    EXPECT_LT(spy.values, 2500);
    EXPECT_EQ(spy.ends, 1);
}
