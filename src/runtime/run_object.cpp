/*
 * Sets up an instance's run object from the host's run block, reading property 0's text only when
 * edit data is given.
 */
#include "runtime/run_object.h"

#include <cstring>

#include "properties/storage.h"
#include "runtime/run_block.h"

namespace tw {

RunObject::RunObject(void* block, const void* edit_data, const doc::Value& properties,
                     const AceLists* ace_lists)
    : run_block(block), run_header(At<void*>(block, kRbRunHeader)), aces(ace_lists) {
  services.run_block = block;
  if (edit_data != nullptr) property0_text = ReadPropertyText(properties, edit_data, 0);
}

}  // namespace tw
