/*
 * Checks which folder a file dialog starts in: an existing folder asked for by the caller, else
 * the one remembered for that kind of file, else the user's documents folder. The memory lives in
 * the workspace, and the folders are real ones below the test's private root, so removing one
 * exercises the fallback.
 */
#include "GuiFixture.h"

#include "app/wx/DialogFolders.h"
#include "app/wx/Workspace.h"

#include <filesystem>
#include <fstream>

namespace {

using DialogFoldersGui = GuiTest;

TEST_F(DialogFoldersGui, DialogsStartInTheDocumentsFolderThenWhereTheLastFileOfTheirKindWent)
{
    const std::filesystem::path documents = m_folders->Root() / "Dokumente";
    const std::filesystem::path projects = m_folders->Root() / "projects";
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(projects);
    std::filesystem::create_directories(m_folders->Root() / "config");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // first lookup.
    std::ofstream(m_folders->Root() / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << documents.string() << "\"\n";
    CWorkspace& workspace = App().Workspace();
    EXPECT_EQ(DialogStartFolder(workspace, EFileKind::project), wxString::FromUTF8(documents.string()));
    RememberDialogFolder(workspace, EFileKind::project, wxString::FromUTF8((projects / "plan.prj").string()));
    // A remembered folder is the file's path cut after its last slash, hence the "/" that the
    // other results lack.
    EXPECT_EQ(DialogStartFolder(workspace, EFileKind::project), wxString::FromUTF8(projects.string() + "/"));
    // Another kind keeps its own folder; a folder asked for comes first while it exists.
    EXPECT_EQ(DialogStartFolder(workspace, EFileKind::cadImport), wxString::FromUTF8(documents.string()));
    EXPECT_EQ(DialogStartFolder(workspace, EFileKind::cadImport, wxString::FromUTF8(projects.string())),
              wxString::FromUTF8(projects.string()));
    std::filesystem::remove_all(projects);
    EXPECT_EQ(DialogStartFolder(workspace, EFileKind::project), wxString::FromUTF8(documents.string()));
}

} // namespace
