#pragma once
// What a property page may ask of the view the user is working in, without knowing the view
// classes (they sit above this layer). The frame answers CCadUI::GetActiveDocumentView with the
// active document view, or none.

#include <cstdint>

class CTolmirDoc;

// The kinds a document view shows; the numbers are the view descriptor's kind.
enum class EDocViewKind : std::int32_t {
    CadImport = 1,
    Information = 2,
    PassPlan = 3,
    ToolSegments = 4,
    MassDistribution = 5,
    Sheet = 6,
};

class CActiveDocumentView {
public:
    virtual ~CActiveDocumentView() = default;

    virtual CTolmirDoc* GetViewDocument() const = 0;
    virtual EDocViewKind GetViewKind() const = 0;
    // Starts digitizing a spine line: interaction mode 5 and the digitizing tool. Only the CAD
    // import kind digitizes; false (and nothing changed) in every other kind.
    virtual bool StartSpineDigitizing() = 0;
    virtual bool IsSpineDigitizing() const = 0;
};
