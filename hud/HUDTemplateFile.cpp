// HUDTemplate's file: reading every version from 0 to 12, writing 12. One
// visitor per record part serves both directions, so that the order of the
// fields and their version conditions are written down once.
#include "hud/HUDTemplate.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "hud/HUDElement.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

namespace {

using ElementDesc = HUDTemplate::ElementDesc;
using TextBlock = HUDTemplate::TextBlock;
using ResourceSlot = HUDTemplate::ResourceSlot;

// The version from which a field is stored; older files give it its default.
constexpr unsigned char kSinceKindFonts = 1;
// Version 1 files lack the four focus and mouse action names, so those come out as empty strings;
// a version 2 file stores them.
constexpr unsigned char kSinceFocusActions = 2;
constexpr unsigned char kSinceButtonOnClick = 3;
constexpr unsigned char kSinceCornerRadius = 4;
constexpr unsigned char kSinceOrigin = 5;
constexpr unsigned char kSinceListLook = 6;
constexpr unsigned char kSinceBlendMode = 7;
constexpr unsigned char kSinceLineSpacing = 8;
constexpr unsigned char kSinceActionComment = 9;
constexpr unsigned char kSinceScrollBarSizes = 10;
constexpr unsigned char kSinceImageMapping = 11;
constexpr unsigned char kSinceTextEncoding = 11;
constexpr unsigned char kSinceTextDirection = 12;
// Gates the flag fields of edits and checks, which stand before the text block; older files get 0
// there and go straight on to the text.
constexpr unsigned char kSinceKindFlags = 12;

// Field() asks for sizeof(T) bytes of room before it reads a value, so the size in memory must
// equal the size in the file.
static_assert(sizeof(GFXColor) == 4, "a colour is read as its 4 stored bytes");

constexpr float kDefaultCornerRadius = 0.05f;
constexpr float kDefaultLineSpacing = 0.05f;
constexpr float kDefaultScrollBarSize = 0.05f;
constexpr uint8_t kDefaultAddressing = 1;
// Indexed like aListColors. Each value goes through SetR8G8B8A8 when the file is older than
// version 6.
constexpr uint32_t kDefaultListColors[HUDTemplate::kListColorCount] = {
    0x444444CCu, 0x444444CCu, 0x444444FFu, 0xFFFF00FFu, 0x000000FFu, 0x666666FFu, 0x555555FFu};

// The scroll-bar images in the order the file stores them.
constexpr ResourceSlot kScrollBarImagesInFileOrder[] = {
    HUDTemplate::kSlotListScrollBarArrowTopImage,
    HUDTemplate::kSlotListScrollBarArrowBottomImage,
    HUDTemplate::kSlotListScrollBarBackgroundTopImage,
    HUDTemplate::kSlotListScrollBarBackgroundMiddleImage,
    HUDTemplate::kSlotListScrollBarBackgroundBottomImage,
    HUDTemplate::kSlotListScrollBarForegroundTopImage,
    HUDTemplate::kSlotListScrollBarForegroundMiddleImage,
    HUDTemplate::kSlotListScrollBarForegroundBottomImage,
};

// The fewest bytes a record of each table takes in any version (a string
// takes at least its length field): bounds for the counts a file claims.
constexpr uint32_t kStringLeast = 4;
// Name and type are part of the record, so they count here too. With 570 bytes left a section can
// hold at most 10 components, and a claimed count of 11 is refused before any is created.
constexpr uint32_t kElementRecordLeast = 57;
// The name's length field and the 16-bit command count, 6 bytes in all. The comment string is left
// out because files before version 9 do not have it.
constexpr uint32_t kActionRecordLeast = kStringLeast + 2;
// Name, period and tick action: 4 + 4 + 4 = 12 bytes when both strings are empty.
constexpr uint32_t kTimerRecordLeast = kStringLeast + 4 + kStringLeast;
// Bytes taken by the size that stands in front of a section's contents; Open() adds it to find the
// section's end.
constexpr uint32_t kSectionSizeLength = 4;
constexpr uint32_t kLargest16BitCount = 0xFFFF;
// A component whose name is still taken after this many "0" appended is
// dropped: a file of many equal names would otherwise make names without end.
constexpr uint32_t kMostRenames = 256;

// Wording for the log alone. A type without a case of its own is called a texture.
char const *DescribeSlotType(Resource::Type type)
{
    switch (type) {
    case Resource::kTypeFont:
        return "font";
    case Resource::kTypeMovie:
        return "movie";
    case Resource::kTypeRenderMap:
        return "rendermap";
    case Resource::kTypePixelMap:
        return "pixelmap";
    default:
        return "texture";
    }
}

// Reads the fields of one section, never past its end: a count or a string
// that the section cannot hold marks the file damaged, and every read after
// that gives the field's zero.
class SectionReader
{
public:
    // Until Open() is called iEnd is 0, so Left() gives 0 and no field finds room.
    SectionReader(File &file, unsigned char version) : rFile(file), iVersion(version) {}

    void Open()
    {
        // The offset is taken before the section begins, because BeginReadSection moves past the
        // size field.
        uint32_t const start = rFile.GetOffset();
        rFile.BeginReadSection();
        // A section starting at offset 100 with a size of 40 ends at 100 + 4 + 40 = 144.
        iEnd = start + kSectionSizeLength + rFile.GetCurrentSectionSize();
    }
    void Close() { rFile.EndReadSection(); }
    bool Has(unsigned char since) const { return iVersion >= since; }
    bool IsDamaged() const { return rFile.HasError(); }

    // The value is assigned in either case, so a caller may use it without asking for damage
    // first; a count that could not be read is 0 and its loop does not run.
    template <class T> void Field(T &value)
    {
        if (Room(sizeof(T)))
            rFile >> value;
        else
            value = T();
    }
    // An older file has no bytes for the field, so none are consumed and the next field is read
    // from the same offset. For example iOrigin, stored since version 5, becomes 0 for a version 4
    // file.
    template <class T, class D> void Field(T &value, unsigned char since, D fallback)
    {
        if (Has(since))
            Field(value);
        else
            value = T(fallback);
    }
    void Field(String &value)
    {
        // Emptied first, so that the early return below leaves no old text behind.
        value.Empty();
        uint32_t length = 0;
        Field(length);
        // Left() is measured after the length field. With 10 bytes left before the string, 6
        // remain for its text: a length of 6 fits and 7 marks the file damaged.
        if (length > Left()) {
            rFile.MarkReadError("a string runs past its section");
            return;
        }
        // GetSecureString starts at the length field, which was read above just to check it, so
        // those 4 bytes are given back.
        rFile.Backward(kStringLeast);
        rFile.GetSecureString(value, length);
    }
    // Colours need an overload of their own because their default is a packed 32-bit number that
    // has to go through SetR8G8B8A8, not through a conversion to T.
    void Field(GFXColor &value, unsigned char since, uint32_t fallback)
    {
        if (Has(since))
            Field(value);
        else
            value.SetR8G8B8A8(fallback);
    }
    // Consumes one stored float that has no field in the descriptor. Without it every later field
    // of the record would be read 4 bytes too early.
    void Reserved()
    {
        float ignored = 0.0f;
        Field(ignored);
    }
    // A name, taken at once from the resource factory under the current
    // pack's name; a resource that cannot be had leaves the field empty.
    void ResourceName(ElementDesc &element, ResourceSlot slot)
    {
        String name;
        Field(name);
        // Cleared before the name is looked at, so an empty name and a failed lookup both end with
        // no resource in the slot.
        element.SetResource(slot, nullptr);
        if (name.IsEmpty())
            return;
        Kernel *kernel = Kernel::GetInstance();
        Resource::Type const type = HUDTemplate::GetSlotType(slot);
        // The file holds the name without the pack's prefix: with the pack name "A/" a stored "b"
        // is asked for as "A/b". SectionWriter::ResourceName is the counterpart.
        String full = kernel->GetPackName();
        full += name;
        Resource *resource = kernel->GetResourceFactory()->GetResource(type, full);
        // A missing resource is a warning and not damage: the name has been consumed, so the
        // record reads on normally.
        if (resource == nullptr) {
            Log::WarningF(LogCategory::kLoadSave, "Could not load %s : '%s'", DescribeSlotType(type),
                          name.GetBuffer());
            return;
        }
        element.SetResource(slot, resource);
        // The reference obtained from the factory is given up after the slot has taken the
        // resource, not before.
        resource->Release();
    }
    // False, with the file marked damaged, when the section's bytes cannot
    // hold that many records of at least `least` bytes each.
    bool Count(uint32_t count, uint32_t least)
    {
        // After earlier damage the count is refused without a second error being marked.
        if (IsDamaged())
            return false;
        // The product is formed in 64 bits. In 32 bits, 75350304 records of 57 bytes would wrap
        // round to 32 and pass the test.
        if (uint64_t(count) * least <= Left())
            return true;
        rFile.MarkReadError("a count larger than its section");
        return false;
    }

private:
    // The comparison comes first because the subtraction is unsigned: an offset past the end would
    // otherwise give a huge remainder.
    uint32_t Left() const { return rFile.GetOffset() < iEnd ? iEnd - rFile.GetOffset() : 0; }
    bool Room(uint32_t n)
    {
        // Damage is lasting: once the file has an error no later value finds room, even if its
        // bytes are there.
        if (IsDamaged())
            return false;
        if (n <= Left())
            return true;
        rFile.MarkReadError("a value runs past its section");
        return false;
    }

    File &rFile;
    unsigned char iVersion;
    uint32_t iEnd = 0;
};

// Writes the latest layout: every field is present.
class SectionWriter
{
public:
    explicit SectionWriter(File &file) : rFile(file) {}

    void Open() { rFile.BeginWriteSection(); }
    void Close() { rFile.EndWriteSection(); }
    // Makes the visitors take each version branch, so that what is written matches what a version
    // 12 reader expects.
    bool Has(unsigned char) const { return true; }

    // Takes a non-const reference like the reader's Field(), because the visitors are compiled
    // against both classes.
    template <class T> void Field(T &value) { rFile << value; }
    // The version and the default matter to the reader alone; here the value is stored whatever
    // they are.
    template <class T, class D> void Field(T &value, unsigned char, D) { rFile << value; }
    // Keeps the place of the float that the reader skips.
    void Reserved() { rFile << 0.0f; }
    // Names are written as the template's own pack reads them back: without
    // that pack's prefix.
    void ResourceName(ElementDesc &element, ResourceSlot slot)
    {
        // The shortened name depends on the pack name that Save() has pushed on the kernel, so
        // this must run between the push and the pop.
        Resource const *resource = element.GetResource(slot);
        // An empty slot is stored as an empty string, which the reader takes as no resource.
        rFile << (resource != nullptr ? resource->GetNameForSaveInPack() : String());
    }

private:
    File &rFile;
};

// Shared by buttons, labels, edits and checks. The order of the calls is the file layout, so a new
// field needs a version condition of its own at the place where it is stored. A version 7 block
// holds neither line spacing, encoding nor direction: they become 0.05, 0 and 0.
template <class IO> void VisitTextBlock(IO &io, TextBlock &text)
{
    io.Field(text.sText);
    io.Field(text.fHeight);
    io.Field(text.fLetterSpacing);
    io.Field(text.fLineSpacing, kSinceLineSpacing, kDefaultLineSpacing);
    io.Field(text.iCase);
    io.Field(text.iEncoding, kSinceTextEncoding, 0);
    io.Field(text.iDirection, kSinceTextDirection, 0);
    io.Field(text.iHAlignment);
    io.Field(text.iVAlignment);
}

// The common part after the name and the type.
template <class IO> void VisitCommon(IO &io, ElementDesc &e)
{
    // The parent is kept by name and not looked up here, so a child may stand before its parent in
    // the file.
    io.Field(e.sParentName);
    io.Field(e.iFlags);
    io.Field(e.iOrigin, kSinceOrigin, 0);
    io.Field(e.vPosition);
    io.Field(e.vSize);
    io.Field(e.fRotation);
    io.Reserved();
    io.Field(e.iOpacity);
    io.Field(e.iFillMode);
    io.Field(e.iBlendMode, kSinceBlendMode, 0);
    io.Field(e.iShapeType);
    io.Field(e.iZOrder);
    io.Field(e.fShapeRoundRectangleCornerRadius, kSinceCornerRadius, kDefaultCornerRadius);
    io.Field(e.oBackgroundColor);
    io.Field(e.oForegroundColor);
    io.Field(e.oBorderColor);
    io.ResourceName(e, HUDTemplate::kSlotBackgroundImage);
    // Files before version 11 get an offset of 0, a scale of 1 and addressing mode 1 on both axes.
    io.Field(e.vBackgroundImageUVOffset, kSinceImageMapping, Vector2(0.0f, 0.0f));
    io.Field(e.vBackgroundImageUVScale, kSinceImageMapping, Vector2(1.0f, 1.0f));
    io.Field(e.iBackgroundImageAddressingU, kSinceImageMapping, kDefaultAddressing);
    io.Field(e.iBackgroundImageAddressingV, kSinceImageMapping, kDefaultAddressing);
    io.Field(e.sOnGainFocusAction, kSinceFocusActions, String());
    io.Field(e.sOnLoseFocusAction, kSinceFocusActions, String());
    io.Field(e.sOnMouseEnterAction, kSinceFocusActions, String());
    io.Field(e.sOnMouseLeaveAction, kSinceFocusActions, String());
}

// The list's part mixes three ways of handling versions: fields with a default, resource names
// behind Has(), and the colours, which do both jobs through the colour overload.
template <class IO> void VisitList(IO &io, ElementDesc &e)
{
    io.Field(e.iListFlags);
    io.Field(e.fListTextHeight);
    io.Field(e.fListTextLetterSpacing);
    io.Field(e.fListTextLineSpacing, kSinceLineSpacing, kDefaultLineSpacing);
    io.Field(e.iListTextCase);
    io.Field(e.iListTextEncoding, kSinceTextEncoding, 0);
    io.Field(e.iListTextDirection, kSinceTextDirection, 0);
    io.Field(e.fListTextLeftMargin);
    io.Field(e.fListTextRightMargin);
    io.ResourceName(e, HUDTemplate::kSlotListFont);
    io.Field(e.sListOnSelectionChangedAction);
    io.Field(e.fListItemsHeight);
    // ResourceName() takes no version, so the images that came with version 6 have to be guarded
    // here. For older files their slots are not touched.
    bool const look = io.Has(kSinceListLook);
    if (look) {
        io.ResourceName(e, HUDTemplate::kSlotListItemsBackgroundImage);
        io.ResourceName(e, HUDTemplate::kSlotListItemsBackgroundImageSelected);
    }
    // Runs outside the guard on purpose: for files before version 6 this loop is what gives the
    // colours their defaults.
    for (uint32_t i = 0; i < HUDTemplate::kListColorCount; ++i)
        io.Field(e.aListColors[i], kSinceListLook, kDefaultListColors[i]);
    // These images follow the colours in the file, so the two guarded parts cannot be merged.
    if (look)
        for (ResourceSlot slot : kScrollBarImagesInFileOrder)
            io.ResourceName(e, slot);
    io.Field(e.fListScrollBarWidth, kSinceScrollBarSizes, kDefaultScrollBarSize);
    io.Field(e.fListScrollBarArrowsHeight, kSinceScrollBarSizes, kDefaultScrollBarSize);
}

// Follows the common part and depends on iType, which must therefore be set before the call. A
// type without a case has no further bytes, and the next record begins at once.
template <class IO> void VisitKind(IO &io, ElementDesc &e)
{
    switch (e.iType) {
    case HUDElement::kTypeButton:
        VisitTextBlock(io, e.oButtonText);
        // A version 0 button ends after its text block. Versions 1 and 2 add the font and the
        // clicked action, and version 3 puts the on-click action between those two.
        if (io.Has(kSinceKindFonts)) {
            io.ResourceName(e, HUDTemplate::kSlotButtonFont);
            io.Field(e.sButtonOnClickAction, kSinceButtonOnClick, String());
            io.Field(e.sButtonOnClickedAction);
        }
        break;
    case HUDElement::kTypeList:
        VisitList(io, e);
        break;
    case HUDElement::kTypeLabel:
        VisitTextBlock(io, e.oLabelText);
        if (io.Has(kSinceKindFonts))
            io.ResourceName(e, HUDTemplate::kSlotLabelFont);
        break;
    case HUDElement::kTypeEdit:
        io.Field(e.iEditFlags, kSinceKindFlags, 0);
        VisitTextBlock(io, e.oEditText);
        if (io.Has(kSinceKindFonts)) {
            io.ResourceName(e, HUDTemplate::kSlotEditFont);
            io.Field(e.sEditOnChangedAction);
        }
        break;
    case HUDElement::kTypeMovie:
        io.ResourceName(e, HUDTemplate::kSlotMovie);
        break;
    case HUDElement::kTypeProgress:
        io.Field(e.iProgressValue);
        io.Field(e.iProgressType);
        break;
    case HUDElement::kTypeSlider:
        io.Field(e.iSliderType);
        io.Field(e.iSliderRangeMin);
        io.Field(e.iSliderRangeMax);
        io.Field(e.iSliderValue);
        io.Field(e.sSliderOnChangedAction);
        io.ResourceName(e, HUDTemplate::kSlotSliderThumbImage);
        break;
    case HUDElement::kTypeRenderMap:
        io.ResourceName(e, HUDTemplate::kSlotRenderMap);
        break;
    case HUDElement::kTypePixelMap:
        io.ResourceName(e, HUDTemplate::kSlotPixelMap);
        break;
    case HUDElement::kTypeCheck:
        io.Field(e.iCheckFlags, kSinceKindFlags, 0);
        VisitTextBlock(io, e.oCheckText);
        // Unlike the fonts of the other kinds, this one is read without a version condition.
        io.ResourceName(e, HUDTemplate::kSlotCheckFont);
        io.Field(e.sCheckOnCheckedAction);
        io.Field(e.sCheckOnUncheckedAction);
        io.ResourceName(e, HUDTemplate::kSlotCheckCheckedIcon);
        io.ResourceName(e, HUDTemplate::kSlotCheckUncheckedIcon);
        break;
    default:
        break;
    }
}

// The name is not visited here: it is the key in the template's table, which the callers read and
// write themselves.
template <class IO> void VisitTimer(IO &io, HUDTemplate::TimerDesc &timer)
{
    io.Field(timer.iPeriod);
    io.Field(timer.sOnTickAction);
}

// Creates the component under its name, or under the name with "0"
// appended as often as it takes to find a free one; null when none was
// found.
ElementDesc *CreateUnderFreeName(HUDTemplate &tmpl, String name, uint8_t type)
{
    // The bound is inclusive, so up to 257 names are tried: "Box", "Box0", "Box00" and so on, to
    // "Box" with 256 zeros.
    for (uint32_t renames = 0; renames <= kMostRenames; ++renames) {
        if (ElementDesc *element = tmpl.CreateElement(name, type))
            return element;
        name += '0';
    }
    Log::WarningF(LogCategory::kLoadSave, "HUD template '%s' : a component was dropped, no free name for it",
                  tmpl.GetName().GetBuffer());
    return nullptr;
}

// The first section holds a single string and no count, so it does not go through ReadRecords.
void ReadGeneral(SectionReader &in, HUDTemplate &tmpl)
{
    in.Open();
    String initial;
    in.Field(initial);
    tmpl.SetInitialAction(initial);
    in.Close();
}

// Opens the section, reads its count (of type Count) and, when the section
// can hold that many records of at least `least` bytes, reads each with
// `read` until the file is found damaged.
template <class Count, class Read> void ReadRecords(SectionReader &in, uint32_t least, Read read)
{
    in.Open();
    Count count = 0;
    in.Field(count);
    // The check comes before the loop, so an absurd count creates nothing. Strings can make
    // records longer than the least size, which is why the loop still watches for damage.
    if (in.Count(count, least))
        for (uint32_t i = 0; i < count && !in.IsDamaged(); ++i)
            read();
    in.Close();
}

void ReadElements(SectionReader &in, HUDTemplate &tmpl)
{
    ReadRecords<uint32_t>(in, kElementRecordLeast, [&] {
        String name;
        uint8_t type = 0;
        in.Field(name);
        in.Field(type);
        // Stops before a component is made from a name or type that could not be read.
        if (in.IsDamaged())
            return;
        // A dropped record is still read, into a descriptor of no one.
        ElementDesc dropped(type);
        ElementDesc *element = CreateUnderFreeName(tmpl, name, type);
        ElementDesc &target = element != nullptr ? *element : dropped;
        VisitCommon(in, target);
        VisitKind(in, target);
    });
}

// An action or timer whose name is empty or already used is read and
// dropped.
void ReadActions(SectionReader &in, HUDTemplate &tmpl)
{
    ReadRecords<uint16_t>(in, kActionRecordLeast, [&] {
        String name;
        in.Field(name);
        HUDTemplate::ActionDesc dropped;
        HUDTemplate::ActionDesc *action = tmpl.CreateAction(name);
        HUDTemplate::ActionDesc &target = action != nullptr ? *action : dropped;
        uint16_t commands = 0;
        in.Field(commands);
        // Returning here leaves the file marked damaged, which ends the loop in ReadRecords.
        if (!in.Count(commands, kStringLeast))
            return;
        for (uint32_t c = 0; c < commands; ++c) {
            String text;
            in.Field(text);
            // Empty commands are consumed but not kept, so an action may hold fewer commands than
            // the file counted.
            if (!text.IsEmpty())
                target.aCommands.Add(text);
        }
        in.Field(target.sComment, kSinceActionComment, String());
    });
}

void ReadTimers(SectionReader &in, HUDTemplate &tmpl)
{
    ReadRecords<uint16_t>(in, kTimerRecordLeast, [&] {
        String name;
        in.Field(name);
        HUDTemplate::TimerDesc dropped;
        HUDTemplate::TimerDesc *timer = tmpl.CreateTimer(name);
        // As with actions, the record is read either way, so the following timer starts at the
        // right offset.
        VisitTimer(in, timer != nullptr ? *timer : dropped);
    });
}

} // namespace

bool HUDTemplate::Load()
{
    File file;
    unsigned char version = 0;
    // Versions above kMaxVersion are not for this reader. On failure nothing of the template has
    // been changed yet by this method.
    if (!OpenForLoadAndCheckHeader(file, version, kMaxVersion))
        return false;
    SectionReader in(file, version);
    // The four sections have no markers that are tested here; their order must match the one in
    // Save().
    ReadGeneral(in, *this);
    ReadElements(in, *this);
    ReadActions(in, *this);
    ReadTimers(in, *this);
    // The error state is asked for while the file is still open.
    bool const damaged = file.HasError();
    file.Close();
    if (damaged) {
        // A load is all or nothing: components read before the damage was found are taken out
        // again along with the rest.
        RemoveAllElements();
        RemoveAllActions();
        RemoveAllTimers();
        sInitialAction.Empty();
    }
    return !damaged;
}

bool HUDTemplate::Reload()
{
    // Load() adds to what the template holds. Without emptying it first, stored components would
    // find their own names taken and come in a second time with "0" appended.
    RemoveAllElements();
    RemoveAllActions();
    RemoveAllTimers();
    return Load();
}

bool HUDTemplate::Save(String const &path)
{
    bool const named = !path.IsEmpty();
    // From here on each way out goes through FinishSave with the same flag.
    StartSave(named);
    // These counts are stored in 16 bits, where 65536 would be written as 0. The component count
    // is stored in 32 bits and needs no such test.
    bool fits = hActions.GetCount() <= kLargest16BitCount && hTimers.GetCount() <= kLargest16BitCount;
    for (uint32_t i = 0; i < hActions.GetCount() && fits; ++i)
        fits = (*hActions.GetAt(i))->aCommands.GetCount() <= kLargest16BitCount;
    if (!fits) {
        Log::WarningF(LogCategory::kLoadSave,
                      "Could not save hud template '%s' : more than 65535 actions, timers or commands",
                      GetName().GetBuffer());
        FinishSave(named, false);
        return false;
    }
    File file;
    if (!OpenForSaveAndSaveHeader(file, kMaxVersion, path)) {
        FinishSave(named, false);
        return false;
    }
    // A parent name that matches no component is emptied in the template itself, not just in the
    // saved file.
    for (uint32_t i = 0; i < hElements.GetCount(); ++i) {
        String &parent = (*hElements.GetAt(i))->sParentName;
        if (!parent.IsEmpty() && !hElements.Contains(parent))
            parent.Empty();
    }
    Kernel *kernel = Kernel::GetInstance();
    // Resource names are shortened against this pack name, so it has to be in place before the
    // first component is written.
    kernel->PushPackName(ExtractPackName(false));
    SectionWriter out(file);

    out.Open();
    file << sInitialAction;
    out.Close();

    out.Open();
    file << hElements.GetCount();
    for (uint32_t i = 0; i < hElements.GetCount(); ++i) {
        ElementDesc &element = **hElements.GetAt(i);
        // The type precedes the common part because the reader needs it to create the descriptor
        // that the remaining fields go into.
        file << *hElements.GetKeyAt(i) << element.iType;
        VisitCommon(out, element);
        VisitKind(out, element);
    }
    out.Close();

    out.Open();
    // The cast sets the number of bytes written; ReadActions reads a uint16_t count.
    file << uint16_t(hActions.GetCount());
    for (uint32_t i = 0; i < hActions.GetCount(); ++i) {
        ActionDesc const &action = **hActions.GetAt(i);
        file << *hActions.GetKeyAt(i) << uint16_t(action.aCommands.GetCount());
        for (uint32_t c = 0; c < action.aCommands.GetCount(); ++c)
            file << action.aCommands[c];
        file << action.sComment;
    }
    out.Close();

    out.Open();
    file << uint16_t(hTimers.GetCount());
    for (uint32_t i = 0; i < hTimers.GetCount(); ++i) {
        file << *hTimers.GetKeyAt(i);
        VisitTimer(out, **hTimers.GetAt(i));
    }
    out.Close();

    kernel->PopPackName();
    // The result of closing decides whether the save counts as written.
    bool const written = file.Close();
    // FinishSave stands first so that it runs even when the write failed.
    return FinishSave(named, written) && written;
}

} // namespace Tovarin::EngineCore
