// The property values inside the object's edit data, a block the host owns and saves
// with the user's projects and built applications.
//
// The layout of the block (the host's header, Mosskit_BlockSize, the check bits, the
// value slots) and why a block from a saved file is never trusted beyond what it can
// hold are described once, in docs/edit-data.md, with the compatibility promise that
// comes with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/document.h"

namespace tw {

struct HostServices;

inline constexpr uint32_t kHostHeaderSize = 20;
inline constexpr uint32_t kBlockSizeOffset = 20;
inline constexpr uint32_t kPropsOffset = 24;

#pragma pack(push, 1)
struct EDITDATA {
  uint8_t HostHeader[20];
  uint32_t Mosskit_BlockSize;
  // Mosskit_Props follows: check bits, then value slots.
};
#pragma pack(pop)
static_assert(offsetof(EDITDATA, Mosskit_BlockSize) == kBlockSizeOffset);
static_assert(sizeof(EDITDATA) == kPropsOffset);

// What Mosskit_BlockSize tells of the block's property area.
enum class AreaState {
  kUnwritten,  // Mosskit_BlockSize is 0: the defaults have not been written yet
  kDamaged,    // the stored size cannot be the block's (docs/edit-data.md)
  kWritten,    // the layout may be read up to Mosskit_BlockSize
};
AreaState StateOfPropertyArea(const void* edit_data);

// Mosskit_BlockSize of a block (read without alignment assumptions). Only for a
// block whose first 24 bytes are known to be readable.
uint32_t StoredBlockSize(const void* edit_data);

// The message for a change refused because the property area is damaged.
void ShowDamagedAreaMessage();

// The functions that read the layout take the current language's "Properties"
// (`properties`, the document's array of property elements) that the block was laid
// out from.

// Writes the default values of `properties`: asks the host to
// resize the block (function code 5) and fills it from offset 20. Returns the
// block the host returned, or null (after a message) when the host refused; the
// block is then unchanged.
void* WriteDefaultProperties(const doc::Value& properties, const HostServices* host,
                             void* edit_data);

// The slot of property `position` and its byte count, or null: for types without a
// slot ("Text", "Checkbox", "Folder..."), for a slot the block does not hold, for a
// damaged property area, and (after the premature-call message) when "Properties" is
// not an array or the property area has not been written.
uint8_t* LocatePropertyValue(const doc::Value& properties, void* edit_data, int32_t position,
                             uint32_t* count = nullptr);

// Replaces the value of property `position` with `count` bytes. A text of another
// length re-lays the block out through the host's resize service; `edit_data` then
// names the new block. On every failure the block is left unchanged; a damaged
// property area refuses the change with a message.
void RewritePropertyValue(const doc::Value& properties, const HostServices* host, void*& edit_data,
                          int32_t position, const void* bytes, uint32_t count);

// Sets or clears the check bit of `position`. False (nothing written) when the bit
// lies outside the written property area or the area is damaged.
bool SetPropertyCheckBit(void* edit_data, int32_t position, bool on);
// The check bit of `position`; false when it lies outside the written property area.
bool GetPropertyCheckBit(const void* edit_data, int32_t position);

// The text of property `position` for the run object: the stored text of an
// "Editbox String", the selected item of a "Combo Box", else "Property ID not found."
// or "Property not textual.". A value the block does not hold (or holds in a
// damaged area) reads as if its bytes were zero.
std::u16string ReadPropertyText(const doc::Value& properties, const void* edit_data,
                                int32_t position);

// The size a new object's edit data needs: 24 bytes, the check bits and each
// property's default value, reporting types it cannot size. The full 32-bit size.
uint32_t ComputeInitialEditDataSize(const doc::Value& properties);

// The initial size as the run infos may announce it: a size above 65535 is refused
// with a message, and the result is then 0. The SDK object keeps an accepted size
// for its life, so that a refused one is computed again at the next request.
uint16_t AcceptedEditDataSize(const doc::Value& properties);

// The premature-call message (the property area is not valid yet).
void ShowPrematureCallMessage();

}  // namespace tw
