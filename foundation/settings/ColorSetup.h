#pragma once
// A colour setup: a named set of 26 colours (0x00BBGGRR) and one font with which the views
// draw; one setup serves the screen and one printing.

#include "foundation/entity/Entity.h"
#include "platform/CString.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::int32_t COLORSETUP_USAGE_SCREEN = 1;
inline constexpr std::int32_t COLORSETUP_USAGE_PRINTER = 2;

// Which column of the default table.
enum EColorTarget : std::int32_t { COLORTARGET_SCREEN = 0, COLORTARGET_PRINTER = 1 };

// One row of the default colour table.
struct SColorDefault {
    std::uint16_t id;
    const char* key;      // key in the file "colors"; null for colours that are not stored
    std::uint32_t screen;
    std::uint32_t printer;
    std::uint32_t missing; // what a reader takes when a stored setup lacks the key
};

// The 26 rows in slot order (ids 1 to 15, then 22 to 32).
std::span<const SColorDefault, 26> ColorDefaults();
// The screen or printer default of a colour id; 0xFFFFFF for an id not in the table.
std::uint32_t DefaultColor(std::uint16_t id, EColorTarget target);

// The description of a font, as the drawing code builds it (height in pixels, negative for
// character height; weight 100 to 900, 400 normal).
struct SFontDesc {
    std::int32_t height = -16;
    std::int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    CString face;

    friend bool operator==(const SFontDesc&, const SFontDesc&) = default;
};

// The user-interface font with a character height of 16 pixels: the font of a new setup.
SFontDesc MessageFontDesc();

class CColorSetup : public CEntity {
public:
    static constexpr std::size_t kColorCount = 26;

    // All colours 0, usage 0, the message font.
    explicit CColorSetup(const CString& name = CString());
    // The defaults of a target: "Screen" with usage 1, or "Printer" with usage 2.
    explicit CColorSetup(EColorTarget target);
    // Copies get a new entity id; moves take the id along.
    CColorSetup(const CColorSetup&) = default;
    CColorSetup(CColorSetup&&) noexcept = default;
    CColorSetup& operator=(const CColorSetup&) = default;
    CColorSetup& operator=(CColorSetup&&) noexcept = default;
    ~CColorSetup() override = default;

    // Name "Screen" or "Printer" and every colour from that column of the default table.
    void SetDefaults(EColorTarget target);

    // The colour of an id; 0xFFFFFF for an id not in the table.
    std::uint32_t GetColor(std::uint16_t id) const;
    // False for an id not in the table.
    bool SetColor(std::uint16_t id, std::uint32_t color);
    std::uint32_t GetSlotColor(std::size_t slot) const { return m_colors.at(slot); }
    void SetSlotColor(std::size_t slot, std::uint32_t color) { m_colors.at(slot) = color; }

    const SFontDesc& GetFont() const { return m_font; }
    void SetFont(const SFontDesc& font) { m_font = font; }
    std::int32_t GetUsage() const { return m_usage; }
    void SetUsage(std::int32_t usage) { m_usage = usage; }
    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }

private:
    std::array<std::uint32_t, kColorCount> m_colors{};
    SFontDesc m_font;
    std::int32_t m_usage = 0;
    CString m_name;
};
