/*
 * Turns the bytes of an extended Windows dialog template into a DialogResource, strictly front to
 * back. ParseDialogResource takes the header and then calls ReadItem once per counted control,
 * both moving the one offset inside a shared TemplateReader. A field's place depends on the
 * lengths of those before it, so even unwanted values have to be read or skipped in order. Input
 * that ends early throws, and no partial result comes back.
 */
#include "tests/windows/dialog_resource.h"

#include <stdexcept>

namespace {

constexpr std::uint32_t kDsSetFont = 0x40;  // also part of DS_SHELLFONT

// Little-endian reads that refuse to run past the resource, which is all the protection a
// template that lies about its contents leaves us.
class TemplateReader {
  public:
    explicit TemplateReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t Byte() {
        Need(1);
        return bytes_[offset_++];
    }
    std::uint16_t Word() {
        // The low byte gets its own statement because the operands of | have no fixed order; 34 12
        // must give 0x1234.
        const std::uint16_t low = Byte();
        return static_cast<std::uint16_t>(low | (Byte() << 8));
    }
    std::uint32_t Dword() {
        const std::uint32_t low = Word();
        return low | (static_cast<std::uint32_t>(Word()) << 16);
    }
    short Short() { return static_cast<short>(Word()); }

    std::wstring String() {
        std::wstring text;
        for (std::uint16_t unit = Word(); unit != 0; unit = Word()) {
            text.push_back(static_cast<wchar_t>(unit));
        }
        return text;
    }

    // A menu, class or title field: nothing, an ordinal after 0xFFFF, or a string.
    std::wstring StringOrOrdinal(std::wstring (*ordinalName)(std::uint16_t)) {
        // Looks at the first word without moving, since String has to read that same word as its
        // first character. FF FF 80 00 passes 0x0080 to ordinalName; 00 00 gives an empty string.
        Need(2);
        const std::uint16_t first =
            static_cast<std::uint16_t>(bytes_[offset_] | (bytes_[offset_ + 1] << 8));
        if (first == 0xFFFF) {
            Word();
            return ordinalName(Word());
        }
        return String();
    }

    void Skip(std::size_t count) {
        Need(count);
        offset_ += count;
    }
    // Offset 30 skips 2 bytes; at 32 the outer % 4 turns 4 into 0. Offsets count from the start of
    // the span.
    void AlignToDword() { Skip((4 - offset_ % 4) % 4); }

  private:
    void Need(std::size_t count) const {
        // offset_ never passes the size, so this subtraction cannot wrap, whereas offset_ + count
        // might.
        if (bytes_.size() - offset_ < count) {
            throw std::runtime_error("dialog template ends early");
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

std::wstring OrdinalAsNumber(std::uint16_t ordinal) {
    return L"#" + std::to_wstring(ordinal);
}

std::wstring PredefinedClassName(std::uint16_t atom) {
    switch (atom) {
        case 0x0080:
            return L"Button";
        case 0x0081:
            return L"Edit";
        case 0x0082:
            return L"Static";
        case 0x0083:
            return L"ListBox";
        case 0x0084:
            return L"ScrollBar";
        case 0x0085:
            return L"ComboBox";
        default:
            return OrdinalAsNumber(atom);
    }
}

DialogResourceItem ReadItem(TemplateReader& reader) {
    // Strings and creation data can end at any offset, but a control starts on a multiple of four.
    // Aligning here rather than after a control means the last one needs no padding behind it.
    reader.AlignToDword();
    DialogResourceItem item{};
    reader.Dword();  // help id
    item.exStyle = reader.Dword();
    item.style = reader.Dword();
    item.x = reader.Short();
    item.y = reader.Short();
    item.width = reader.Short();
    item.height = reader.Short();
    item.id = reader.Dword();
    item.windowClass = reader.StringOrOrdinal(PredefinedClassName);
    item.text = reader.StringOrOrdinal(OrdinalAsNumber);
    // The count leaves out its own two bytes, so 0 skips nothing more.
    reader.Skip(reader.Word());  // creation data
    return item;
}

}  // namespace

DialogResource ParseDialogResource(std::span<const std::uint8_t> bytes) {
    TemplateReader reader(bytes);
    const std::uint16_t version = reader.Word();
    if (version != 1 || reader.Word() != 0xFFFF) {
        throw std::runtime_error("not an extended dialog template");
    }
    DialogResource dialog{};
    reader.Dword();  // help id
    dialog.exStyle = reader.Dword();
    dialog.style = reader.Dword();
    const std::uint16_t itemCount = reader.Word();
    dialog.x = reader.Short();
    dialog.y = reader.Short();
    dialog.width = reader.Short();
    dialog.height = reader.Short();
    dialog.menu = reader.StringOrOrdinal(OrdinalAsNumber);
    dialog.windowClass = reader.StringOrOrdinal(OrdinalAsNumber);
    dialog.caption = reader.String();
    // The font fields exist only when this bit is set; reading them without it would consume the
    // first control's bytes.
    if ((dialog.style & kDsSetFont) != 0) {
        dialog.pointSize = reader.Word();
        reader.Word();  // weight
        reader.Byte();  // italic
        reader.Byte();  // character set
        dialog.typeface = reader.String();
    }
    for (std::uint16_t i = 0; i < itemCount; ++i) {
        dialog.items.push_back(ReadItem(reader));
    }
    return dialog;
}
