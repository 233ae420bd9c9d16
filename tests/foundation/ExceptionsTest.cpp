/*
 * Checks the exception family rooted at CExceptionBase: which text, code, source name and kind an
 * object reports, and how DescribeException turns a caught exception into text for the user. Most
 * tests raise an exception and read it back through a base reference, so the virtual overrides are
 * exercised rather than the concrete type. Tables of lambdas let one loop raise unrelated types
 * and compare the texts. The last tests cover the boundary with standard exceptions, which a
 * CExceptionBase handler does not catch but DescribeException still puts into words.
 */
#include "foundation/Exceptions.h"
#include "platform/ArchiveException.h"
#include "platform/InvalidArgException.h"
#include "platform/SubscriptError.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

TEST(Exceptions, CopyKeepsEveryFieldAndCatchingByBaseKeepsTheOverride)
{
    const CArchive2Exception thrown(2, 77);
    try {
        // Throwing a const lvalue copies it into the exception object, so the checks below read a
        // copy and fail if copying loses a field.
        throw thrown;
    } catch (const CExceptionBase& e) {
        EXPECT_EQ(e.GetErrorMessage(), "An input/output error occured.");
        EXPECT_STREQ(e.what(), "An input/output error occured."); // raised without a message
        EXPECT_EQ(e.Code(), 0);
        EXPECT_STREQ(e.File(), "serialize");
        // The handler takes a reference, so the thrown object keeps its dynamic type and the cast
        // can succeed. Catching by value would slice it to the base, and both the kind and the
        // overridden text would be gone.
        const auto* kind = dynamic_cast<const CArchive2Exception*>(&e);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->Kind(), 2);
    }
}

TEST(Exceptions, ArchiveKindTexts)
{
    // Kinds 1 to 3 have their own text. The rows with 0 and 9 lie on either side of that range and
    // must fall back to the general one.
    const struct {
        std::int32_t kind;
        const char* text;
    } cases[] = {
        {1, "The file contains invalid content."},
        {2, "An input/output error occured."},
        {3, "Encoded data inside the archive could not be decoded."},
        {0, "Unknown error."},
        {9, "Unknown error."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CArchive2Exception(c.kind).GetErrorMessage(), c.text) << c.kind;
}

TEST(Exceptions, SourceFilesAndMessagesOfTheFamily)
{
    const CMemoryAllocateException pool;
    EXPECT_STREQ(pool.File(), "FixedMemoryPool");
    EXPECT_EQ(pool.GetErrorMessage(), "No free index is left in the pool.");

    const sarvo::CClipboardException clipboard(3);
    EXPECT_STREQ(clipboard.File(), "clipboard");
    EXPECT_EQ(clipboard.Kind(), 3);
}

TEST(Exceptions, WideMessagesAreConvertedToNarrow)
{
    const CExceptionBase e(CString(u"Fl\u00e4che"), 5, 10, "file");
    // U+00E4 becomes the two UTF-8 bytes C3 A4. The literal is split because a hex escape takes in
    // each hex digit that follows, and the c of "che" is one.
    EXPECT_EQ(e.GetErrorMessage(), "Fl\xC3\xA4" "che");
    EXPECT_EQ(e.Code(), 5);
    // An object built without arguments reports line -1 and a placeholder file name, so File() can
    // be read without a null check here.
    const CExceptionBase defaults;
    EXPECT_EQ(defaults.Line(), -1);
    EXPECT_STREQ(defaults.File(), "???");
}

TEST(Exceptions, EveryMemberOfTheFamilyRaisedWithoutAMessageStillSaysSomething)
{
    // Each row builds its exception without a message, so the text in the third column has to come
    // from the class itself.
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* what;
    } cases[] = {
        {"base", [] { throw CExceptionBase(); }, "Unexpected error."},
        {"settings archive", [] { throw CArchive2Exception(1, 5); }, "The file contains invalid content."},
        {"index pool", [] { throw CMemoryAllocateException(); }, "No free index is left in the pool."},
        {"clipboard open", [] { throw sarvo::CClipboardException(1); }, "The clipboard could not be opened."},
        {"clipboard empty", [] { throw sarvo::CClipboardException(2); }, "The clipboard could not be emptied."},
        {"clipboard set", [] { throw sarvo::CClipboardException(3); }, "The data could not be put on the clipboard."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // ADD_FAILURE records the miss without leaving the test, so the remaining rows still
            // run.
            ADD_FAILURE() << "nothing raised";
        } catch (const CExceptionBase& e) {
            EXPECT_STREQ(e.what(), c.what);
            // For this family the user's text is the same as GetErrorMessage(), merely converted
            // to a CString.
            EXPECT_EQ(DescribeException(e), CString(e.GetErrorMessage()));
        }
    }
    // A message given at construction is kept as given.
    EXPECT_STREQ(CMemoryAllocateException("pool of 4 is full").what(), "pool of 4 is full");
}

TEST(Exceptions, ArchiveAndFileFailuresAreCaughtByTheRootWithTheirTextAndKind)
{
    // One catch takes every refused-data kind; a program error passes it.
    const auto refused = [](const std::function<void()>& raise) -> std::string {
        try {
            raise();
        } catch (const CExceptionBase& e) {
            return e.what();
        }
        // Reached only when raise() returns normally. An exception outside the family leaves the
        // lambda instead, which the EXPECT_THROW below depends on.
        return "nothing";
    };
    // The text for the cause and the file name are joined as "cause: name." with a closing full
    // stop.
    EXPECT_EQ(refused([] { throw CArchiveException(CArchiveException::badClass, "a.prj"); }),
              "Unknown or unexpected class in archive: a.prj.");
    // With system error 0 nothing follows the file name. With ENOENT, as in the table of the next
    // test, a colon and the system's text are added.
    EXPECT_EQ(refused([] { throw CFileException("Cannot write", "a.prj", 0); }), "Cannot write a.prj");
    // std::invalid_argument is not part of the family, so it passes the handler in the lambda and
    // reaches the macro.
    EXPECT_THROW(refused([] { AfxThrowInvalidArgException(); }), std::invalid_argument);

    const CArchiveException archive(CArchiveException::endOfFile);
    EXPECT_EQ(archive.GetCause(), CArchiveException::endOfFile);
    // The cause doubles as the general code, so a handler that knows only CExceptionBase can still
    // tell the causes apart. CFileException does the same with the system error below.
    EXPECT_EQ(archive.Code(), CArchiveException::endOfFile);
    EXPECT_STREQ(archive.File(), "archive");
    const CFileException file("Cannot open", "b.prj", ENOENT);
    EXPECT_EQ(file.GetOsError(), ENOENT);
    EXPECT_EQ(file.Code(), ENOENT);
    EXPECT_EQ(file.GetFileName(), "b.prj");
}

TEST(Exceptions, DescribeGivesTheTextTheUserSees)
{
    const struct {
        const char* name;
        std::function<void()> raise;
        CString text;
    } cases[] = {
        // The family's own text, through the override: the settings archive gives its kind's text.
        {"family", [] { throw CArchive2Exception(3, 9, "decoder said no"); },
         CString("Encoded data inside the archive could not be decoded.")},
        {"wide family message", [] { throw CExceptionBase(CString(u"Fl\u00e4che fehlt"), 0, 1, "f"); },
         CString(u"Fl\u00e4che fehlt")},
        {"archive cause and file", [] { throw CArchiveException(CArchiveException::endOfFile, "plan.prj"); },
         CString("Unexpected end of archive: plan.prj.")},
        {"file with system error", [] { throw CFileException("Cannot open", "plan.prj", ENOENT); },
         CString("Cannot open plan.prj: No such file or directory")},
        {"subscript", [] { ThrowSubscript(); }, CString("invalid vector subscript")},
        {"invalid argument", [] { AfxThrowInvalidArgException(); }, CString("Invalid argument.")},
        {"out of memory", [] { throw std::bad_alloc(); }, CString("Not enough memory.")},
        {"empty what", [] { throw std::runtime_error(""); }, CString("Unexpected error.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception& e) {
            // The handler takes std::exception, so one path serves the family and the standard
            // types. On a mismatch the text is printed as UTF-8 to keep it readable in the test
            // log.
            EXPECT_EQ(DescribeException(e), c.text) << DescribeException(e).ToUtf8();
        }
    }
}
