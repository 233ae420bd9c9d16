#include "document/CADDocEx.h"

#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "exchange/CadMessage.h"
#include "foundation/Exceptions.h"
#include "foundation/Output.h"
#include "foundation/StringTable.h"
#include "foundation/events/CEventManager.h"
#include "geometry/core/GroupArray.h"
#include "platform/Archive.h"
#include "platform/ArchiveException.h"

#include <vector>

namespace {

// The name of a project before its first save: the second field of the document template string,
// in the interface's language.
CString UntitledName()
{
    const std::string fields = LoadResString(docstr::kProjectFilter).ToUtf8();
    const std::size_t from = fields.find('\n');
    const std::size_t to = from == std::string::npos ? std::string::npos : fields.find('\n', from + 1);
    const std::string name = to == std::string::npos ? std::string() : fields.substr(from + 1, to - from - 1);
    return CString(name.empty() ? std::string("Untitled") : name);
}

} // namespace

CCADDocEx::CCADDocEx() : m_title(UntitledName()) {}

CCADDocEx::~CCADDocEx() = default;

void CCADDocEx::SetPathName(const std::filesystem::path& path)
{
    m_path = path;
    if (!path.empty())
        SetTitle(CString(path.filename().string()));
}

void CCADDocEx::SetTitle(const CString& title)
{
    m_title = title;
}

void CCADDocEx::PostDocChanged(std::int32_t kind)
{
    CEventManager::PostDocChanged(AsTolmirDoc(), static_cast<CDocChangedEvent::EKind>(kind));
}

void CCADDocEx::SendDocChanged(std::int32_t kind)
{
    CDocChangedEvent event(AsTolmirDoc(), static_cast<CDocChangedEvent::EKind>(kind));
    CEventManager::SendEvent(event);
}

bool CCADDocEx::OnNewDocument()
{
    m_path.clear();
    m_title = UntitledName();
    m_modified = false;
    m_lastError.Empty();
    PostDocChanged(CDocChangedEvent::KIND_OPENED);
    return true;
}

CString CCADDocEx::SerializeOnly(const std::filesystem::path& path, bool storing)
{
    try {
        // When storing, the archive writes beside the target and renames over it in Close
        // only: an exception before leaves the old file as it was.
        CArchive ar(path, storing ? CArchive::store : CArchive::load);
        Serialize(ar);
        ar.Close();
    } catch (const CExceptionBase& e) {
        return DescribeException(e);
    }
    return CString();
}

bool CCADDocEx::SerializeFile(const std::filesystem::path& path, bool storing)
{
    m_lastError = SerializeOnly(path, storing);
    if (!m_lastError.IsEmpty())
        return false;
    SetPathName(path);
    m_modified = false;
    return true;
}

bool CCADDocEx::OnOpenDocument(const std::filesystem::path& path)
{
    if (!SerializeFile(path, false))
        return false;
    PostDocChanged(CDocChangedEvent::KIND_OPENED);
    return true;
}

bool CCADDocEx::OnSaveDocument(const std::filesystem::path& path)
{
    const CString before = m_title;
    if (!SerializeFile(path, true))
        return false;
    // Saved under another name: whatever shows the name (the explorer's root) follows.
    if (m_title != before)
        PostDocChanged(CDocChangedEvent::KIND_RENAMED);
    return true;
}

void CCADDocEx::OnCloseDocument()
{
    SendDocChanged(CDocChangedEvent::KIND_CLOSING);
}

void CCADDocEx::Serialize(CArchive&) {}

void CCADDocEx::KeepDeletedGeometry(std::unique_ptr<CGeo> geometry)
{
    if (geometry)
        m_deletedGeometry.push_back(std::move(geometry));
}

void CCADDocEx::SetGeometry(std::unique_ptr<CGroupArray> group)
{
    m_geometry = std::move(group);
    m_geometryIsGroups = false;
    PostDocChanged(CDocChangedEvent::KIND_GEOMETRY);
}

void CCADDocEx::SetGeometryFromObject(std::unique_ptr<CGeo> geometry)
{
    if (!geometry) {
        SetGeometry(nullptr);
        return;
    }
    if (auto* group = dynamic_cast<CGroupArray*>(geometry.get())) {
        geometry.release();
        SetGeometry(std::unique_ptr<CGroupArray>(group));
        return;
    }
    auto wrapper = std::make_unique<CGroupArray>(geometry->GetName());
    wrapper->Add(std::move(geometry));
    SetGeometry(std::move(wrapper));
}

void CCADDocEx::AddImportedGeometry(std::unique_ptr<CGeo> geometry)
{
    if (!m_geometry) {
        SetGeometryFromObject(std::move(geometry));
        return;
    }
    const std::int32_t n = m_geometryIsGroups ? m_geometry->GetSize() : 0;
    auto groups = std::make_unique<CGroupArray>(LoadResString(docstr::kGroups));
    if (n == 0) {
        groups->Add(std::move(m_geometry));
    } else {
        for (std::int32_t i = 0; i < n; ++i)
            groups->Add(m_geometry->TakeAt(i));
    }
    // max(n + 1, 2) slots: the one or n old members, then the new object.
    groups->Add(std::move(geometry));
    SetGeometry(std::move(groups));
    m_geometryIsGroups = true;
}

std::unique_ptr<CGroupArray> CCADDocEx::GetExportGeometry() const
{
    if (!m_geometry)
        return nullptr;
    std::unique_ptr<CGeo> copy = CGeo::Clone(m_geometry.get());
    if (auto* group = dynamic_cast<CGroupArray*>(copy.get())) {
        copy.release();
        return std::unique_ptr<CGroupArray>(group);
    }
    return nullptr;
}

namespace {

// The file name from behind the last '/' or '\'.
CString ShortName(const CString& file)
{
    const int slash = std::max(file.ReverseFind(u'/'), file.ReverseFind(u'\\'));
    return slash >= 0 ? file.Mid(slash + 1) : file;
}

// The rows of the CAD message table that have a string id join the string table.
const bool cadStringsRegistered = [] {
    std::vector<SResString> strings;
    for (const SCadMessageText& row : kCadMessageTable)
        if (row.stringId != 0)
            strings.push_back({static_cast<std::uint32_t>(row.stringId), row.text});
    AddResStrings(strings);
    return true;
}();

// In the interface's language: the rows without a string id go through the catalog as well, so
// that no message of an import stays English in a translated program.
CString CodeText(std::int32_t code)
{
    const SCadMessageText& row = CadMessageText(code);
    if (row.stringId != 0) {
        CString text = LoadResString(static_cast<std::uint32_t>(row.stringId));
        if (!text.IsEmpty())
            return text;
    }
    return TranslateText(CString(row.text));
}

} // namespace

CString CCADDocEx::FormatCADError(std::int32_t code, const CString& file, std::int32_t line)
{
    SCadMessage message;
    message.code = code;
    message.file = file;
    message.line = line;
    return FormatCADMessage(message);
}

CString CCADDocEx::FormatCADMessage(const SCadMessage& m)
{
    const CString text = CodeText(m.code);
    const CString name = ShortName(m.file);
    const CString line = Num(m.line);
    switch (CadMessageText(m.code).code) {
    case 13:
    case 16:
    case 17:
    case 18:
    case 20:
        return FillArgs(text, {name, line});
    case 15:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
        return FillArgs(text, {line});
    case 26:
    case 28:
    case 40:
        // The kind is a word of ours ("facets") or a keyword of the format, which stays as it is.
        return FillArgs(text, {Num(m.count), Num(m.total), TranslateText(name)});
    case 29:
        return FillArgs(text, {name, Num(m.count)});
    case 30:
        return FillArgs(text, {Num(m.count), Num(m.total)});
    case 31:
        return FillArgs(text, {Num(m.count), name});
    case 32:
        return FillArgs(text, {name, Num(m.count), Num(m.total)});
    case 33:
    case 38:
    case 39:
        return FillArgs(text, {m.file, line}); // a face's name, which may hold a slash
    case 34:
    case 35:
        return FillArgs(text, {m.file, Num(m.count)});
    case 36:
        return FillArgs(text, {Num(m.count), Num(m.total)});
    default:
        return FillArgs(text, {name});
    }
}

void CCADDocEx::ReportCADError(std::int32_t code, const CString& file) const
{
    if (code != 0)
        WriteOutput(OUTPUT_PROJECT, FormatCADError(code, file, 0));
}

void CCADDocEx::ReportCADErrorList(const CCadMessageLog& log) const
{
    for (const SCadMessage& m : log.Entries())
        WriteOutput(OUTPUT_PROJECT, FormatCADMessage(m));
}
