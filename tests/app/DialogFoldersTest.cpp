/*
 * Tests how a file dialog picks its starting folder and under which key each kind of file
 * remembers its last one. The choice takes the folder check as a function, so the tests need no
 * real folders.
 */
#include "app/core/DialogFolders.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(DialogFolders, FirstExistingOfAskedLastDocumentsHome)
{
    const std::set<std::string> existing = {"/p/", "/last/", "/home/u/Documents", "/home/u"};
    // Stands in for the disk: a folder exists when its exact text, final slash included, is in the
    // set.
    const auto isFolder = [&](const std::string& f) { return existing.contains(f); };
    struct SCase {
        SDialogFolderCandidates in;
        const char* out;
    };
    const SCase cases[] = {
        {{"/p/", "/last/", "/home/u/Documents", "/home/u"}, "/p/"},
        {{"", "/last/", "/home/u/Documents", "/home/u"}, "/last/"},
        {{"/gone/", "/last/", "/home/u/Documents", "/home/u"}, "/last/"},  // a removed project folder
        {{"", "/gone/", "/home/u/Documents", "/home/u"}, "/home/u/Documents"}, // a removed last folder
        {{"", "", "/nowhere/Documents", "/home/u"}, "/home/u"},
        {{"", "", "", ""}, ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ChooseDialogFolder(c.in, isFolder), c.out) << c.in.preferred << " " << c.in.last;
}

TEST(DialogFolders, KindsKeepTheirOwnKeysAndFolderOfPath)
{
    std::set<std::string> keys;
    for (EFileKind kind : {EFileKind::project, EFileKind::cadImport, EFileKind::cadExport, EFileKind::drawingExport,
                           EFileKind::image, EFileKind::curves})
        keys.insert(LastFolderKey(kind));
    // Six different keys for six kinds, so no two kinds overwrite each other's folder.
    EXPECT_EQ(keys.size(), 6u);
    EXPECT_EQ(LastFolderKey(EFileKind::cadImport), "Settings/CAD directory");
    EXPECT_EQ(FolderOfPath("/a/b/part.stp"), "/a/b/");
    // A bare file name gives an empty folder, not "./" or "/".
    EXPECT_EQ(FolderOfPath("part.stp"), "");
}

} // namespace
