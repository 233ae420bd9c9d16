#pragma once
// The file the print dialog offers for "Print to File". wx's print data carries it only in the
// toolkit's own print settings, which its portable interface does not reach (wxPrintData's file
// name is not handed to the GTK print dialog): this is the one place that knows those settings;
// everything else works on portable print data. UI thread only.

#include <string>

class wxPrintData;

// Offers `folder`/`baseName`.pdf; a file chosen for another project is no longer offered.
void OfferPrintFile(wxPrintData& data, const std::string& folder, const std::string& baseName);
// The file the data offers: the one chosen last in the print dialog, else the folder and name
// offered. Empty when the toolkit keeps none. UTF-8.
std::string OfferedPrintFile(const wxPrintData& data);
