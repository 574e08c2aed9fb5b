// What the property exports do, apart from the boundary itself: turning IDs into
// positions, making value objects from the stored values and storing the values of
// the host's value objects.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "properties/prop_data.h"  // PositionFromPropertyID
#include "properties/values.h"

namespace tw {

struct HostServices;

// Each takes the current language's "Properties" (`properties`).

// True when `properties` is not null and `position` is below its element count.
bool IsValidPosition(const doc::Value& properties, uint32_t position);

// A new value object for the property at `position`, or null (a property that has no
// value object). Throws std::bad_alloc when memory for the value object runs out.
Prop* GetProperty(const doc::Value& properties, void* edit_data, uint32_t position);

// Stores the value of the host's value object `value` for property `id`, reading the
// object only through its class tag (slot 4) and the offsets its class gives.
// `edit_data` names the new block when the block moved.
void SetPropertyValue(const doc::Value& properties, const HostServices* host, void*& edit_data,
                      int32_t id, const void* value);

}  // namespace tw
