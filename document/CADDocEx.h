#pragma once
// CCADDocEx: the generic CAD document the project document is built on. It owns the imported
// CAD geometry and runs the CAD import into it; it is also the document part the shell knows
// (path, title, modified flag, new/open/save/close), in place of a toolkit document class, so
// that everything here builds and is tested without a display.
//
// Reading and writing: OnOpenDocument and OnSaveDocument run Serialize over a CArchive on the
// path. A save writes a temporary file beside the target and renames it over the target only
// when everything was written: a failed save leaves the old file as it was. A failed open or
// save keeps its message in GetLastError; refused data (our exception family, the archive and
// file failures among them) fails the operation, program errors pass through.
//
// Import (CadImportDoc.cpp): ImportCadFile on the platform worker while the shell pumps; the
// surfaces are then meshed and wireframed in parallel (ProcessImportedParallel), the calling
// thread alone reporting progress and pumping. A quit request met while pumping drops the
// import. A failed import leaves the geometry as it was.

#include "platform/CString.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class CArchive;
class CCadMessageLog;
class CGeo;
class CGroupArray;
class CTolmirDoc;
struct SCadMessage;
struct SImportFileChoice;

class CCADDocEx {
public:
    CCADDocEx();
    virtual ~CCADDocEx();
    CCADDocEx(const CCADDocEx&) = delete;
    CCADDocEx& operator=(const CCADDocEx&) = delete;

    // The project document this is, if any (events name project documents only).
    virtual CTolmirDoc* AsTolmirDoc() { return nullptr; }

    // ---- document part
    const std::filesystem::path& GetPathName() const { return m_path; }
    void SetPathName(const std::filesystem::path& path);
    // The file name of the path, or "Untitled" before the first save.
    const CString& GetTitle() const { return m_title; }
    void SetTitle(const CString& title);
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true)
    {
        m_modified = modified;
        if (modified)
            ++m_modifications;
    }
    // How often the project was marked modified: a recovery copy taken at one count holds
    // every change up to it.
    std::uint64_t GetModificationCount() const { return m_modifications; }
    // The message of the last failed open or save; empty after a success.
    const CString& GetLastError() const { return m_lastError; }

    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::filesystem::path& path);
    virtual bool OnSaveDocument(const std::filesystem::path& path);
    virtual void OnCloseDocument();
    virtual void Serialize(CArchive& ar);

    // ---- geometry
    CGroupArray* GetGeometry() const { return m_geometry.get(); }
    // Takes the group (null allowed), deletes the previous geometry, posts CDocChangedEvent 0.
    void SetGeometry(std::unique_ptr<CGroupArray> group);
    // A group as it is; any other object wrapped in a group named like it.
    void SetGeometryFromObject(std::unique_ptr<CGeo> geometry);
    // Adds an imported object beside the geometry held: a "Groups" group of max(n + 1, 2) slots.
    void AddImportedGeometry(std::unique_ptr<CGeo> geometry);
    // A copy of the geometry the caller owns; null without geometry.
    virtual std::unique_ptr<CGroupArray> GetExportGeometry() const;
    // Geometry the user deleted from the tree: kept until the document goes, so that its id
    // still resolves for the views and a clipboard block that names it.
    void KeepDeletedGeometry(std::unique_ptr<CGeo> geometry);
    std::size_t DeletedGeometryCount() const { return m_deletedGeometry.size(); }

    // ---- messages
    // The text of a CAD message code, with the file shown from behind its last '/' or '\'.
    static CString FormatCADError(std::int32_t code, const CString& file, std::int32_t line);
    // One log entry (counts of codes 26, 28, 29 included).
    static CString FormatCADMessage(const SCadMessage& message);
    // Code 0 writes nothing; others their text to the project channel.
    void ReportCADError(std::int32_t code, const CString& file) const;
    // Every entry of the log, in order, to the project channel.
    void ReportCADErrorList(const CCadMessageLog& log) const;

    // ---- CAD import (command 31447)
    // Asks for the file through the shell, then ImportCADFile. False when nothing was imported.
    bool OnImportCADGeometry();
    // Steps 2 to 7 of the import: read, report, statistics, mesh and wireframes, take it.
    bool ImportCADFile(const CString& path, std::int32_t type, bool replace);
    // True while an import of this process runs (a second one is refused).
    static bool ImportRunning();

    // ---- CAD export (command 31446; ExportCommands.cpp)
    // The save dialog of the shell, titled "Export roller products and roll geometries.",
    // starting in the document's folder: 0 with the choice filled, 8 when cancelled.
    std::int32_t ExportFileDialog(SImportFileChoice& choice) const;
    // Asks for the file, then ExportGeometryTo. The project document takes the command with
    // its own export.
    virtual void OnExportRollGeometry();
    // A copy of the geometry written under the default 3D export profile, its log reported.
    // False when nothing was written (no geometry: "Geometry is empty.").
    bool ExportGeometryTo(const CString& path, std::int32_t type);

protected:
    // Wraps the post of CDocChangedEvent kind 0 and 2 for the project document.
    void PostDocChanged(std::int32_t kind);
    void SendDocChanged(std::int32_t kind);
    // Marks the geometry as a "Groups" group of imported groups (the group type 4 of old files).
    bool m_geometryIsGroups = false;

    // Serialize over the file without touching the document's path, title or flags: the
    // message of the failure, empty on success. Storing writes safely, as a save does.
    CString SerializeOnly(const std::filesystem::path& path, bool storing);

private:
    // Serialize over the file; on success takes the path and clears the modified flag, on
    // failure keeps the message in GetLastError.
    bool SerializeFile(const std::filesystem::path& path, bool storing);
    std::unique_ptr<CGroupArray> m_geometry;
    std::vector<std::unique_ptr<CGeo>> m_deletedGeometry;
    std::filesystem::path m_path;
    CString m_title;
    CString m_lastError;
    bool m_modified = false;
    std::uint64_t m_modifications = 0;
};

// Progress kinds of ProcessImportedParallel.
inline constexpr std::int32_t kProcessTessellate = 14;
inline constexpr std::int32_t kProcessWireframe = 15;

struct SProcessImportedCounts {
    std::int32_t surfaces = 0; // surfaces found
    std::int32_t reports = 0;  // progress reports of the calling thread
    std::int32_t failed = 0;   // surfaces whose work threw (left without mesh or wireframe)
    bool stopped = false;      // the pump answered quit: surfaces not yet started were skipped
};

// Meshes (kind 14: GenTrirep with the global settings, points evaluated, normals) or wireframes
// (kind 15) every surface below the group in one parallel loop of one surface at a time. Only
// the calling thread (thread 0 of the loop) reports progress, about 100 times at most, and calls
// `pump` after each surface it handled; a pump that answers true stops the loop from starting
// further surfaces. A surface whose work throws refused data stays without its mesh; the others
// go on. `threads` 0 uses the platform's count.
SProcessImportedCounts ProcessImportedParallel(CGroupArray& group, std::int32_t kind,
                                               const std::function<bool()>& pump, int threads = 0);
