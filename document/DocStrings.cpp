/*
 * Registers the project document's English texts in the string table during static initialisation
 * and turns patterns into finished messages. Callers pass an id or a pattern with arguments that
 * are already text; numbers go through Num first. The id form loads the pattern and hands it to
 * the pattern form, which fills it in one pass from left to right. Static initialisers in other
 * source files run in no fixed order against this one, so they cannot count on these texts.
 */
#include "document/DocStrings.h"

#include "foundation/StringTable.h"

#include <utility>
#include <vector>

namespace {

// Texts without an entry of their own in the older string tables are ours (11430, 11431, 11433,
// 32740 to 32743).
const SResString kDocumentStrings[] = {
    {216, "\nUntitled\nTolmir Projects (*.prj)\n.prj\nTolmir.Document\nTolmir Project"},
    {11430, "This project file was written by a newer program version than this one."},
    {11431, "It is read as far as this version understands it; saving it writes this version's format."},
    {11433, "The project file %s is of an unsupported kind (%d) and cannot be opened."},
    {30472, "Redo: %s"},
    {30475, "Undo: %s"},
    {30512, "All Supported Formats|*.edx;*.igs;*.iges;*.vda;*.vdafs;*.stl;*.stp;*.step;*.EDX;*.IGS;*.IGES;*.VDA;"
            "*.VDAFS;*.STL;*.STP;*.STEP|Euklid Files (*.edx)|*.edx;*.EDX|IGES Files (*.igs, *.iges)|"
            "*.igs;*.iges;*.IGS;*.IGES|VDAFS Files (*.vda, *.vdafs)|*.vda;*.vdafs;*.VDA;*.VDAFS|"
            "Stereolithographie Files (*.stl)|*.stl;*.STL|STEP Files (*.step, *.stp)|*.step;*.stp;*.STEP;*.STP||"},
    {30513, "Import CAD-Geometry"},
    {30525, "Surface: %d/%d"},
    {30526, "Wireframe: %d/%d"},
    {30567, "Groups"},
    {30570, "Reading file: %s -done"},
    {30574, "CAD directory"},
    {30575, "CAD Format"},
    {30581, "NN"},
    {30583, "Open File: %s"},
    {30585, "Replace existing geometry"},
    {30586, "Settings"},
    {30588, "Number of surfaces: %d, Number of all patches: %d"},
    {30589, "%d triangles in geometry: %s"},
    {30590, "%d Solid(s), %d gaps in Geometry"},
    {30597, "Initial project  +++++++++"},
    {30809, "New project created."},
    {30911, "Project %s loaded"},
    {30954, "(Saved)"},
    {31345, "Tolmir Version %s"},
    {31445, "Undo or redo more than one action\nUndo History"},
    {31447, "Import a new geometry. Replace or add to existing Geometry."},
    {33600, "Number of composites: %d"},
    {32740, "Project %s recovered from its autosaved copy. Save it to keep the changes."},
    {32741, "The recovery copy of %s cannot be opened:\n%s\n%s\nThe copy is kept until you discard it."},
    {32742, "The recovery copy of %s could not be written: %s"},
    {32743, "Recovery copies cannot be kept in %s: %s. Unsaved changes are not autosaved in this run."},
};

// The comma expression makes the call an initialiser, which lets it run at namespace scope; the
// bool only gives it something to initialise.
const bool registered = (AddResStrings(kDocumentStrings), true);

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

CString FillArgs(const CString& pattern, std::initializer_list<CString> args)
{
    const std::u16string& p = pattern.Str();
    // Room for the pattern and every argument: one block for the text, moved out whole.
    std::size_t room = p.size();
    for (const CString& a : args)
        room += a.Str().size();
    std::u16string out;
    out.reserve(room);
    auto next = args.begin();
    for (std::size_t i = 0; i < p.size(); ++i) {
        // A "%" at the very end has no partner to look at, so it is copied; the test also keeps
        // p[i + 1] in range.
        if (p[i] != u'%' || i + 1 >= p.size()) {
            out += p[i];
            continue;
        }
        if (p[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // For "%1d" j moves from the "1" to the "d", and the whole placeholder is skipped. The
        // digits neither pad nor pick an argument. Inserted text is not scanned again, so a file
        // name containing "%s" stays as it is.
        std::size_t j = i + 1;
        while (j < p.size() && IsDigit(p[j]))
            ++j;
        if (j < p.size() && (p[j] == u's' || p[j] == u'd')) {
            if (next != args.end())
                out += (next++)->Str();
            i = j;
            continue;
        }
        // Anything else after "%" is no placeholder: only the sign is copied here, and the
        // characters after it follow in the next rounds.
        out += p[i];
    }
    return CString(std::move(out));
}

CString FillArgs(std::uint32_t id, std::initializer_list<CString> args)
{
    return FillArgs(LoadResString(id), args);
}

CString Num(std::int64_t value)
{
    // The cast makes the argument match "%lld" on platforms where std::int64_t is long.
    return CString::Format("%lld", static_cast<long long>(value));
}
