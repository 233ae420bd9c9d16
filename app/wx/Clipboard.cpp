/*
 * Puts entity ids or a picture on the toolkit's clipboard and reads the ids back for a paste. A
 * copy of the last private block and an ownership flag, both global to the process, link the
 * writing and the reading side: a paste succeeds only while the flag is set and the clipboard's
 * bytes equal the copy.
 */
#include "app/wx/Clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

wxDataFormat PrivateFormat()
{
    return wxDataFormat(sarvo::kPrivateClipboardFormat);
}

// The block this process placed, while the clipboard holds it. UI thread.
std::vector<std::uint8_t> g_placed;
bool g_ownsClipboard = false;

// Our block on the clipboard: when the clipboard lets go of it (another owner, or cleared),
// the block is no longer ours to paste.
class CPrivateDataObject : public wxCustomDataObject {
public:
    explicit CPrivateDataObject(const std::vector<std::uint8_t>& block) : wxCustomDataObject(PrivateFormat())
    {
        SetData(block.size(), block.data());
    }
    ~CPrivateDataObject() override { g_ownsClipboard = false; }
};

} // namespace

bool CWxClipboard::DataToClipboard(const std::vector<std::uint64_t>& ids, std::uint8_t kind)
{
    wxClipboardLocker locker;
    if (!locker)
        return false;
    std::vector<std::uint8_t> block = sarvo::MakePrivateClipboardBlock(ids, kind);
    wxTheClipboard->Clear();
    if (!wxTheClipboard->SetData(new CPrivateDataObject(block)))
        return false;
    g_placed = std::move(block);
    // Set last, because replacing the contents can destroy an earlier data object of ours, whose
    // destructor clears this flag.
    g_ownsClipboard = true;
    return true;
}

void CWxClipboard::ImageToClipboard(void* /*window*/, const sarvo::SClipboardImage& image)
{
    const int bytesPerPixel = image.bitsPerPixel / 8;
    // The pitch is compared by magnitude because it may be negative: 100 pixels of 3 bytes need at
    // least 300 either way.
    if (image.width <= 0 || image.height <= 0 || !image.bits || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
        std::abs(static_cast<long long>(image.pitch)) < static_cast<long long>(image.width) * bytesPerPixel)
        throw sarvo::CClipboardException(3);
    // The pixels start uninitialised (false); the loop writes each of them, turning blue, green,
    // red into the red, green, blue order of wxImage and dropping alpha.
    wxImage picture(image.width, image.height, false);
    unsigned char* out = picture.GetData();
    for (int y = 0; y < image.height; ++y) {
        // Each row is computed from the start of the picture, so padding at a row's end is
        // skipped.
        const std::uint8_t* row = image.bits + static_cast<std::ptrdiff_t>(y) * image.pitch;
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* pixel = row + x * bytesPerPixel;
            *out++ = pixel[2];
            *out++ = pixel[1];
            *out++ = pixel[0];
        }
    }
    wxClipboardLocker locker;
    if (!locker)
        throw sarvo::CClipboardException(1);
    wxTheClipboard->Clear(); // the toolkit's clear cannot fail (kind 2 never arises here)
    if (!wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(picture))))
        throw sarvo::CClipboardException(3);
}

std::optional<sarvo::SPrivateClipboardData> CWxClipboard::ReadPrivateData()
{
    // Checked first, so that a foreign clipboard is not even opened.
    if (!g_ownsClipboard)
        return std::nullopt;
    wxClipboardLocker locker;
    if (!locker || !wxTheClipboard->IsSupported(PrivateFormat()))
        return std::nullopt;
    wxCustomDataObject data(PrivateFormat());
    if (!wxTheClipboard->GetData(data))
        return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(data.GetData());
    const std::size_t size = data.GetSize();
    // Zero is tested before size - 1, which would wrap around. Three ids make 25 bytes, and 24
    // divides by 8. The byte comparison also refuses a block of the same format from another
    // process if the flag is still set.
    if (size == 0 || (size - 1) % 8 != 0 || size != g_placed.size() || std::memcmp(bytes, g_placed.data(), size) != 0)
        return std::nullopt;
    return sarvo::ReadPrivateClipboardBlock(bytes, size);
}
