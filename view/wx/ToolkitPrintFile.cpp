/*
 * Stores and reads back the suggested print file, with one implementation for GTK printing and one
 * for other builds. Under GTK the folder, name and format are separate keys in the native print
 * settings, and a full URI takes precedence over them when read. Elsewhere a single file name in
 * the portable data holds it all.
 */
#include "view/wx/ToolkitPrintFile.h"

#include <wx/cmndata.h>
#include <wx/filename.h>

#include <filesystem>

#if defined(__WXGTK__) && wxUSE_GTKPRINT
#include <wx/gtk/print.h>

#include <gtk/gtk.h>

namespace {

// The GTK print dialog reads the print file from these keys of its print settings.
GtkPrintSettings* NativeSettings(const wxPrintData& data)
{
    // With native data of another type this gives null; writes are then dropped and reads return
    // an empty string.
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
    return native ? native->GetPrintConfig() : nullptr;
}

void SetSetting(const wxPrintData& data, const char* key, const char* value)
{
    if (GtkPrintSettings* settings = NativeSettings(data))
        gtk_print_settings_set(settings, key, value);
}

std::string Setting(const wxPrintData& data, const char* key)
{
    GtkPrintSettings* settings = NativeSettings(data);
    const char* value = settings ? gtk_print_settings_get(settings, key) : nullptr;
    return value ? value : "";
}

} // namespace

void OfferPrintFile(wxPrintData& data, const std::string& folder, const std::string& baseName)
{
    // A null value removes the key. Left in place, an earlier URI would win over the new folder
    // and name in OfferedPrintFile.
    SetSetting(data, "output-uri", nullptr);
    SetSetting(data, "output-dir", folder.c_str());
    SetSetting(data, "output-basename", baseName.c_str());
    SetSetting(data, "output-file-format", "pdf");
}

std::string OfferedPrintFile(const wxPrintData& data)
{
    const std::string uri = Setting(data, "output-uri");
    if (!uri.empty())
        return wxFileName::URLToFileName(wxString::FromUTF8(uri)).GetFullPath().utf8_string();
    const std::string name = Setting(data, "output-basename");
    if (name.empty())
        return {};
    // The extension is appended, not substituted, so the name "a.b" becomes "a.b.pdf".
    return (std::filesystem::path(Setting(data, "output-dir")) / (name + ".pdf")).string();
}

#else

// Other ports keep the print file in the portable print data.
void OfferPrintFile(wxPrintData& data, const std::string& folder, const std::string& baseName)
{
    data.SetFilename(wxString::FromUTF8((std::filesystem::path(folder) / (baseName + ".pdf")).string()));
}

std::string OfferedPrintFile(const wxPrintData& data)
{
    return data.GetFilename().utf8_string();
}

#endif
