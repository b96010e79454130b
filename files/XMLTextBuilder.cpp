/*
 * Collects XML text in one growing block that stays terminated after each append. The appends that
 * add characters pass through Reserve, which makes room or sets the failure flag. Once that flag
 * is set, by Reserve or by Abandon, later appends do nothing, and ToString still gives the text
 * gathered up to then.
 */
#include "files/XMLTextBuilder.h"

#include "files/XMLEntityTable.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"

#include <cstdio>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {
constexpr uint32_t kFirstCapacity = 256;
constexpr uint64_t kMaxCapacity = 0xFFFFFFF0u;
} // namespace

XMLTextBuilder::~XMLTextBuilder() { Memory::FreeArray(pText); }

// Room for `extra` more characters and the terminator. A text that cannot
// grow stops growing: what follows is dropped and logged once.
bool XMLTextBuilder::Reserve(uint64_t extra)
{
    if (bFailed)
        return false;
    // Summed in 64 bits, as the length plus a large piece could wrap in 32.
    uint64_t needed = uint64_t(iLength) + extra + 1;
    if (needed <= iCapacity)
        return true;
    // With 250 characters held in 256 slots and 300 more to come, 551 are needed: 256 doubles to
    // 512, then to 1024.
    uint64_t capacity = iCapacity < kFirstCapacity ? kFirstCapacity : iCapacity;
    while (capacity < needed)
        capacity *= 2;
    if (capacity > kMaxCapacity)
        capacity = kMaxCapacity;
    char *text = nullptr;
    // The cap may have cut the capacity below what is needed, so that is tested before allocating.
    // The old block is still in place here, and a failure loses no text.
    if (needed > capacity || !Memory::AllocArray(uint32_t(capacity), text)) {
        bFailed = true;
        Log::WarningF(3, "Not enough memory to write an XML text of %llu bytes.",
                      static_cast<unsigned long long>(needed));
        return false;
    }
    if (iLength > 0)
        memcpy(text, pText, iLength);
    Memory::FreeArray(pText);
    pText = text;
    iCapacity = uint32_t(capacity);
    return true;
}

void XMLTextBuilder::Abandon()
{
    if (bFailed)
        return;
    bFailed = true;
    Log::Warning(3, "Not enough memory to write an XML text.");
}

void XMLTextBuilder::Append(char const *text)
{
    if (text != nullptr)
        Append(text, uint32_t(strlen(text)));
}

void XMLTextBuilder::Append(char const *text, uint32_t n)
{
    // An empty piece returns before Reserve, so it never allocates.
    if (n == 0 || !Reserve(n))
        return;
    memcpy(pText + iLength, text, n);
    iLength += n;
    pText[iLength] = '\0';
}

void XMLTextBuilder::AppendRepeated(char c, uint32_t n)
{
    if (n == 0 || !Reserve(n))
        return;
    memset(pText + iLength, c, n);
    iLength += n;
    pText[iLength] = '\0';
}

// Plain characters are gathered into runs and copied in one piece when a character needs a
// reference. For "a<b" with a table entry for '<', the run "a" is written, then the reference, and
// the run starts again at index 2.
void XMLTextBuilder::AppendEncoded(String const &text, XMLEntityTable const *table)
{
    if (table == nullptr) {
        Append(text);
        return;
    }
    char const *chars = text.GetBuffer();
    uint32_t length = text.GetLength();
    uint32_t runStart = 0;
    for (uint32_t i = 0; i < length; ++i) {
        XmlEntity const *entity = table->GetEntity(static_cast<unsigned char>(chars[i]));
        bool const numeric = entity == nullptr && XMLEntityTable::NeedsNumericReference(chars, length, i);
        if (entity == nullptr && !numeric)
            continue;
        Append(chars + runStart, i - runStart);
        if (entity != nullptr) {
            Append(entity->aReference, entity->iLength);
        } else {
            // The longest reference, "&#255;", takes 6 characters and a terminator. The cast to
            // unsigned char keeps bytes above 127 from printing as negative numbers.
            char reference[8];
            int const n =
                snprintf(reference, sizeof(reference), "&#%d;", int(static_cast<unsigned char>(chars[i])));
            Append(reference, uint32_t(n));
        }
        runStart = i + 1;
    }
    // Writes what follows the last reference, or the whole text if there was none.
    Append(chars + runStart, length - runStart);
}

// Before the first append there is no block, so the empty case must not read the pointer.
String XMLTextBuilder::ToString() const { return iLength == 0 ? String() : String(pText); }

} // namespace Tovarin::EngineCore
